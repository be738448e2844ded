// The endpoints of users and who follows whom: a user's page (the user and their
// books), their followers and the writers they follow, following, searching users by
// name, and changing one's own name and avatar. Part of DevEndpoints.
#include <optional>
#include <string>
#include <vector>

#include "tools/devserver/DevEndpoints.h"
#include "tools/devserver/DevStore.h"
#include "tools/devserver/DevWire.h"
#include "tools/devserver/detail/DevChecks.h"

// Rows need a uid; since is optional. The follow lists supply it and get a followdatetime, while
// search does not.
Value DevEndpoints::userList(const std::vector<Value>& rows, const DevViewer& viewer) {
    Value list = Value::emptyArray();
    for (const Value& row : rows) {
        Value user = wire_.user(row["uid"].integerValue(), viewer);
        if (const Value* since = row.find("since"))
            user.set("followdatetime", DevWire::formatDate(since->integerValue()));
        list.push_back(std::move(user));
    }
    return list;
}

DevReply DevEndpoints::getuserinfoandbooklist(const DevRequest& r) {
    auto uid = DevChecks::requiredInteger(r, "uid");
    if (!uid) return uid.refusal();
    Value user = wire_.user(*uid, r.viewer);
    // An unknown uid shows only as a null user, so this check must come before the reply is built.
    if (user.isNull()) return DevChecks::noSuchUser();
    return ok(
        Value::dictionary({{"user", std::move(user)}, {"booklist", bookList(*uid, r.viewer)}}));
}

// Pages from the newest follow backwards. Without a datetime ?2 is NULL and the first page comes;
// for follows made at 100, 200 and 300, a cursor of 200 returns just the one at 100. The uid
// settles the order within one second.
DevReply DevEndpoints::getfollowers(const DevRequest& r) {
    auto uid = DevChecks::requiredInteger(r, "uid");
    if (!uid) return uid.refusal();
    auto before = DevChecks::dateCursor(r, "datetime");
    if (!before) return before.refusal();
    std::vector<Value> rows = store_.rows(
        "SELECT uid, created AS since FROM follows WHERE fid = ?1 AND (?2 IS NULL OR created < ?2)"
        " ORDER BY created DESC, uid DESC LIMIT ?3",
        {*uid, *before, kListPage});
    return ok(Value::dictionary({{"userlist", userList(rows, r.viewer)}}));
}

// The mirror of getfollowers: the given user is now the one who follows. fid is renamed to uid
// because userList reads that key, while uid in the WHERE still means the table's column.
DevReply DevEndpoints::getwriters(const DevRequest& r) {
    auto uid = DevChecks::requiredInteger(r, "uid");
    if (!uid) return uid.refusal();
    auto before = DevChecks::dateCursor(r, "datetime");
    if (!before) return before.refusal();
    std::vector<Value> rows = store_.rows(
        "SELECT fid AS uid, created AS since FROM follows WHERE uid = ?1"
        " AND (?2 IS NULL OR created < ?2) ORDER BY created DESC, fid DESC LIMIT ?3",
        {*uid, *before, kListPage});
    return ok(Value::dictionary({{"userlist", userList(rows, r.viewer)}}));
}

DevReply DevEndpoints::follow(const DevRequest& r) {
    auto fid = DevChecks::requiredInteger(r, "fid");
    if (!fid) return fid.refusal();
    // Checked before the insert, whose foreign key would otherwise fail and mark the store failed.
    // Cancelling also needs an existing user.
    if (!store_.row("SELECT 1 FROM users WHERE uid = ?1", {*fid})) return DevChecks::noSuchUser();
    const int64_t me = r.viewer.uid;
    // Cancelling a follow that does not exist deletes nothing and still answers ok.
    if (DevChecks::integer(r, "cancel").value_or(0) == 1) {
        store_.run("DELETE FROM follows WHERE uid = ?1 AND fid = ?2", {me, *fid});
        return ok();
    }
    if (*fid == me) return refuse("不能关注自己");
    // A repeated follow stops here: a second row would break the primary key (uid, fid), and the
    // writer would be notified again. The first follow's time stays.
    if (store_.row("SELECT 1 FROM follows WHERE uid = ?1 AND fid = ?2", {me, *fid})) return ok();
    store_.run("INSERT INTO follows(uid, fid, created) VALUES(?1, ?2, ?3)", {me, *fid, now()});
    notify(*fid, kNoticeFollow, me, Value(), Value(), Value());
    return ok();
}

DevReply DevEndpoints::search(const DevRequest& r) {
    const std::string text = DevChecks::trimmed(r, "u");
    // An empty text would become the pattern %%, which matches any name.
    if (text.empty()) return ok(Value::dictionary({{"userlist", Value::emptyArray()}}));
    std::string pattern = "%";
    for (char c : text) {
        // LIKE's wildcards and the escape character itself are taken literally: a_b becomes
        // %a\_b%. Going byte by byte is fine for UTF-8, whose multi-byte characters contain no
        // ASCII bytes.
        if (c == '%' || c == '_' || c == '\\') pattern += '\\';
        pattern += c;
    }
    pattern += '%';
    std::vector<Value> rows = store_.rows(
        "SELECT uid FROM users WHERE username LIKE ?1 ESCAPE '\\' ORDER BY uid LIMIT ?2",
        {pattern, kListPage});
    return ok(Value::dictionary({{"userlist", userList(rows, r.viewer)}}));
}

DevReply DevEndpoints::updateuserinfo(const DevRequest& r) {
    const int64_t me = r.viewer.uid;
    // A request without username leaves the name alone; one that sends it blank still goes through
    // the name check.
    if (DevChecks::param(r, "username")) {
        const std::string name = DevChecks::trimmed(r, "username");
        if (std::string problem = DevChecks::userNameProblem(name, DevChecks::kMaxUserName);
            !problem.empty())
            return refuse(problem);
        store_.run("UPDATE users SET username = ?1 WHERE uid = ?2", {name, me});
    }
    // Read before the update, since afterwards the row no longer names the old files that have to
    // be dropped.
    std::optional<Value> old =
        store_.row("SELECT small_avatar, large_avatar FROM users WHERE uid = ?1", {me});
    // A new picture wins over sin=1, which clears the avatar. The large one is stored first
    // because the small copy is made from it.
    if (r.picture) {
        std::optional<std::string> large = storePicture(*r.picture);
        if (!large) return DevChecks::unreadablePicture();
        std::optional<std::string> small = storeSmallCopy(*large, DevChecks::kSmallAvatarSide);
        if (!small) return DevChecks::unreadablePicture();
        store_.run("UPDATE users SET small_avatar = ?1, large_avatar = ?2 WHERE uid = ?3",
                   {*small, *large, me});
    } else if (DevChecks::integer(r, "sin").value_or(0) == 1) {
        store_.run("UPDATE users SET small_avatar = NULL, large_avatar = NULL WHERE uid = ?1",
                   {me});
    } else {
        old.reset();  // the avatar stays
    }
    // Still set only if the avatar was replaced or cleared. The old pictures go after the row has
    // stopped naming them, so a refusal above leaves them in place.
    if (old) {
        dropPicture((*old)["small_avatar"]);
        dropPicture((*old)["large_avatar"]);
    }
    // The reply names the avatar as it now is; without one the client clears its own.
    Value user = wire_.user(me, r.viewer);
    // A key is added only when the user has that avatar, so after clearing the reply is an empty
    // dictionary.
    Value reply = Value::emptyDictionary();
    if (const Value* small = user.find("smallavatar")) reply.set("smallavatar", *small);
    if (const Value* large = user.find("largeavatar")) reply.set("largeavatar", *large);
    return ok(std::move(reply));
}
