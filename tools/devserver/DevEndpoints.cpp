// The endpoint table, the one place where an endpoint is registered with its method and
// whether it needs a signed-in user, and how a call runs: its session, the work prepared
// outside the store's lock, its transaction, and the pictures it stores or drops. The
// handlers live one file per resource (DevSessionEndpoints.cpp, DevCardEndpoints.cpp and
// the like); the parameter checks they share are DevChecks (detail/).
#include "tools/devserver/DevEndpoints.h"

#include <cmath>

#include "platform/foundation/Clock.h"
#include "platform/foundation/NSString.h"
#include "tools/devserver/DevPictures.h"
#include "tools/devserver/DevSecrets.h"
#include "tools/devserver/DevStore.h"
#include "tools/devserver/detail/DevChecks.h"

// Turns a named endpoint and a parsed request into a reply. A call passes through in order: find
// gives the table row, resolveSession fills the viewer, loginDigest reads the digest a login
// needs, prepare does the slow work into request.prepared, and handle runs the handler in a
// transaction. Status 200 is the signal for success throughout: it decides whether the data is
// committed and which picture files are deleted afterwards. The picture lists and prepared_ are
// members that belong to the call in progress, so calls must not overlap.
const std::vector<DevEndpoints::Endpoint>& DevEndpoints::catalogue() {
    using E = DevEndpoints;
    // Built once, on the first call, and never changed, so the pointers find hands out stay valid.
    // A name ending in "_np" differs from its twin only in Method: Post instead of Multipart, with
    // the same handler.
    static const std::vector<Endpoint> endpoints = {
        // Sessions and logins: DevSessionEndpoints.cpp.
        {"checksession", Method::Post, true, &E::checksession},
        {"veskchecksession", Method::Post, true, &E::veskchecksession},
        {"vesklogin", Method::Post, false, &E::vesklogin},
        {"veskregister", Method::Post, false, &E::veskregister},
        {"loginfromotherplatform", Method::Post, false, &E::loginfromotherplatform},
        // Switches and splash pictures: DevSwitchEndpoints.cpp.
        {"getcmd", Method::Get, false, &E::getcmd},
        {"getsplashscreen", Method::Get, false, &E::getsplashscreen},
        // Notices: DevNoticeEndpoints.cpp.
        {"getnoticecount", Method::Get, true, &E::getnoticecount},
        {"getnoticelist", Method::Get, true, &E::getnoticelist},
        // The feed and cards: DevCardEndpoints.cpp.
        {"getfeeds", Method::Post, true, &E::getfeeds},
        {"gettextcard", Method::Get, false, &E::gettextcard},
        {"gettextcardbyuser", Method::Get, false, &E::gettextcardbyuser},
        {"gettextcardsinbook", Method::Get, false, &E::gettextcardsinbook},
        {"getoriginaltextcard", Method::Get, false, &E::getoriginaltextcard},
        {"getalltextcard", Method::Get, false, &E::getalltextcard},
        {"getcommercialtagtextcarad", Method::Get, false, &E::getcommercialtagtextcarad},
        {"newtextcard", Method::Multipart, true, &E::newtextcard},
        {"newtextcard_np", Method::Post, true, &E::newtextcard},
        {"deletecard", Method::Post, true, &E::deletecard},
        // Likes and dislikes: DevLikeEndpoints.cpp.
        {"newlike", Method::Post, true, &E::newlike},
        {"cancellike", Method::Post, true, &E::cancellike},
        {"checkliked", Method::Get, true, &E::checkliked},
        {"dislikecard", Method::Post, true, &E::dislikecard},
        // What editors do with cards: DevCardEndpoints.cpp.
        {"recommandcard", Method::Post, true, &E::recommandcard},
        {"burycard", Method::Post, true, &E::burycard},
        // Comments: DevCommentEndpoints.cpp.
        {"getcommentbycard", Method::Post, false, &E::getcommentbycard},
        {"getcommentbyuser", Method::Post, true, &E::getcommentbyuser},
        {"newcomment", Method::Post, true, &E::newcomment},
        {"deletecomment", Method::Post, true, &E::deletecomment},
        // Collections: DevBookEndpoints.cpp.
        {"getcollectrecord", Method::Get, false, &E::getcollectrecord},
        {"collectcard", Method::Post, true, &E::collectcard},
        // Users and followers: DevUserEndpoints.cpp.
        {"getuserinfoandbooklist", Method::Get, false, &E::getuserinfoandbooklist},
        {"getfollowers", Method::Get, false, &E::getfollowers},
        {"getwriters", Method::Get, false, &E::getwriters},
        {"follow", Method::Post, true, &E::follow},
        {"search", Method::Get, false, &E::search},
        {"updateuserinfo", Method::Multipart, true, &E::updateuserinfo},
        {"updateuserinfo_np", Method::Post, true, &E::updateuserinfo},
        // Books: DevBookEndpoints.cpp.
        {"newbook", Method::Multipart, true, &E::newbook},
        {"newbook_np", Method::Post, true, &E::newbook},
        {"deletebook", Method::Post, true, &E::deletebook},
    };
    return endpoints;
}

// Compares names exactly, case included; an unknown name gives nullptr, which the caller must test
// before using the row.
const DevEndpoints::Endpoint* DevEndpoints::find(std::string_view name) {
    for (const Endpoint& e : catalogue())
        if (e.name == name) return &e;
    return nullptr;
}

// The decoy is digested with settings_.passwordIterations, not with the parameter, which has been
// moved from by then. This relies on settings_ being declared before decoyDigest_ in the class,
// since members are initialised in that order.
DevEndpoints::DevEndpoints(DevStore& store, const DevPictures& pictures,
                           DevSessionSettings settings)
    : store_(store),
      pictures_(pictures),
      settings_(std::move(settings)),
      wire_(store),
      decoyDigest_(DevSecrets::passwordDigest("decoy", settings_.passwordIterations)) {}

// Leaves the status at its default of 200, which is what lets runInTransaction commit.
DevReply DevEndpoints::ok(Value body) {
    DevReply reply;
    reply.body = std::move(body);
    return reply;
}

DevReply DevEndpoints::serverError() { return refuse("服务器出错了，请稍后再试", 500); }

// The status must be something other than 200: with 200 the call would be committed and its new
// pictures kept, despite the error text.
DevReply DevEndpoints::refuse(std::string message, int status) {
    DevReply reply;
    reply.status = status;
    reply.body = Value::dictionary({{"errormsg", std::move(message)}});
    return reply;
}

// Whole seconds, rounded down: a wall time of 1000.9 gives 1000.
int64_t DevEndpoints::now() const { return static_cast<int64_t>(std::floor(Clock::wallTime())); }

// The viewer is reset first, so every early return leaves nobody signed in. True means the
// question was answered, not that a user was found. Sessions are looked up by the token's digest,
// and the comparison with expires is strict: a session with expires 1000 no longer counts once
// now() is 1000.
bool DevEndpoints::resolveSession(DevRequest& request, std::string_view token) {
    request.viewer.uid = 0;
    request.viewer.editor = false;
    request.sessionToken.clear();
    // An empty token or one over 128 bytes counts as signed out without a query.
    if (token.empty() || token.size() > 128) return true;
    store_.clearFailure();
    std::optional<Value> row = store_.row(
        "SELECT s.uid, u.editor FROM sessions s JOIN users u ON u.uid = s.uid"
        " WHERE s.token_digest = ?1 AND s.expires > ?2",
        {DevSecrets::tokenDigest(token), now()});
    // Tested before the row, because a missing row alone would make a failed read look like an
    // unknown token.
    if (store_.failed()) return false;
    if (!row) return true;
    request.viewer.uid = (*row)["uid"].integerValue();
    request.viewer.editor = (*row)["editor"].integerValue() == 1;
    request.sessionToken = std::string(token);
    return true;
}

DevReply DevEndpoints::handle(const Endpoint& endpoint, const DevRequest& request) {
    // Only the upload endpoints take a picture; their "_np" twins share the handler.
    DevRequest call = request;
    // Works on the copy, since the request is const. A picture sent to an "_np" endpoint is
    // dropped here, so the shared handler sees none.
    if (endpoint.method != Method::Multipart) call.picture.reset();
    picturesStored_.clear();
    picturesDropped_.clear();
    // Prepared pictures count as stored by this call: a refusal removes them.
    for (const auto* name : {&call.prepared.picture, &call.prepared.smallPicture})
        if (*name) picturesStored_.push_back(**name);
    // Points into the local copy, so it is set back to nullptr before that copy goes away.
    prepared_ = &call.prepared;
    DevReply reply = runInTransaction(endpoint, call);
    prepared_ = nullptr;
    if (reply.status != 200) {
        // Only the new files go. Those in picturesDropped_ stay, because after the rollback the
        // rows still refer to them.
        for (const std::string& name : picturesStored_) pictures_.remove(name);
        return reply;
    }
    // Runs after the commit, so the counts see the call's own changes. If a book gave up a cover
    // that one card also shows, the sum is 1 and the file stays.
    for (const std::string& name : picturesDropped_) {
        const bool used =
            store_.integer(
                "SELECT (SELECT count(*) FROM cards WHERE pic = ?1)"
                " + (SELECT count(*) FROM books WHERE cover = ?1)"
                " + (SELECT count(*) FROM users WHERE small_avatar = ?1 OR large_avatar = ?1)"
                " + (SELECT count(*) FROM splash WHERE pic = ?1)",
                {name}, 1) > 0;  // when the count fails, the picture stays
        if (!used) pictures_.remove(name);
    }
    return reply;
}

DevReply DevEndpoints::runInTransaction(const Endpoint& endpoint, const DevRequest& call) {
    // Both refusals come before begin, so there is no transaction to roll back.
    if (endpoint.needsLogin && call.viewer.uid == 0) return refuse("请先登录");
    if (endpoint.method == Method::Multipart && !call.picture) return refuse("缺少图片");
    store_.clearFailure();
    // Calls that may write take the write lock first, so that a busy database is
    // waited for as a whole rather than failing halfway.
    if (!store_.begin(endpoint.method != Method::Get)) return serverError();
    DevReply reply = (this->*endpoint.handler)(call);
    // Any failed statement fails the call, whatever the handler made of its result:
    // nothing half-done is committed and no success is claimed for it.
    if (store_.failed() || (reply.status == 200 && !store_.commit())) reply = serverError();
    if (reply.status != 200) store_.rollback();
    return reply;
}

std::optional<std::string> DevEndpoints::storePicture(const std::string& bytes) {
    // Nothing is added to picturesStored_ here, as handle has already listed the prepared names.
    // An empty result means the prepared upload could not be stored, and it is not tried again.
    if (prepared_ && prepared_->pictureDone) return prepared_->picture;
    std::optional<std::string> name = pictures_.storeUpload(bytes);
    if (name) picturesStored_.push_back(*name);
    return name;
}

std::optional<std::string> DevEndpoints::storeSmallCopy(const std::string& name, int side) {
    // Once a picture is prepared, name and side are ignored. Only updateuserinfo gets a prepared
    // small copy, at kSmallAvatarSide; another upload handler would get nullopt here until prepare
    // makes one for it.
    if (prepared_ && prepared_->pictureDone) return prepared_->smallPicture;
    std::optional<std::string> small = pictures_.storeScaledCopy(name, side);
    if (small) picturesStored_.push_back(*small);
    return small;
}

// Const, and touches neither the store nor the per-call lists: results go only into r.prepared,
// and handle takes charge of the stored files from there.
void DevEndpoints::prepare(const Endpoint& endpoint, DevRequest& r,
                           const std::string& loginDigest) const {
    if (endpoint.method == Method::Multipart && r.picture) {
        r.prepared.picture = pictures_.storeUpload(*r.picture);
        if (r.prepared.picture && endpoint.handler == &DevEndpoints::updateuserinfo)
            r.prepared.smallPicture =
                pictures_.storeScaledCopy(*r.prepared.picture, DevChecks::kSmallAvatarSide);
        // Set even when storing failed, so that the handler does not decode the same bytes again
        // under the lock.
        r.prepared.pictureDone = true;
    }
    const std::string* password = DevChecks::param(r, "p");
    if (!password) return;
    // A password of length 5 or 129 is not digested, and passwordDigest stays empty.
    if (endpoint.handler == &DevEndpoints::veskregister && NSString::length(*password) >= 6 &&
        NSString::length(*password) <= 128)
        r.prepared.passwordDigest =
            DevSecrets::passwordDigest(*password, settings_.passwordIterations);
    if (endpoint.handler == &DevEndpoints::vesklogin && !loginDigest.empty()) {
        // Kept beside the result to show which digest it holds for, as the stored one is read
        // before the call's transaction begins.
        r.prepared.checkedDigest = loginDigest;
        r.prepared.passwordMatches = DevSecrets::passwordMatches(*password, loginDigest);
    }
}

std::string DevEndpoints::loginDigest(const Endpoint& endpoint, const DevRequest& r) {
    if (endpoint.handler != &DevEndpoints::vesklogin) return {};
    store_.clearFailure();
    std::optional<Value> row =
        store_.row("SELECT password FROM users WHERE actype = 1 AND mail = ?1",
                   {NSString::lowercaseString(DevChecks::trimmed(r, "ac"))});
    return row ? (*row)["password"].asString() : decoyDigest_;
}

// Only queues the name; handle decides after the commit. A null column or a string that is not a
// plain name is ignored.
void DevEndpoints::dropPicture(const Value& column) {
    if (column.isString() && DevPictures::isPlainName(column.asString()))
        picturesDropped_.push_back(column.asString());
}
