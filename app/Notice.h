#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/NSDate.h"
#include "platform/foundation/Value.h"

class Book;
class TextCard;
class User;

// A notice to the signed-in user (a collection, a comment or reply, a follow), filled from the
// server's JSON notice object and kept in the notice cache as its JSON text. A plain model
// shared as shared_ptr<Notice>. Main thread, or the queue that parses a reply; no lock.
//
// Kinds as the notice screen shows them: 1 and 4 collections; 2, 6 and 7 comments; any other
// a follow.
class Notice {
public:
    std::string notiId;                  // "notiid"; the notice list pages by it
    int32_t notiType = 0;                // "notitype"
    std::optional<NSDate> datetime;      // "noti_datetime"
    std::shared_ptr<User> creator;       // "creator": who caused it
    std::shared_ptr<TextCard> textCard;  // "textcard": the card it is about
    std::string content;                 // "content": a comment's or reply's text
    std::shared_ptr<Book> book;          // "collectbook": the book a card went into
    std::string json;                    // the whole notice dictionary as JSON text

    // Applies each key that is present (objects are made new), then always stores the JSON
    // text of the whole dictionary in json (empty when it cannot be written).
    void fillDataWithDictionary(const Value& dictionary);
};
