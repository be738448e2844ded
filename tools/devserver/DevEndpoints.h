#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Value.h"
#include "tools/devserver/DevWire.h"

class DevPictures;
class DevStore;

// One call of an endpoint, as the server read it.
struct DevRequest {
    // Query, form and multipart text fields together (later ones win).
    std::map<std::string, std::string, std::less<>> params;
    std::optional<std::string> picture;  // bytes of the multipart part "pic"
    DevViewer viewer;                    // uid 0 when the call carries no valid session
    std::string sessionToken;            // the valid session's token, for renewal

    // Work done before the call runs, outside the store's lock (DevEndpoints::prepare).
    struct Prepared {
        std::optional<std::string> picture;       // the upload, stored; nullopt: unreadable
        std::optional<std::string> smallPicture;  // its small copy (avatars)
        bool pictureDone = false;
        std::string passwordDigest;  // registration: the digest of "p"
        std::string checkedDigest;   // login: the stored digest that "p" was checked against
        bool passwordMatches = false;
    } prepared;
};

// What the server answers: a JSON object, and a session to put in the cookie.
struct DevReply {
    int status = 200;
    Value body = Value::emptyDictionary();
    std::string sessionToken;  // non-empty: set the session cookie to this token
};

// Settings of the login and session rules.
struct DevSessionSettings {
    // The client's toolkit salt, appended to the time text of an own-account
    // session check before it is digested.
    std::string toolkitSalt = "MhqzqtDzgDohbIwi";
    // How long a session lasts after a login or a successful check.
    int64_t sessionLifetime = 30 * 24 * 3600;
    // How far the time in an own-account session check may lie from the server's
    // (once shifted by the phone's UTC offset, a whole number of quarter hours).
    int64_t checkWindow = 300;
    int passwordIterations = 100'000;
};

// The endpoint catalogue and what each endpoint does.
//
// Every handler answers 200 with a JSON object, or 400 with {"errormsg": text} for a
// refusal the user should read (missing or invalid parameters, unknown ids, wrong
// password, not signed in, not allowed). A call runs in one transaction: a refusal
// leaves the data as it was, and pictures stored by a refused call are removed. A
// call during which any statement failed answers 500 with {"errormsg": text} and
// changes nothing.
//
// DevEndpoints.cpp holds the endpoint table (catalogue()) and how a call runs; the
// handlers live one file per resource, named in the groups below, and read their
// parameters through the checks they share (detail/DevChecks.h).
// Thread: one call at a time (the server serialises them).
class DevEndpoints {
public:
    // Multipart endpoints are POSTs that carry a picture part "pic".
    enum class Method { Get, Post, Multipart };
    struct Endpoint {
        std::string_view name;
        Method method;
        bool needsLogin;
        DevReply (DevEndpoints::*handler)(const DevRequest&);
    };
    static const std::vector<Endpoint>& catalogue();
    static const Endpoint* find(std::string_view name);

    // Page sizes of the lists.
    static constexpr int kCardPage = 10;
    static constexpr int kListPage = 20;

    DevEndpoints(DevStore& store, const DevPictures& pictures, DevSessionSettings settings);

    // Fills the request's viewer from the session token of its cookie; a token that
    // is unknown or expired leaves nobody signed in. False when the lookup itself
    // failed (the database could not be read): the call cannot be answered.
    bool resolveSession(DevRequest& request, std::string_view token);
    // The slow part of a call, done without the store: decoding and storing an
    // uploaded picture, digesting a new password, checking a login's password
    // against the stored digest (read first under the lock by loginDigest).
    void prepare(const Endpoint& endpoint, DevRequest& request,
                 const std::string& loginDigest) const;
    // The stored password digest a login call's password is checked against (a decoy
    // for unknown accounts, so that both take as long); empty for other calls.
    std::string loginDigest(const Endpoint& endpoint, const DevRequest& request);
    // Runs the endpoint for the request. Pictures prepared for a call that is
    // refused or does not use them are removed again.
    DevReply handle(const Endpoint& endpoint, const DevRequest& request);
    // Makes a refusal.
    static DevReply refuse(std::string message, int status = 400);
    // The answer when the data could not be read or written: status 500.
    static DevReply serverError();

private:
    // Sessions and logins (DevSessionEndpoints.cpp).
    DevReply checksession(const DevRequest& r);
    DevReply veskchecksession(const DevRequest& r);
    DevReply vesklogin(const DevRequest& r);
    DevReply veskregister(const DevRequest& r);
    DevReply loginfromotherplatform(const DevRequest& r);
    // Switches and splash pictures (DevSwitchEndpoints.cpp).
    DevReply getcmd(const DevRequest& r);
    DevReply getsplashscreen(const DevRequest& r);
    // Notices (DevNoticeEndpoints.cpp).
    DevReply getnoticecount(const DevRequest& r);
    DevReply getnoticelist(const DevRequest& r);
    // The feed, cards, and what editors do with cards (DevCardEndpoints.cpp).
    DevReply getfeeds(const DevRequest& r);
    DevReply gettextcard(const DevRequest& r);
    DevReply gettextcardbyuser(const DevRequest& r);
    DevReply gettextcardsinbook(const DevRequest& r);
    DevReply getoriginaltextcard(const DevRequest& r);
    DevReply getalltextcard(const DevRequest& r);
    DevReply getcommercialtagtextcarad(const DevRequest& r);
    DevReply newtextcard(const DevRequest& r);
    DevReply deletecard(const DevRequest& r);
    DevReply recommandcard(const DevRequest& r);
    DevReply burycard(const DevRequest& r);
    // Likes and dislikes (DevLikeEndpoints.cpp).
    DevReply newlike(const DevRequest& r);
    DevReply cancellike(const DevRequest& r);
    DevReply checkliked(const DevRequest& r);
    DevReply dislikecard(const DevRequest& r);
    // Comments (DevCommentEndpoints.cpp).
    DevReply getcommentbycard(const DevRequest& r);
    DevReply getcommentbyuser(const DevRequest& r);
    DevReply newcomment(const DevRequest& r);
    DevReply deletecomment(const DevRequest& r);
    // Books and collections (DevBookEndpoints.cpp).
    DevReply getcollectrecord(const DevRequest& r);
    DevReply collectcard(const DevRequest& r);
    DevReply newbook(const DevRequest& r);
    DevReply deletebook(const DevRequest& r);
    // Users and followers (DevUserEndpoints.cpp).
    DevReply getuserinfoandbooklist(const DevRequest& r);
    DevReply getfollowers(const DevRequest& r);
    DevReply getwriters(const DevRequest& r);
    DevReply follow(const DevRequest& r);
    DevReply search(const DevRequest& r);
    DevReply updateuserinfo(const DevRequest& r);

    // A 200 reply with the body.
    static DevReply ok(Value body = Value::emptyDictionary());
    DevReply runInTransaction(const Endpoint& endpoint, const DevRequest& call);
    // A new session for the user and the login reply ("user", "booklist").
    DevReply signedIn(int64_t uid, const DevRequest& r);
    // Extends the request's session and sends its cookie again.
    DevReply renewed(const DevRequest& r);
    // A new user with a first book; its uid.
    int64_t createUser(int64_t actype, const Value& mail, const Value& password,
                       const Value& platuid, const std::string& username, const std::string& gender,
                       const Value& smallAvatar, const Value& largeAvatar);
    // The user's books, in the order they were made (DevBookEndpoints.cpp).
    Value bookList(int64_t uid, const DevViewer& viewer);
    // Cards of a query whose rows hold "cardid" (and "added" for cibdatetime).
    Value cardList(const std::vector<Value>& rows, const DevViewer& viewer);
    // Users of a query whose rows hold "uid" (and "since" for followdatetime).
    Value userList(const std::vector<Value>& rows, const DevViewer& viewer);
    // Leaves the user a notice of another's doing; nothing for one's own
    // (DevNoticeEndpoints.cpp).
    void notify(int64_t uid, int type, int64_t actor, const Value& cardid, const Value& bookid,
                const Value& content);
    // A picture stored by this call (or prepared for it): removed again when the call
    // is refused.
    std::optional<std::string> storePicture(const std::string& bytes);
    std::optional<std::string> storeSmallCopy(const std::string& name, int side);
    // A picture no longer used by this call's change: removed once the change is
    // committed and nothing else refers to it.
    void dropPicture(const Value& column);
    int64_t now() const;

    DevStore& store_;
    const DevPictures& pictures_;
    DevSessionSettings settings_;
    DevWire wire_;
    std::string decoyDigest_;  // checked for unknown accounts, so both cases take as long
    std::vector<std::string> picturesStored_, picturesDropped_;
    const DevRequest::Prepared* prepared_ = nullptr;  // of the call being handled
};
