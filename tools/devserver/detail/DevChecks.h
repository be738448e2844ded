#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/foundation/NSString.h"
#include "platform/foundation/Value.h"
#include "tools/devserver/DevEndpoints.h"

class DevWire;

// The checks every endpoint makes of its call's parameters, the limits they hold texts
// to, and the refusals they answer with, so that a parameter is read, and a refusal
// worded, the same way whichever endpoint reads it.
//
// A parameter that must be there and is absent is refused with "缺少参数：<name>"; one
// that is there but unreadable with "参数无效：<name>". A paging cursor ("ltid", "anid",
// "bnid", "i", "datetime") may be absent or empty: then the list starts at its newest.
class DevChecks {
public:
    // What a check gives: the value, or the refusal to answer with.
    template <class T>
    class Checked {
    public:
        Checked(T value) : value_(std::move(value)) {}
        Checked(DevReply refusal) : refusal_(std::move(refusal)) {}
        explicit operator bool() const { return value_.has_value(); }
        const T& operator*() const { return *value_; }
        const DevReply& refusal() const { return refusal_; }

    private:
        std::optional<T> value_;
        DevReply refusal_;
    };

    // Longest texts accepted, in UTF-16 units as the client counts them.
    static constexpr NSUInteger kMaxUserName = 12;
    static constexpr NSUInteger kMaxOutsideUserName = 30;
    static constexpr NSUInteger kMaxBookName = 80;
    static constexpr NSUInteger kMaxContent = 1000;
    static constexpr NSUInteger kMaxTitle = 100;
    static constexpr NSUInteger kMaxComment = 500;
    // In bytes: mail, ids on outside platforms, addresses.
    static constexpr size_t kMaxShortText = 512;
    // The side of an avatar's small copy, in pixels.
    static constexpr int kSmallAvatarSide = 132;

    // The parameter's text as sent; nullptr when absent.
    static const std::string* param(const DevRequest& r, std::string_view key);
    // The parameter without surrounding white space; empty when absent.
    static std::string trimmed(const DevRequest& r, std::string_view key);
    // A decimal number: "2", "2.5" and "2.000000" (how the client writes a category id).
    static std::optional<double> number(std::string_view text);
    // A whole number in a parameter; nullopt when absent or not a whole number.
    static std::optional<int64_t> integer(const DevRequest& r, std::string_view key);

    // A whole number that must be there.
    static Checked<int64_t> requiredInteger(const DevRequest& r, std::string_view key);
    // A paging cursor of ids: a null Value when absent or empty, else the id.
    static Checked<Value> idCursor(const DevRequest& r, std::string_view key);
    // A paging cursor of times in the wire's date form: a null Value when absent or
    // empty, else the seconds since 1970.
    static Checked<Value> dateCursor(const DevRequest& r, std::string_view key);
    // The card named by "cardid", when the viewer may see it.
    static Checked<int64_t> visibleCard(DevWire& wire, const DevRequest& r);
    // A user name as the registration screen checks it (trimmed already): empty when it
    // is good, else the refusal's text.
    static std::string userNameProblem(const std::string& name, NSUInteger limit);

    // "缺少参数：<key>" when the parameter is absent, else "参数无效：<key>".
    static DevReply missingOrInvalid(const DevRequest& r, std::string_view key);
    // The refusals that name what a call is about.
    static DevReply notAllowed();  // the viewer may not do this
    static DevReply noSuchCard();  // unknown, or not the viewer's to see
    static DevReply noSuchUser();
    static DevReply noSuchBook();         // unknown, or not the viewer's to write into
    static DevReply sessionLost();        // a session check that does not hold
    static DevReply unreadablePicture();  // an upload that is no picture
};
