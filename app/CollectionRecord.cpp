/*
 * Fills a collection record from server JSON, handing the nested collector and book objects to the
 * parsers of User and Book; absent keys leave their fields untouched.
 */
#include "app/CollectionRecord.h"

#include "app/Book.h"
#include "app/ServerJson.h"
#include "app/User.h"

void CollectionRecord::initWithDictionary(const Value& dictionary) {
    if (const Value* v = dictionary.find("collector")) {
        collector = std::make_shared<User>();
        collector->initWithDictionary(*v);
    }
    if (const Value* v = dictionary.find("book")) {
        book = std::make_shared<Book>();
        book->fillDataWithDictionary(*v);
    }
    if (const Value* v = dictionary.find("datetime")) datetime = ServerJson::date(*v);
}
