#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/NSCoding.h"
#include "platform/foundation/NSDate.h"
#include "platform/foundation/Value.h"

class User;

// A user's book of cards. Filled from the server's JSON book objects and archived (class name
// "Book") with the signed-in user's own books. A plain model shared as shared_ptr<Book>; screens
// change its counters in place. Main thread, or the queue that parses a reply; no lock.
class Book final : public NSCoding {
public:
    std::string bookId;                // "bookid"
    std::string bookName;              // "bookname"
    std::shared_ptr<User> creator;     // "creator"
    int32_t cardCount = 0;             // "cardcnt"
    int32_t followCount = 0;           // "followcnt"
    std::optional<NSDate> createTime;  // "datetime"

    // The cover picture's URL.
    const std::string& picPath() const { return picPath_; }
    // Stores the path, putting "http://" in front of a non-empty value that does not already
    // start with "http://" or "https://" (a server path such as "covers/1.jpg"). An empty value
    // clears it.
    void setPicPath(std::string_view path);

    // Fills the book from a server book object: "bookid" and "bookname" (absent: empty),
    // "creator" when present, the picture from "picpath" then "b_picpath" when present,
    // "cardcnt" and "followcnt" when present (a number or a decimal string), "datetime" when
    // present.
    void fillDataWithDictionary(const Value& dictionary);
    // One book per element of a server "booklist" array, in its order; none when the list is
    // absent or no array.
    static std::vector<std::shared_ptr<Book>> booksFromList(const Value* list);

    // "%d 字句" over cardCount.
    std::string getCountString() const;
    // {"bookname": bookName}; the new-book and edit-book screens add their own entries.
    Value newBookParameters() const;

    // Keyed archive: "bookid", "bookname", "creator", "picpath", "zijucnt" and "followcnt"
    // (number objects), "createtime". The picture path comes back exactly as stored.
    std::string classForKeyedArchiver() const override { return "Book"; }
    void encodeWithCoder(NSKeyedArchiver& coder) const override;
    bool initWithCoder(NSKeyedUnarchiver& coder) override;

private:
    static const bool kArchiveClassRegistered;
    std::string picPath_;
};
