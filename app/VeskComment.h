#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/foundation/Value.h"

class TextCard;
class User;

// A comment on a card, filled from the server's JSON comment object. A plain model shared as
// shared_ptr<VeskComment>. Main thread, or the queue that parses a reply; no lock.
class VeskComment {
public:
    std::string commentId;               // "commentid"; the list pages and deletes by it
    std::shared_ptr<TextCard> textCard;  // "textcard": the card commented on
    std::shared_ptr<User> creator;       // "creator": the writer
    std::shared_ptr<User> receiver;      // "receiver": the user replied to
    std::string content;                 // "content"
    std::string datetime;                // "datetime", the date text as received
    int32_t commentType = 0;             // "type"; the cells treat 0 and 1 differently

    // Fills this comment: "commentid", "textcard", "creator" and "receiver" when present
    // (objects made new); content and datetime from their keys (empty when absent);
    // commentType from "type", 0 when absent.
    void initDataWithDictionary(const Value& dictionary);
};
