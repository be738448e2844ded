/*
 * Copies a server notice object into the model key by key, so filling the same notice again keeps
 * the earlier values of absent keys, while the JSON text is replaced on every call.
 */
#include "app/Notice.h"

#include "app/Book.h"
#include "app/QVJsonKit.h"
#include "app/ServerJson.h"
#include "app/TextCard.h"
#include "app/User.h"

void Notice::fillDataWithDictionary(const Value& dictionary) {
    if (const Value* v = dictionary.find("notiid")) notiId = ServerJson::text(*v);
    if (const Value* v = dictionary.find("notitype")) notiType = ServerJson::integer(*v);
    if (const Value* v = dictionary.find("noti_datetime")) datetime = ServerJson::date(*v);
    if (const Value* v = dictionary.find("creator")) {
        // A fresh object replaces the pointer, so whoever still holds the previous creator does
        // not see it change.
        creator = std::make_shared<User>();
        creator->initWithDictionary(*v);
    }
    if (const Value* v = dictionary.find("textcard")) {
        textCard = std::make_shared<TextCard>();
        textCard->fillDataWithDictionary(*v);
    }
    if (const Value* v = dictionary.find("content")) content = ServerJson::text(*v);
    if (const Value* v = dictionary.find("collectbook")) {
        book = std::make_shared<Book>();
        book->fillDataWithDictionary(*v);
    }
    json = QVJsonKit::dictionaryToJsonString(dictionary).value_or("");
}
