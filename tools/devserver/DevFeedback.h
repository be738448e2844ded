#pragma once

#include <cstdint>
#include <string>

#include "tools/devserver/DevEndpoints.h"

class DevPictures;
class DevStore;

// A stand-in for the feedback service that the app's feedback library talks to, served
// under "/api/v2" beside the application server: it gives devices a uid, keeps their
// contact details and their threads, and answers every message with a reply of the
// developers, so that a message sent from the feedback screen comes back answered.
//
// What the library calls (every call carries the base form: "appkey", "oid", ...):
//   GET  "/user/getuid": {"status": 200, "data": {"uid"}}; one uid per device id ("oid").
//   POST "/user/update" with "uid" and "userinfo" (the contact details as JSON text):
//     {"status": 200}.
//   POST "/feedback/new", the first message of a thread, with "uid", "feedback_id" (the
//     thread id the library proposes: its message's "reply_id", "C..."), "reply_id",
//     "content" or a photo part "pic", "created_at" and whatever else the item holds:
//     {"status": 200, "data": {"feedback_id": the thread id, "created_at"}}.
//   POST "/feedback/reply/new", a message in a thread, with "feedback_id" and "reply_id"
//     ("R..."): {"status": 200, "data": {"feedback_id": the message's reply id,
//     "created_at"}}.
//   GET  "/feedback/reply/show" with "feedback_id" (and "updated_at"): {"status": 200,
//     "data": {"result": [...]}}: the thread's items, oldest first, each with "type"
//     ("user_reply" or "dev_reply"), "reply_id", "content", "created_at", "feedback_id"
//     and "updated_at". The whole thread comes every time: "updated_at" is the phone's
//     clock, which need not be the server's, and the library drops the replies it has.
// A message sent again (the same "reply_id") is answered as the first time and not
// stored twice. Each new message gets one reply from the developers, a moment later.
// Refusals keep the service's form: {"status": code, "error_msg": text}, with the code as
// the HTTP status too: 400 for a missing or empty field, 403 for an app key that is not
// the app's, 404 for a uid or thread the service does not know.
//
// Thread: one call at a time (the server serialises them with the application server's).
class DevFeedback {
public:
    // The longest message text accepted, in bytes.
    static constexpr size_t kMaxContentBytes = 8000;
    // How much later than a message the developers' reply is dated, in milliseconds.
    static constexpr int64_t kReplyDelayMs = 1000;

    // appKey: the app's key with the feedback service.
    DevFeedback(DevStore& store, DevPictures& pictures, std::string appKey);

    DevReply getUid(const DevRequest& call);
    DevReply updateUser(const DevRequest& call);
    DevReply newThread(const DevRequest& call);
    DevReply newReply(const DevRequest& call);
    DevReply showReplies(const DevRequest& call);

    // The developers' reply to a message (its text, or a photo when it has no text): a
    // short line that names the message.
    static std::string replyTo(const std::string& content);

private:
    // Runs body in one transaction after the app key check; a failed statement answers
    // status 500.
    DevReply serve(const DevRequest& call, const std::function<DevReply()>& body);
    // Stores a message of the device's and the developers' reply to it; answers the
    // message's time, or the first time's for a message sent again.
    std::optional<int64_t> storeMessage(const DevRequest& call, const std::string& uid,
                                        const std::string& feedbackId, DevReply* refusal);
    // Whether the service gave the uid to a device.
    bool knownDevice(const std::string& uid);
    int64_t nowMs() const;

    DevStore& store_;
    DevPictures& pictures_;
    std::string appKey_;
};
