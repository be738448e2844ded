#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/NSDate.h"
#include "platform/foundation/Value.h"

class Book;
class User;

// One text card as the server describes it: the text with its title, source line, picture,
// author, book and community counters. A plain model shared as shared_ptr<TextCard>; filled on
// the queue that parses a reply, then used on the main thread only. No lock.
//
// This holds the card's server data and its filling from JSON; the template, display strings,
// copies for editing and request parameters belong with it as well.
class TextCard {
public:
    std::string textCardId;                      // "textcardid"
    std::string feedId;                          // "feedid"; the feed's paging key
    std::string content;                         // "content"
    std::string title;                           // "title"
    std::string fromString;                      // "from"
    std::string picPath;                         // "picpath"
    double commercialTag = 0;                    // "commercialtag"; 0 = none
    int32_t category = 0;                        // "category"
    std::shared_ptr<User> creator;               // "creator"; always made by a fill
    std::optional<NSDate> createDate;            // "datetime"
    std::shared_ptr<Book> originBook;            // "originbook"; always made by a fill
    int32_t commentCount = 0;                    // "commentcnt"
    int32_t collectCount = 0;                    // "collectcnt"
    int32_t disLikeCount = 0;                    // "dislikecnt"
    int32_t rec = 0;                             // "rec"; non-zero = recommended
    int32_t original = 0;                        // "original"; non-zero = the author's own work
    int32_t priv = 0;                            // "priv"; 1 = private
    std::shared_ptr<User> feed_collection_user;  // "f_c_user"
    std::shared_ptr<Book> feed_collection_book;  // "f_c_book"
    std::optional<NSDate> cibDatetime;           // "cibdatetime"
    bool hasLiked = false;                       // "hasliked"
    bool hasLoadLikeStatus = false;              // set by the detail screen
    bool isBlack = false;                        // set by the composer
    std::string sysTag;                          // shown first in the tag line when set
    std::string json;  // the JSON text the card was filled from (feed cache)
    // Measurements stored by the card views; -1 = not yet worked out.
    double shortLayoutVerticalTitleOffset = -1;
    double detailLayoutVerticalTitleOffset = -1;
    double detailLayoutVerticalAddedHeight = -1;

    // Fills the card from a server card object. Ids and texts: absent keys clear them.
    // creator and originBook: always new objects, filled from their keys when present.
    // "datetime", "f_c_user", "f_c_book", "cibdatetime" and "hasliked": only when present.
    // Counters: absent or empty give 0. hasLoadLikeStatus, isBlack, sysTag, json and the
    // measurements are not touched.
    void fillDataWithDictionary(const Value& dictionary);
    // The same; with withJson also keeps the dictionary's JSON text in json.
    void fillDataWithDictionary(const Value& dictionary, bool withJson);
};
