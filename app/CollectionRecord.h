#pragma once

#include <memory>
#include <optional>

#include "platform/foundation/NSDate.h"
#include "platform/foundation/Value.h"

class Book;
class User;

// One collection of a card into a book, from the server's JSON record; the collection-history
// screen pages by the last record's datetime. A plain model shared as
// shared_ptr<CollectionRecord>.
class CollectionRecord {
public:
    std::shared_ptr<User> collector;  // "collector"
    std::shared_ptr<Book> book;       // "book"
    std::optional<NSDate> datetime;   // "datetime"

    // Each key that is present fills its field (objects made new).
    void initWithDictionary(const Value& dictionary);
};
