/*
 * Copies a server comment object into the model's fields, and lets TextCard and User read their
 * own nested objects.
 */
#include "app/VeskComment.h"

#include "app/ServerJson.h"
#include "app/TextCard.h"
#include "app/User.h"

void VeskComment::initDataWithDictionary(const Value& dictionary) {
    // The lookups made with find leave a member as it was when the key is absent, so refilling a
    // used comment can keep its former id, card or users; content, datetime and commentType are
    // overwritten on each call.
    if (const Value* v = dictionary.find("commentid")) commentId = ServerJson::text(*v);
    if (const Value* v = dictionary.find("textcard")) {
        textCard = std::make_shared<TextCard>();
        textCard->fillDataWithDictionary(*v);
    }
    if (const Value* v = dictionary.find("creator")) {
        creator = std::make_shared<User>();
        creator->initWithDictionary(*v);
    }
    if (const Value* v = dictionary.find("receiver")) {
        receiver = std::make_shared<User>();
        receiver->initWithDictionary(*v);
    }
    content = ServerJson::text(dictionary["content"]);
    datetime = ServerJson::text(dictionary["datetime"]);
    commentType = 0;
    if (const Value* v = dictionary.find("type")) commentType = ServerJson::integer(*v);
}
