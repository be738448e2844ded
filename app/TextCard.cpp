#include "app/TextCard.h"

#include "app/Book.h"
#include "app/QVJsonKit.h"
#include "app/QVStringKit.h"
#include "app/User.h"
#include "app/detail/ServerJson.h"

void TextCard::fillDataWithDictionary(const Value& dictionary) {
    feedId = ServerJson::text(dictionary["feedid"]);
    textCardId = ServerJson::text(dictionary["textcardid"]);
    fromString = ServerJson::text(dictionary["from"]);
    content = ServerJson::text(dictionary["content"]);
    title = ServerJson::text(dictionary["title"]);
    picPath = ServerJson::text(dictionary["picpath"]);

    creator = std::make_shared<User>();
    if (const Value* v = dictionary.find("creator")) creator->initWithDictionary(*v);
    if (const Value* v = dictionary.find("datetime")) createDate = ServerJson::date(*v);
    originBook = std::make_shared<Book>();
    if (const Value* v = dictionary.find("originbook")) originBook->fillDataWithDictionary(*v);

    commentCount = ServerJson::integer(dictionary["commentcnt"]);
    collectCount = ServerJson::integer(dictionary["collectcnt"]);
    disLikeCount = ServerJson::integer(dictionary["dislikecnt"]);
    rec = ServerJson::integer(dictionary["rec"]);
    category = ServerJson::integer(dictionary["category"]);
    commercialTag =
        QVStringKit::getFloatFromString(ServerJson::text(dictionary["commercialtag"]), 0);
    original = ServerJson::integer(dictionary["original"]);
    priv = ServerJson::integer(dictionary["priv"]);

    if (const Value* v = dictionary.find("f_c_user")) {
        feed_collection_user = std::make_shared<User>();
        feed_collection_user->initWithDictionary(*v);
    }
    if (const Value* v = dictionary.find("f_c_book")) {
        feed_collection_book = std::make_shared<Book>();
        feed_collection_book->fillDataWithDictionary(*v);
    }
    if (const Value* v = dictionary.find("cibdatetime")) cibDatetime = ServerJson::date(*v);
    if (const Value* v = dictionary.find("hasliked")) hasLiked = v->boolValue();
}

void TextCard::fillDataWithDictionary(const Value& dictionary, bool withJson) {
    fillDataWithDictionary(dictionary);
    if (withJson) json = QVJsonKit::dictionaryToJsonString(dictionary).value_or("");
}
