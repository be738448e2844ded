// The endpoints of sessions and logins: own-account logins and registration, logins
// through an outside platform (registering the user on the first one), and the two
// session checks that renew a session. Part of DevEndpoints.
#include <cstdio>
#include <ctime>
#include <string>

#include "platform/foundation/NSString.h"
#include "tools/devserver/DevEndpoints.h"
#include "tools/devserver/DevOutsideLogin.h"
#include "tools/devserver/DevSecrets.h"
#include "tools/devserver/DevStore.h"
#include "tools/devserver/detail/DevChecks.h"

namespace {

// "yyyy-MM-dd HH:mm:ss" of a moment in UTC.
std::string utcText(int64_t secondsSince1970) {
    const time_t t = static_cast<time_t>(secondsSince1970);
    struct tm parts {};
    gmtime_r(&t, &parts);
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", parts.tm_year + 1900,
                  parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
    return text;
}

bool isMail(std::string_view mail) {
    const size_t at = mail.find('@');
    if (at == 0 || at == std::string_view::npos || mail.find('@', at + 1) != mail.npos ||
        mail.size() > 100)
        return false;
    std::string_view domain = mail.substr(at + 1);
    const size_t dot = domain.rfind('.');
    if (dot == 0 || dot == std::string_view::npos) return false;
    std::string_view last = domain.substr(dot + 1);
    if (last.size() < 2 || last.size() > 6) return false;
    for (char c : last)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
    for (char c : mail)
        if (static_cast<unsigned char>(c) <= ' ') return false;
    return true;
}

bool isOutsideAddress(std::string_view url) {
    return url.size() <= DevChecks::kMaxShortText &&
           (url.starts_with("http://") || url.starts_with("https://"));
}

}  // namespace

DevReply DevEndpoints::signedIn(int64_t uid, const DevRequest& r) {
    std::string token = DevSecrets::newToken();
    store_.run("DELETE FROM sessions WHERE expires <= ?1", {now()});
    store_.run("INSERT INTO sessions(token_digest, uid, expires) VALUES(?1, ?2, ?3)",
               {DevSecrets::tokenDigest(token), uid, now() + settings_.sessionLifetime});
    DevViewer viewer = r.viewer;
    viewer.uid = uid;
    viewer.editor = store_.integer("SELECT editor FROM users WHERE uid = ?1", {uid}) == 1;
    DevReply reply = ok(Value::dictionary(
        {{"user", wire_.user(uid, viewer)}, {"booklist", bookList(uid, viewer)}}));
    reply.sessionToken = std::move(token);
    return reply;
}

DevReply DevEndpoints::renewed(const DevRequest& r) {
    store_.run("UPDATE sessions SET expires = ?1 WHERE token_digest = ?2",
               {now() + settings_.sessionLifetime, DevSecrets::tokenDigest(r.sessionToken)});
    DevReply reply = ok();
    reply.sessionToken = r.sessionToken;
    return reply;
}

DevReply DevEndpoints::checksession(const DevRequest& r) {
    const std::string* a = DevChecks::param(r, "a");
    const std::string* t = DevChecks::param(r, "t");
    if (!a || !t) return DevChecks::missingOrInvalid(r, a ? "t" : "a");
    std::optional<Value> me =
        store_.row("SELECT actype, platuid FROM users WHERE uid = ?1", {r.viewer.uid});
    if (!me) return DevChecks::sessionLost();
    const int64_t actype = (*me)["actype"].integerValue();
    const std::string type = std::to_string(actype);
    if ((actype == 2 || actype == 3) && *t == type &&
        DevSecrets::equalInConstantTime(
            *a, DevSecrets::md5Hex(type + (*me)["platuid"].asString() + type)))
        return renewed(r);
    // A user signed in through an outside account tied to it (an own e-mail account's).
    for (const Value& row : store_.rows(
             "SELECT actype, platuid FROM outside_accounts WHERE uid = ?1", {r.viewer.uid})) {
        const std::string linked = std::to_string(row["actype"].integerValue());
        if (*t == linked &&
            DevSecrets::equalInConstantTime(
                *a, DevSecrets::md5Hex(linked + row["platuid"].asString() + linked)))
            return renewed(r);
    }
    return DevChecks::sessionLost();
}

DevReply DevEndpoints::veskchecksession(const DevRequest& r) {
    const std::string* e = DevChecks::param(r, "e");
    const std::string* a = DevChecks::param(r, "a");
    if (!e || !a) return DevChecks::missingOrInvalid(r, e ? "a" : "e");
    std::optional<Value> me =
        store_.row("SELECT actype, mail FROM users WHERE uid = ?1", {r.viewer.uid});
    const std::string mail =
        NSString::lowercaseString(NSString::stringByTrimmingWhitespaceAndNewlines(*e));
    if (!me || (*me)["actype"].integerValue() != 1 || (*me)["mail"].asString() != mail)
        return DevChecks::sessionLost();
    // The digest names the phone's local time to the second, in the phone's own time
    // zone, which the server does not know: try every UTC offset from -12:00 to +14:00
    // in quarter hours, each for every second of the window around the server's clock.
    // (The digest is of a public salt and the time: comparing it leaks nothing.)
    // Some 63,000 candidates: the text of each is made by changing only its seconds
    // within a minute, and digested with one reused context.
    DevSecrets::MD5Search search(*a);
    const int64_t current = now();
    for (int64_t offset = -12 * 3600; offset <= 14 * 3600; offset += 15 * 60) {
        const int64_t first = current + offset - settings_.checkWindow;
        const int64_t last = current + offset + settings_.checkWindow;
        std::string text;
        for (int64_t t = first; t <= last; ++t) {
            const int64_t second = ((t % 60) + 60) % 60;
            if (text.empty() || second == 0) text = utcText(t) + settings_.toolkitSalt;
            text[17] = static_cast<char>('0' + second / 10);  // "yyyy-MM-dd HH:mm:SS"
            text[18] = static_cast<char>('0' + second % 10);
            if (search.matches(text)) return renewed(r);
        }
    }
    return DevChecks::sessionLost();
}

DevReply DevEndpoints::vesklogin(const DevRequest& r) {
    const std::string mail = NSString::lowercaseString(DevChecks::trimmed(r, "ac"));
    const std::string* password = DevChecks::param(r, "p");
    if (mail.empty() || !password) return DevChecks::missingOrInvalid(r, mail.empty() ? "ac" : "p");
    std::optional<Value> row =
        store_.row("SELECT uid, password FROM users WHERE actype = 1 AND mail = ?1", {mail});
    const std::string stored = row ? (*row)["password"].asString() : decoyDigest_;
    // Checked beforehand, outside the store's lock, when the digest is still the same.
    const bool matches = r.prepared.checkedDigest == stored
                             ? r.prepared.passwordMatches
                             : DevSecrets::passwordMatches(*password, stored);
    if (!row || !matches) return refuse("邮箱或密码错误");
    return signedIn((*row)["uid"].integerValue(), r);
}

DevReply DevEndpoints::veskregister(const DevRequest& r) {
    const std::string mail = NSString::lowercaseString(DevChecks::trimmed(r, "ac"));
    const std::string* password = DevChecks::param(r, "p");
    const std::string name = DevChecks::trimmed(r, "username");
    if (!isMail(mail)) return refuse("邮箱格式不正确");
    if (!password || NSString::length(*password) < 6) return refuse("密码太短");
    if (NSString::length(*password) > 128) return refuse("密码太长");
    if (std::string problem = DevChecks::userNameProblem(name, DevChecks::kMaxUserName);
        !problem.empty())
        return refuse(problem);
    if (store_.row("SELECT uid FROM users WHERE mail = ?1", {mail}))
        return refuse("该邮箱已被注册");
    const int64_t uid =
        createUser(1, mail,
                   !r.prepared.passwordDigest.empty()
                       ? r.prepared.passwordDigest
                       : DevSecrets::passwordDigest(*password, settings_.passwordIterations),
                   Value(), name, "F", Value(), Value());
    return signedIn(uid, r);
}

DevReply DevEndpoints::loginfromotherplatform(const DevRequest& r) {
    const std::string* actypeText = DevChecks::param(r, "actype");
    const std::string* platuid = DevChecks::param(r, "platuid");
    const std::string* ac = DevChecks::param(r, "ac");
    const std::string* token = DevChecks::param(r, "accesstoken");
    if (!actypeText || !platuid || !ac || !token)
        return DevChecks::missingOrInvalid(r, !actypeText ? "actype"
                                              : !platuid  ? "platuid"
                                              : !ac       ? "ac"
                                                          : "accesstoken");
    // The hash proves nothing by itself (anyone can compute it); the outside
    // platform's access token is what stands for the outside login: a configured one,
    // or one the outside services here gave out for the identity.
    const int64_t actype = DevChecks::integer(r, "actype").value_or(0);
    const bool known = (*actypeText == "2" || *actypeText == "3") && !platuid->empty() &&
                       platuid->size() <= DevChecks::kMaxShortText && !token->empty() &&
                       DevSecrets::equalInConstantTime(
                           *ac, DevSecrets::md5Hex(*actypeText + *platuid + *actypeText)) &&
                       (store_.row("SELECT 1 FROM platform_tokens"
                                   " WHERE actype = ?1 AND platuid = ?2 AND token_digest = ?3",
                                   {actype, *platuid, DevSecrets::tokenDigest(*token)}) ||
                        DevOutsideLogin::acceptsToken(store_, actype, *platuid, *token, now()));
    if (!known) return refuse("第三方登录验证失败");
    // The identity's own user, or the user an outside account of an own e-mail
    // account signs in.
    if (std::optional<Value> row =
            store_.row("SELECT uid FROM users WHERE actype = ?1 AND platuid = ?2"
                       " UNION ALL SELECT uid FROM outside_accounts"
                       " WHERE actype = ?1 AND platuid = ?2 AND uid IS NOT NULL",
                       {actype, *platuid}))
        return signedIn((*row)["uid"].integerValue(), r);

    const std::string name = DevChecks::trimmed(r, "username");
    if (std::string problem = DevChecks::userNameProblem(name, DevChecks::kMaxOutsideUserName);
        !problem.empty())
        return refuse(problem);
    const std::string gender =
        NSString::uppercaseString(DevChecks::trimmed(r, "gender")) == "M" ? "M" : "F";
    auto avatar = [&](std::string_view key) {
        const std::string* url = DevChecks::param(r, key);
        return url && isOutsideAddress(*url) ? Value(*url) : Value();
    };
    return signedIn(createUser(actype, Value(), Value(), *platuid, name, gender,
                               avatar("smallavatar"), avatar("largeavatar")),
                    r);
}

int64_t DevEndpoints::createUser(int64_t actype, const Value& mail, const Value& password,
                                 const Value& platuid, const std::string& username,
                                 const std::string& gender, const Value& smallAvatar,
                                 const Value& largeAvatar) {
    store_.run(
        "INSERT INTO users(actype, mail, password, platuid, username, gender, small_avatar,"
        " large_avatar, created) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
        {actype, mail, password, platuid, username, gender, smallAvatar, largeAvatar, now()});
    const int64_t uid = store_.lastInsertId();
    // Every card needs a book: a new account starts with one.
    store_.run("INSERT INTO books(uid, name, created) VALUES(?1, ?2, ?3)",
               {uid, "我的文集", now()});
    return uid;
}
