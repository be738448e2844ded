#pragma once

#include <string>
#include <string_view>

#include "platform/foundation/Value.h"

// One item of the feedback thread: a dictionary (string keys, property-list values) that
// the cells show, the thread storage keeps and the service client sends as form fields.
// Items of this user have the type kUserReply, replies of the developers kDevReply.
namespace FDFeedbackItem {

inline constexpr const char* kType = "type";
inline constexpr const char* kUserReply = "user_reply";
inline constexpr const char* kDevReply = "dev_reply";
inline constexpr const char* kReplyId = "reply_id";
// Milliseconds since 1970 (unsigned 64-bit).
inline constexpr const char* kCreatedAt = "created_at";
// On while the last attempt to send the item failed; never on for developer replies.
inline constexpr const char* kIsFailed = "is_failed";
inline constexpr const char* kContent = "content";
inline constexpr const char* kPicId = "pic_id";
// The voice message's WAV file and its length in seconds.
inline constexpr const char* kAudio = "audio";
inline constexpr const char* kAudioLength = "audio_length";
inline constexpr const char* kRemark = "remark";
// The user information dictionary: "contact" → "im", "phone", "email", "plain".
inline constexpr const char* kContact = "contact";

// The reply id of an item this user posts: "C" + key while the thread has no feedback id
// (the first message of a new thread), else "R" + key.
inline std::string replyIdForKey(std::string_view itemKey, bool threadHasFeedbackId) {
    return (threadHasFeedbackId ? "R" : "C") + std::string(itemKey);
}

// Whether the item is one of this user's.
inline bool isUserReply(const Value& item) {
    const Value* type = item.isDictionary() ? item.find(kType) : nullptr;
    return type && type->isString() && type->asString() == kUserReply;
}

// Whether the item's last sending failed (only this user's items can fail).
inline bool isFailed(const Value& item) {
    const Value* failed = item.isDictionary() ? item.find(kIsFailed) : nullptr;
    return isUserReply(item) && failed && failed->boolValue();
}

// A new user information dictionary with empty contact entries.
inline Value emptyUserInfo() {
    return Value::dictionary(
        {{kContact, Value::dictionary({{"im", ""}, {"phone", ""}, {"email", ""}, {"plain", ""}})}});
}

// Whether the text may name a file of the library: 1 to 64 letters, digits, "-" and
// "_" (the library's ids are UUID texts with "C" or "R" before them). Ids that come from
// replies, payloads or stored files are checked with it before they become file names.
inline bool isSafeFileId(std::string_view id) {
    if (id.empty() || id.size() > 64) return false;
    for (char c : id) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!ok) return false;
    }
    return true;
}

}  // namespace FDFeedbackItem
