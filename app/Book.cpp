/*
 * Converts books between three forms: the server's JSON, the Book object and the keyed archive.
 * Server data enters through fillDataWithDictionary, which normalizes the picture address, while
 * initWithCoder restores the archived fields directly. The two formats name some fields
 * differently, so their keys are not interchangeable.
 */
#include "app/Book.h"

#include "app/ServerJson.h"
#include "app/User.h"
#include "platform/foundation/NSKeyedArchiver.h"
#include "platform/foundation/NSKeyedUnarchiver.h"
#include "platform/foundation/NSString.h"

// Runs during static initialization, so the class is known before main starts decoding. The name
// must equal the one classForKeyedArchiver answers, or archived books could not be matched to this
// class.
const bool Book::kArchiveClassRegistered = [] {
    NSKeyedUnarchiver::setClass<Book>("Book");
    return true;
}();

namespace {

// The prefix must be given in lower case, because only the text's letters are folded. Folding
// covers ASCII A to Z and does not depend on the locale.
bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

}  // namespace

void Book::setPicPath(std::string_view path) {
    if (path.empty() || startsWithNoCase(path, "http://") || startsWithNoCase(path, "https://"))
        picPath_ = std::string(path);
    else
        picPath_ = "http://" + std::string(path);
}

std::vector<std::shared_ptr<Book>> Book::booksFromList(const Value* list) {
    return ServerJson::objectsFromList<Book>(list, &Book::fillDataWithDictionary);
}

void Book::fillDataWithDictionary(const Value& dictionary) {
    // The id, name and picture are assigned even when their keys are absent, so refilling a book
    // from a partial object clears them. The fields guarded by find() keep their earlier values.
    bookId = ServerJson::text(dictionary["bookid"]);
    bookName = ServerJson::text(dictionary["bookname"]);
    if (const Value* v = dictionary.find("creator")) {
        creator = std::make_shared<User>();
        creator->initWithDictionary(*v);
    }
    setPicPath(ServerJson::text(dictionary["picpath"]));
    // Comes after "picpath" so that this picture wins when both are present.
    if (const Value* v = dictionary.find("b_picpath")) setPicPath(ServerJson::text(*v));
    if (const Value* v = dictionary.find("cardcnt")) cardCount = ServerJson::integer(*v);
    if (const Value* v = dictionary.find("followcnt")) followCount = ServerJson::integer(*v);
    if (const Value* v = dictionary.find("datetime")) createTime = ServerJson::date(*v);
}

std::string Book::getCountString() const { return NSString::format("%d 字句", cardCount); }

Value Book::newBookParameters() const { return Value::dictionary({{"bookname", bookName}}); }

void Book::encodeWithCoder(NSKeyedArchiver& coder) const {
    coder.encodeString(bookId, "bookid");
    coder.encodeString(bookName, "bookname");
    coder.encodeObject(std::shared_ptr<const NSCoding>(creator), "creator");
    coder.encodeString(picPath_, "picpath");
    // The archive calls this "zijucnt" where the server says "cardcnt". initWithCoder reads the
    // same name, so change both together or archived counts are lost.
    coder.encodeObject(Value(cardCount), "zijucnt");
    coder.encodeObject(Value(followCount), "followcnt");
    if (createTime)
        coder.encodeObject(Value::date(createTime->timeIntervalSince1970), "createtime");
}

bool Book::initWithCoder(NSKeyedUnarchiver& coder) {
    bookId = coder.decodeStringForKey("bookid").value_or("");
    bookName = coder.decodeStringForKey("bookname").value_or("");
    creator = coder.decodeObjectOfClass<User>("creator");
    picPath_ = coder.decodeStringForKey("picpath").value_or("");
    if (auto count = coder.decodeObjectForKey("zijucnt")) cardCount = count->intValue();
    if (auto count = coder.decodeObjectForKey("followcnt")) followCount = count->intValue();
    // The kind is checked before dateValue() is read; an entry that is absent or no date leaves
    // createTime as it was.
    if (auto date = coder.decodeObjectForKey("createtime"); date && date->isDate())
        createTime = NSDate{date->dateValue()};
    return true;
}
