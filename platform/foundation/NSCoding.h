#pragma once

#include <string>
#include <vector>

class NSKeyedArchiver;
class NSKeyedUnarchiver;

// An object that can be written to a keyed archive and made again from one.
//
// A class names itself with classForKeyedArchiver() (written as "$classname") and
// registers a way to make itself under that name with NSKeyedUnarchiver::setClass;
// an archive naming a class that is not registered decodes to nil.
//
//     class Book : public NSCoding {
//     public:
//         std::string classForKeyedArchiver() const override { return "Book"; }
//         void encodeWithCoder(NSKeyedArchiver& coder) const override {
//             coder.encodeObject(Value(bookId), "bookid");
//             coder.encodeObject(creator, "creator");          // a User, itself NSCoding
//             coder.encodeInt32(cardCount, "zijucnt");
//         }
//         bool initWithCoder(NSKeyedUnarchiver& coder) override {
//             bookId = coder.decodeStringForKey("bookid").value_or("");
//             creator = coder.decodeObjectOfClass<User>("creator");
//             cardCount = coder.decodeInt32ForKey("zijucnt");
//             return true;
//         }
//     };
//     NSKeyedUnarchiver::setClass<Book>("Book");  // once, before the first decode
class NSCoding {
public:
    virtual ~NSCoding() = default;

    // The class name the archive carries.
    virtual std::string classForKeyedArchiver() const = 0;
    // The superclasses' names, nearest first; "$classes" is the class name followed
    // by these.
    virtual std::vector<std::string> superclassesForKeyedArchiver() const { return {"NSObject"}; }

    virtual void encodeWithCoder(NSKeyedArchiver& coder) const = 0;
    // Fills a newly made object from the coder; false makes the decoded object nil.
    virtual bool initWithCoder(NSKeyedUnarchiver& coder) = 0;
};
