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
// What the library calls (every call carries the base form: "appkey", "oid" (the device
// id, a random value kept on the phone), ..., and "uid" once the device has one):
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
// A device is the one its device id names: uids are handed out in order, so a uid alone
// proves nothing. A call's "uid" must be the one its device was given, and a device reaches
// only its own contact details and threads.
// A message sent again (the same "reply_id", from the same device into the same thread) is
// answered as the first time and not stored twice; a reply id used for anything else is
// refused. Each new message gets one reply from the developers, a moment later.
// Refusals keep the service's form: {"status": code, "error_msg": text}, with the code as
// the HTTP status too: 400 for a missing or empty field or a reply id or thread id that is
// taken, 403 for an app key that is not the app's or a uid that is another device's, 404
// for a uid or thread the service does not know (another device's thread among them). A
// call that would store nothing is refused, never answered 200.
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
    // The uid of the calling device, the one its "oid" was given; nullopt with the refusal
    // when the device has none, or the call's "uid" is not that one.
    std::optional<std::string> callerUid(const DevRequest& call, DevReply* refusal);
    // The uid of the device whose thread the id names, or nullopt.
    std::optional<std::string> threadOwner(const std::string& feedbackId);
    int64_t nowMs() const;

    DevStore& store_;
    DevPictures& pictures_;
    std::string appKey_;
};
