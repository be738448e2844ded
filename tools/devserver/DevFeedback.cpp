/*
 * Answers the feedback calls by checking fields, then reading and writing two tables,
 * feedback_devices and feedback_items. The five call handlers pass their work as a lambda to
 * serve, which checks the app key and wraps the work in one transaction. Inside it, callerUid ties
 * the call to a device, threadOwner ties a thread to a device, and storeMessage writes a message
 * together with its automatic answer. getUid has to come first for a device, since the other
 * handlers refuse an oid that has no row yet. Helpers report a refusal through a DevReply pointer
 * and return nullopt.
 */
#include "tools/devserver/DevFeedback.h"

#include <cmath>

#include "platform/foundation/Clock.h"
#include "platform/foundation/NSString.h"
#include "tools/devserver/DevPictures.h"
#include "tools/devserver/DevSecrets.h"
#include "tools/devserver/DevStore.h"

namespace {

// An empty value counts as missing, so "uid=" is refused like a call without uid. The pointer
// leads into call.params and lives only as long as the call does.
const std::string* feedbackParam(const DevRequest& call, std::string_view key) {
    auto it = call.params.find(key);
    return it == call.params.end() || it->second.empty() ? nullptr : &it->second;
}

// The code goes out twice, as the HTTP status and inside the body. serve reads reply.status to
// choose between commit and rollback, so a refusal must not carry 200.
DevReply feedbackRefusal(int status, std::string message) {
    DevReply reply;
    reply.status = status;
    reply.body = Value::dictionary({{"status", status}, {"error_msg", std::move(message)}});
    return reply;
}

// "data" is left out altogether when there is nothing to give, as for updateUser. The HTTP status
// is not set here and stays at DevReply's default.
DevReply feedbackAnswer(std::optional<Value> data = std::nullopt) {
    DevReply reply;
    reply.body = Value::dictionary({{"status", 200}});
    if (data) reply.body.set("data", std::move(*data));
    return reply;
}

// The first characters of a text (whole UTF-8 characters), with "…" when it is longer.
std::string feedbackExcerpt(const std::string& text, size_t characters) {
    size_t at = 0, seen = 0;
    while (at < text.size() && seen < characters) {
        // Steps over one lead byte and then its continuation bytes (10xxxxxx), so the cut never
        // splits a character. With "收到你" and a limit of 2, at goes 0, 3, 6 and the result is
        // "收到…".
        ++at;
        while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
        ++seen;
    }
    // A text of exactly the limit ends with at == size and comes back whole, without the ellipsis.
    return at < text.size() ? text.substr(0, at) + "…" : text;
}

}  // namespace

// The store and the pictures are held by reference and must outlive this object; the key is its
// own copy.
DevFeedback::DevFeedback(DevStore& store, DevPictures& pictures, std::string appKey)
    : store_(store), pictures_(pictures), appKey_(std::move(appKey)) {}

// Rounds down to whole milliseconds: 1.2345 seconds gives 1234.
int64_t DevFeedback::nowMs() const {
    return static_cast<int64_t>(std::floor(Clock::wallTime() * 1000));
}

// Whitespace alone counts as no text and gets the line for a photo. Otherwise the trimmed text is
// quoted up to 12 characters, so "abcdefghijklmn" is quoted as "abcdefghijkl…".
std::string DevFeedback::replyTo(const std::string& content) {
    const std::string trimmed = NSString::stringByTrimmingWhitespaceAndNewlines(content);
    if (trimmed.empty()) return "收到你的图片了，谢谢！";
    return "收到：「" + feedbackExcerpt(trimmed, 12) + "」，谢谢！";
}

DevReply DevFeedback::serve(const DevRequest& call, const std::function<DevReply()>& body) {
    const std::string* appKey = feedbackParam(call, "appkey");
    if (!appKey) return feedbackRefusal(400, "appkey is missing");
    if (!DevSecrets::equalInConstantTime(*appKey, appKey_))
        return feedbackRefusal(403, "appkey is not known");
    // Forgets failures of earlier calls; otherwise the failed() test below would turn a good
    // answer into a 500.
    store_.clearFailure();
    if (!store_.begin(true)) return feedbackRefusal(500, "the service cannot answer now");
    DevReply reply = body();
    // A refusal undoes whatever the body wrote, so a body may refuse at any point without leaving
    // half its rows behind.
    if (reply.status != 200) {
        store_.rollback();
        return reply;
    }
    // The handlers don't check the result of each run, so a failed insert or update shows up here,
    // before a 200 can go out.
    if (store_.failed() || !store_.commit()) {
        store_.rollback();
        return feedbackRefusal(500, "the service cannot answer now");
    }
    return reply;
}

bool DevFeedback::knownDevice(const std::string& uid) {
    return store_.row("SELECT 1 FROM feedback_devices WHERE uid = ?1", {uid}).has_value();
}

// The oid decides who is calling; a uid in the call is optional here and is only compared with the
// stored one. On nullopt the refusal has been filled in, and the caller must return it.
std::optional<std::string> DevFeedback::callerUid(const DevRequest& call, DevReply* refusal) {
    const std::string* oid = feedbackParam(call, "oid");
    if (!oid) {
        *refusal = feedbackRefusal(400, "oid is missing");
        return std::nullopt;
    }
    const std::optional<Value> device =
        store_.row("SELECT uid FROM feedback_devices WHERE oid = ?1", {*oid});
    const std::string* uid = feedbackParam(call, "uid");
    // Also taken when the oid has no row: a uid sent along then belongs to another device (403) or
    // to none (404). The plain "no uid" answer below is left for calls that send no uid.
    if (uid && (!device || (*device)["uid"].asString() != *uid)) {
        *refusal = knownDevice(*uid) ? feedbackRefusal(403, "uid is another device's")
                                     : feedbackRefusal(404, "uid is not known");
        return std::nullopt;
    }
    if (!device) {
        *refusal = feedbackRefusal(404, "the device has no uid");
        return std::nullopt;
    }
    return (*device)["uid"].asString();
}

// One row is enough, because newThread and newReply let only the owner add to a thread, so its
// items share one uid.
std::optional<std::string> DevFeedback::threadOwner(const std::string& feedbackId) {
    const std::optional<Value> row =
        store_.row("SELECT uid FROM feedback_items WHERE feedback_id = ?1 LIMIT 1", {feedbackId});
    if (!row) return std::nullopt;
    return (*row)["uid"].asString();
}

DevReply DevFeedback::getUid(const DevRequest& call) {
    return serve(call, [&] {
        const std::string* oid = feedbackParam(call, "oid");
        if (!oid) return feedbackRefusal(400, "oid is missing");
        // Asking again returns the stored uid, so the call can be repeated without making a second
        // device.
        if (auto row = store_.row("SELECT uid FROM feedback_devices WHERE oid = ?1", {*oid}))
            return feedbackAnswer(Value::dictionary({{"uid", (*row)["uid"]}}));
        // The first device gets fdu100001, the third fdu100003. The number comes from the row
        // count, so it stays unique only while rows are never deleted: with three devices and one
        // removed, the next would be fdu100003 again.
        const int64_t number = 100001 + store_.integer("SELECT count(*) FROM feedback_devices");
        const std::string uid = "fdu" + std::to_string(number);
        store_.run("INSERT INTO feedback_devices(uid, oid, created) VALUES(?1, ?2, ?3)",
                   {uid, *oid, nowMs()});
        return feedbackAnswer(Value::dictionary({{"uid", uid}}));
    });
}

DevReply DevFeedback::updateUser(const DevRequest& call) {
    return serve(call, [&] {
        const std::string* uid = feedbackParam(call, "uid");
        const std::string* info = feedbackParam(call, "userinfo");
        if (!uid || !info) return feedbackRefusal(400, "uid or userinfo is missing");
        DevReply refusal;
        // Once this passes, *uid is known to be the caller's own, which is what allows the update
        // below to select by it. The contact text is stored as it came, unparsed.
        if (!callerUid(call, &refusal)) return refusal;
        store_.run("UPDATE feedback_devices SET contact = ?2 WHERE uid = ?1", {*uid, *info});
        return feedbackAnswer();
    });
}

// Checks run from the cheapest to the one with an effect: reply id, text, then the picture. A
// repeat is recognised first, so it returns its first time without its content being looked at or
// its picture stored again.
std::optional<int64_t> DevFeedback::storeMessage(const DevRequest& call, const std::string& uid,
                                                 const std::string& feedbackId, DevReply* refusal) {
    const std::string* replyId = feedbackParam(call, "reply_id");
    if (!replyId) {
        *refusal = feedbackRefusal(400, "reply_id is missing");
        return std::nullopt;
    }
    // Reply ids are the service's keys for every item, the developers' replies ("D" and the
    // message's id) among them: one in use is answered only for the same message sent again.
    if (auto sent = store_.row("SELECT uid, feedback_id, type, created_at FROM feedback_items"
                               " WHERE reply_id = ?1",
                               {*replyId})) {
        // The type must match too, since the developers' reply is stored under the same uid and
        // thread. After "R1", a message with the id "DR1" meets that reply and is refused.
        if ((*sent)["uid"].asString() == uid && (*sent)["feedback_id"].asString() == feedbackId &&
            (*sent)["type"].asString() == "user_reply")
            return (*sent)["created_at"].integerValue();  // sent again: answered as before
        *refusal = feedbackRefusal(400, "reply_id is taken");
        return std::nullopt;
    }
    // The reverse case: if a message "DR1" came first, a later "R1" would need "DR1" for its own
    // answer, so it is refused before anything is written.
    if (store_.row("SELECT 1 FROM feedback_items WHERE reply_id = ?1", {"D" + *replyId})) {
        *refusal = feedbackRefusal(400, "reply_id is taken");
        return std::nullopt;
    }
    const std::string* content = feedbackParam(call, "content");
    const std::string text = content ? *content : std::string();
    if (NSString::stringByTrimmingWhitespaceAndNewlines(text).empty() &&
        (!call.picture || call.picture->empty())) {
        *refusal = feedbackRefusal(400, "content is empty");
        return std::nullopt;
    }
    // Counts bytes of the untrimmed text. Exactly 8000 passes, which is room for 2666 Chinese
    // characters of three bytes each.
    if (text.size() > kMaxContentBytes) {
        *refusal = feedbackRefusal(400, "content is too long");
        return std::nullopt;
    }
    std::optional<std::string> picture;
    if (call.picture && !call.picture->empty()) {
        picture = pictures_.storeUpload(*call.picture);
        if (!picture) {
            *refusal = feedbackRefusal(400, "pic is no picture");
            return std::nullopt;
        }
    }
    const int64_t created = nowMs();
    // Writes one item of this thread. Both rows carry the device's uid, and only the type tells
    // the two sides apart.
    const auto storeItem = [&](const std::string& id, const char* type, const std::string& words,
                               const Value& pic, int64_t at) {
        store_.run(
            "INSERT INTO feedback_items(reply_id, feedback_id, uid, type, content, pic,"
            " created_at) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)",
            {id, feedbackId, uid, std::string(type), words, pic, at});
    };
    storeItem(*replyId, "user_reply", text, picture ? Value(*picture) : Value(), created);
    // Dated 1000 ms after the message, so a message at 5000 has its answer at 6000. One sent at
    // 5400 is listed between the two.
    storeItem("D" + *replyId, "dev_reply", replyTo(text), Value(), created + kReplyDelayMs);
    // The rollback in serve undoes the rows; the picture saved above is taken back here, as no row
    // would name it.
    if (store_.failed() && picture) pictures_.remove(*picture);  // the call answers 500
    return created;
}

DevReply DevFeedback::newThread(const DevRequest& call) {
    return serve(call, [&] {
        const std::string* uid = feedbackParam(call, "uid");
        const std::string* feedbackId = feedbackParam(call, "feedback_id");
        if (!uid || !feedbackId) return feedbackRefusal(400, "uid or feedback_id is missing");
        DevReply refusal;
        if (!callerUid(call, &refusal)) return refusal;
        // A thread id without items is free, and the device's own thread passes as well, which
        // lets a first message be sent again and reach the repeat check in storeMessage.
        if (auto owner = threadOwner(*feedbackId); owner && *owner != *uid)
            return feedbackRefusal(400, "feedback_id is taken");
        const std::optional<int64_t> created = storeMessage(call, *uid, *feedbackId, &refusal);
        if (!created) return refusal;
        return feedbackAnswer(
            Value::dictionary({{"feedback_id", *feedbackId}, {"created_at", *created}}));
    });
}

DevReply DevFeedback::newReply(const DevRequest& call) {
    return serve(call, [&] {
        const std::string* uid = feedbackParam(call, "uid");
        const std::string* feedbackId = feedbackParam(call, "feedback_id");
        if (!uid || !feedbackId) return feedbackRefusal(400, "uid or feedback_id is missing");
        DevReply refusal;
        if (!callerUid(call, &refusal)) return refusal;
        // An unknown thread yields nullopt, which is unequal to any uid, so this one test covers
        // both a missing thread and another device's.
        if (threadOwner(*feedbackId) != *uid)
            return feedbackRefusal(404, "feedback_id is not known");
        const std::optional<int64_t> created = storeMessage(call, *uid, *feedbackId, &refusal);
        if (!created) return refusal;
        // Here "feedback_id" carries the message's reply id, not the thread's. The pointer can't
        // be null, as storeMessage has already refused a call without reply_id.
        return feedbackAnswer(Value::dictionary(
            {{"feedback_id", *feedbackParam(call, "reply_id")}, {"created_at", *created}}));
    });
}

DevReply DevFeedback::showReplies(const DevRequest& call) {
    return serve(call, [&] {
        const std::string* feedbackId = feedbackParam(call, "feedback_id");
        if (!feedbackId) return feedbackRefusal(400, "feedback_id is missing");
        DevReply refusal;
        // Unlike the posting calls, this one works without a uid parameter: the oid alone is
        // enough to find the device.
        const std::optional<std::string> uid = callerUid(call, &refusal);
        if (!uid) return refusal;
        // Another device's thread is answered as one that does not exist.
        if (threadOwner(*feedbackId) != *uid)
            return feedbackRefusal(404, "feedback_id is not known");
        // rowid settles equal times by order of insertion, so the listing stays the same from call
        // to call.
        const std::vector<Value> rows = store_.rows(
            "SELECT reply_id, type, content, created_at FROM feedback_items"
            " WHERE feedback_id = ?1 ORDER BY created_at, rowid",
            {*feedbackId});
        if (rows.empty()) return feedbackRefusal(404, "feedback_id is not known");
        Value result = Value::emptyArray();
        for (const Value& row : rows) {
            result.push_back(Value::dictionary({{"type", row["type"]},
                                                {"reply_id", row["reply_id"]},
                                                {"content", row["content"]},
                                                {"created_at", row["created_at"]},
                                                {"updated_at", row["created_at"]},
                                                {"feedback_id", *feedbackId},
                                                {"appkey", appKey_}}));
        }
        return feedbackAnswer(Value::dictionary({{"result", std::move(result)}}));
    });
}
