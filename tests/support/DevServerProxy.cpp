/*
 * Stands between the app's client and an in-process devserver, so that a test can see, replace or
 * delay traffic. Each request is parsed into a SentRequest, recorded, possibly held, then answered
 * from a queued reply, by the responder, or by the devserver, in that order of preference. The
 * test's thread and the proxy's threads meet in one Control object, guarded by its mutex and woken
 * through its condition variable. Signing in and loading a user's page go through the app's own
 * client while the virtual clock runs until a callback has reported.
 */
#include "tests/support/DevServerProxy.h"

#include <httplib.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "app/AccountManager.h"
#include "app/AppSettings.h"
#include "app/Book.h"
#include "app/QVHttpJsonOperationManager.h"
#include "app/ServerAPI.h"
#include "app/User.h"
#include "platform/foundation/NSJSONSerialization.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/Value.h"
#include "platform/foundation/VirtualClock.h"
#include "platform/urlloading/NSHTTPCookieStorage.h"
#include "tools/devserver/DevSeed.h"
#include "tools/devserver/DevServer.h"

namespace {

// Plus signs become spaces before the percent escapes are decoded, so an escaped plus survives:
// "a+b%2Bc" gives "a b+c". Text whose escapes cannot be decoded comes back with only the plus
// signs replaced.
std::string proxyFormDecode(std::string_view text) {
    const std::string spaced = NSString::stringByReplacingOccurrencesOfString(text, "+", " ");
    return NSString::stringByRemovingPercentEncoding(spaced).value_or(spaced);
}

void proxyReadPairs(std::string_view text, std::map<std::string, std::string>& into) {
    for (const std::string& pair : NSString::componentsSeparatedByString(text, "&")) {
        if (pair.empty()) continue;
        // Only the first equals sign splits, so "a=b=c" gives a the value "b=c". A pair without
        // one is kept with an empty value, and a repeated name keeps its last value.
        const size_t equals = pair.find('=');
        into[proxyFormDecode(pair.substr(0, equals))] =
            equals == std::string::npos ? "" : proxyFormDecode(pair.substr(equals + 1));
    }
}

// The value of a header line's parameter (name="x") in head, or empty.
std::string proxyHeadParameter(const std::string& head, const std::string& name) {
    const std::string key = name + "=\"";
    const size_t at = head.find(key);
    if (at == std::string::npos) return {};
    const size_t from = at + key.size();
    return head.substr(from, head.find('"', from) - from);
}

// Field names compare without regard to case and the first match wins. Lines without a colon are
// passed over, and a field that is absent gives an empty string.
std::string proxyHeadField(const std::string& head, const std::string& name) {
    for (const std::string& line : NSString::componentsSeparatedByString(head, "\r\n")) {
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        if (NSString::lowercaseString(line.substr(0, colon)) != NSString::lowercaseString(name))
            continue;
        return NSString::stringByTrimmingWhitespaceAndNewlines(line.substr(colon + 1));
    }
    return {};
}

void proxyReadMultipart(const std::string& contentType, const std::string& body,
                        SentRequest& into) {
    // Everything after "boundary=" is taken as the boundary, so it must be the last parameter and
    // unquoted. Without one, no fields or files are read.
    const size_t at = contentType.find("boundary=");
    if (at == std::string::npos) return;
    const std::string boundary = "--" + contentType.substr(at + 9);
    size_t start = body.find(boundary);
    while (start != std::string::npos) {
        start += boundary.size();
        // Two dashes straight after a boundary mark the end of the body. A part with no boundary
        // after it also ends the reading and is not stored.
        if (body.compare(start, 2, "--") == 0) break;
        const size_t next = body.find(boundary, start);
        if (next == std::string::npos) break;
        // The 2 skips the line break after the boundary and the 4 also takes off the one before
        // the next boundary. With "\r\nA: 1\r\n\r\nxy\r\n" between them, 14 bytes, the part is the
        // 10 bytes "A: 1\r\n\r\nxy".
        const std::string part = body.substr(start + 2, next - start - 4);  // "\r\n" around
        const size_t headEnd = part.find("\r\n\r\n");
        const std::string head = part.substr(0, headEnd);
        const std::string name = proxyHeadParameter(head, "name");
        const std::string content = part.substr(headEnd + 4);
        if (head.find("filename=") != std::string::npos)
            into.files[name] = {proxyHeadParameter(head, "filename"),
                                proxyHeadField(head, "Content-Type"), content};
        else
            into.fields[name] = content;
        start = next;
    }
}

// Hands a request on to the devserver as it came, and its reply back.
std::string forwardToDevServer(int port, const SentRequest& seen,
                               const RawHTTPServer::Request& request) {
    httplib::Client client("127.0.0.1", port);
    // Sign-ins digest passwords slowly in sanitizer builds on a busy machine.
    client.set_read_timeout(60);
    httplib::Headers headers;
    // Of the request's headers, only the cookie and the content type reach the devserver.
    if (std::string cookie = request.header("Cookie"); !cookie.empty())
        headers.emplace("Cookie", cookie);
    const std::string target = seen.path + (seen.query.empty() ? "" : "?" + seen.query);
    // Any method other than GET is forwarded as a POST.
    httplib::Result result =
        seen.method == "GET" ? client.Get(target, headers)
                             : client.Post(target, headers, request.body, seen.contentType.c_str());
    if (!result) return DevServerProxy::httpReply(502, "text/plain", "no devserver");
    std::string cookies;
    // A reply may set several cookies, so each value gets a header line of its own instead of
    // being joined into one.
    for (size_t i = 0; i < result->get_header_value_count("Set-Cookie"); ++i)
        cookies += "Set-Cookie: " + result->get_header_value("Set-Cookie", i) + "\r\n";
    return DevServerProxy::httpReply(result->status, result->get_header_value("Content-Type"),
                                     result->body, cookies);
}

}  // namespace

// What the test asked of the proxy; read on the proxy's thread.
struct DevServerProxy::Control {
    // Guards every other field here except the condition variable, which waits on it.
    std::mutex mutex;
    std::condition_variable released;
    std::map<std::string, std::deque<Reply>> answers;  // by endpoint
    Responder responder;
    bool holding = false;
    // The requests whose replies are kept back while others are answered (holdRepliesTo).
    std::function<bool(const SentRequest&)> heldOnes;
    std::vector<SentRequest> seen;  // every request, as it arrived
};

// An object that cannot be serialized gives an empty body, with the status kept.
DevServerProxy::Reply DevServerProxy::Reply::json(const Value& object, int status) {
    const std::optional<Data> data = NSJSONSerialization::dataWithJSONObject(object);
    Reply reply;
    reply.status = status;
    reply.body = data ? std::string(reinterpret_cast<const char*>(data->bytes()), data->length())
                      : std::string();
    return reply;
}

SentRequest DevServerProxy::read(const RawHTTPServer::Request& request) {
    SentRequest sent;
    const std::string line = request.head.substr(0, request.head.find("\r\n"));
    const size_t space = line.find(' ');
    sent.method = line.substr(0, space);
    // The target lies between the first and the last space. In "GET /vesk/a?b=1 HTTP/1.1" these
    // are at 3 and 15, so 11 characters from 4 on give "/vesk/a?b=1". A path outside "/vesk/"
    // serves whole as its endpoint.
    const std::string target = line.substr(space + 1, line.rfind(' ') - space - 1);
    const size_t question = target.find('?');
    sent.path = target.substr(0, question);
    sent.endpoint = sent.path.starts_with("/vesk/") ? sent.path.substr(6) : sent.path;
    if (question != std::string::npos) {
        sent.query = target.substr(question + 1);
        proxyReadPairs(sent.query, sent.fields);
    }
    sent.contentType = request.header("Content-Type");
    sent.body = request.body;
    // Body fields go into the same map as those of the query, so a body field replaces a query
    // field of the same name.
    if (sent.isMultipart())
        proxyReadMultipart(sent.contentType, request.body, sent);
    else if (sent.isForm())
        proxyReadPairs(request.body, sent.fields);
    return sent;
}

std::string DevServerProxy::httpReply(int status, const std::string& type, const std::string& body,
                                      const std::string& moreHeaders) {
    // The length is counted from the body, and moreHeaders must end each of its lines with a line
    // break, since the next header follows directly.
    return "HTTP/1.1 " + std::to_string(status) + " Reply\r\nContent-Type: " + type +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + moreHeaders +
           "Connection: close\r\n\r\n" + body;
}

DevServerProxy::DevServerProxy(VirtualClock& clock)
    : clock_(clock), control_(std::make_shared<Control>()) {
    DevServer::Options options;
    options.databasePath = ":memory:";
    options.pictureFolder = pictures_.path();
    options.session.passwordIterations = 1;  // sign-ins stay quick under the sanitizers
    options.closeAfterEachReply = true;      // stopping waits for no kept connection
    devServer_ = std::make_unique<DevServer>(options);
    const int port = devServer_->start(0, &startError_);
    started_ = port != 0;
    // The closure takes the port and a share of Control rather than this, so what it uses does not
    // depend on the proxy object's other members.
    proxy_.setResponder([port, control = control_](const RawHTTPServer::Request& r) {
        const SentRequest seen = read(r);
        std::optional<Reply> answer;
        Responder responder;
        {
            std::unique_lock<std::mutex> lock(control->mutex);
            // Recorded before the wait, so waitForSent can see a request whose reply is still
            // being held.
            control->seen.push_back(seen);
            // The wait gives up the mutex, which lets the test queue answers or release the hold
            // meanwhile. The answer is chosen only afterwards, so one queued during the hold still
            // counts.
            control->released.wait(lock, [&] {
                return !control->holding && !(control->heldOnes && control->heldOnes(seen));
            });
            if (auto it = control->answers.find(seen.endpoint);
                it != control->answers.end() && !it->second.empty()) {
                answer = std::move(it->second.front());
                it->second.pop_front();
            }
            // Copied out so that it runs without the lock; a responder may then call answerNext or
            // sent without deadlock.
            responder = control->responder;
        }
        if (!answer && responder) answer = responder(seen);
        if (answer) return httpReply(answer->status, answer->contentType, answer->body);
        return forwardToDevServer(port, seen, r);
    });
    previousServer_ = AppSettings::setString(AppSettings::kServerBaseURL, baseURL());
}

DevServerProxy::~DevServerProxy() {
    // Both kinds of hold must end here, or a proxy thread waiting on one would never wake to
    // finish its request.
    holdReplies(false);
    releaseHeldReplies();
    signOut();
    AppSettings::setString(AppSettings::kServerBaseURL, previousServer_);
    devServer_->stop();
}

std::string DevServerProxy::devServerURL() const { return devServer_->baseURL(); }

std::vector<SentRequest> DevServerProxy::sent() const {
    std::lock_guard<std::mutex> lock(control_->mutex);
    // Recorded requests are never erased; clearing only moves the mark. With 5 recorded and the
    // mark at 3, the last 2 are returned, as copies.
    return {control_->seen.begin() + long(std::min(skipped_, control_->seen.size())),
            control_->seen.end()};
}

std::vector<SentRequest> DevServerProxy::sentTo(const std::string& endpoint) const {
    std::vector<SentRequest> all = sent();
    std::erase_if(all, [&](const SentRequest& r) { return r.endpoint != endpoint; });
    return all;
}

void DevServerProxy::clearSent() {
    std::lock_guard<std::mutex> lock(control_->mutex);
    skipped_ = control_->seen.size();
}

bool DevServerProxy::waitForSent(size_t count) {
    return clock_.runUntil([&] { return sent().size() >= count; });
}

void DevServerProxy::answerNext(const std::string& endpoint, Reply reply) {
    std::lock_guard<std::mutex> lock(control_->mutex);
    control_->answers[endpoint].push_back(std::move(reply));
}

void DevServerProxy::refuseNext(const std::string& endpoint, const std::string& message) {
    answerNext(endpoint, Reply::json(Value::dictionary({{"errormsg", message}}), 400));
}

void DevServerProxy::setResponder(Responder responder) {
    std::lock_guard<std::mutex> lock(control_->mutex);
    control_->responder = std::move(responder);
}

void DevServerProxy::holdReplies(bool hold) {
    {
        std::lock_guard<std::mutex> lock(control_->mutex);
        control_->holding = hold;
    }
    control_->released.notify_all();
}

void DevServerProxy::holdRepliesTo(std::function<bool(const SentRequest&)> match) {
    // Comes before the match is set: with a single answering thread, the first held request would
    // block those that should overtake it.
    proxy_.setConcurrent(true);
    {
        std::lock_guard<std::mutex> lock(control_->mutex);
        control_->heldOnes = std::move(match);
    }
    // A new match may no longer cover requests the previous one held, so the waiting threads must
    // test again.
    control_->released.notify_all();
}

// Does not lift holdReplies(true); the two holds are independent and a reply leaves only when
// neither applies.
void DevServerProxy::releaseHeldReplies() {
    {
        std::lock_guard<std::mutex> lock(control_->mutex);
        control_->heldOnes = nullptr;
    }
    control_->released.notify_all();
}

void DevServerProxy::signOut() {
    auto& storage = NSHTTPCookieStorage::sharedHTTPCookieStorage();
    // Empties the whole shared storage, so cookies of other hosts go as well.
    for (const auto& cookie : storage.cookies()) storage.deleteCookie(cookie);
}

std::shared_ptr<User> DevServerProxy::signInAs(const std::string& who) {
    const std::string mail = who + "@vesk.test";
    const auto& accounts = DevSeed::mailAccounts();
    auto account = std::find_if(accounts.begin(), accounts.end(),
                                [&](const DevSeed::MailAccount& a) { return a.mail == mail; });
    if (account == accounts.end()) return nullptr;
    auto user = std::make_shared<User>();
    user->acType = User::kAccountOwn;
    user->mail = mail;
    // Shared with the blocks: a reply that comes after the wait gave up finds it alive.
    auto outcome = std::make_shared<std::pair<std::optional<Value>, bool>>();
    ServerAPI::vesklogin(
        *user, mail, account->password, [outcome](const Value& r) { outcome->first = r; },
        [outcome](const ServerAPI::Failure&) { outcome->second = true; });
    // Ends on either callback, but only a stored reply counts as success; a failure or a wait that
    // gave up returns null before AccountManager is touched.
    if (!clock_.runUntil([&] { return outcome->first || outcome->second; }) || !outcome->first)
        return nullptr;
    const Value* object = outcome->first->find("user");
    if (!object) return nullptr;
    user->initWithDictionary(*object);
    auto accountManager = AccountManager::sharedAccountManager();
    accountManager->setMySelf(user);
    accountManager->saveCookies();
    // Needs the uid just filled in and the session cookies from the sign-in. If the page fails to
    // load, the book list is empty and the sign-in still succeeds.
    auto [me, books] = userPage(user->uid);
    accountManager->setMyBooks(books);
    // Moves the mark past the sign-in and page requests, and past anything the test had sent
    // before them.
    clearSent();
    return user;
}

std::pair<std::shared_ptr<User>, std::vector<std::shared_ptr<Book>>> DevServerProxy::userPage(
    const std::string& uid) {
    auto outcome = std::make_shared<std::pair<std::optional<Value>, bool>>();
    QVHttpJsonOperationManager::sharedManager()->httpGetJsonFromUrlByGET(
        "getuserinfoandbooklist", Value::dictionary({{"uid", uid}}),
        [outcome](const auto&, const HNResponseObject& r) {
            // A reply without a value is stored as an empty Value, so that the wait below still
            // ends.
            outcome->first = r.value() ? *r.value() : Value();
        },
        [outcome](const auto&, const NSError&) { outcome->second = true; });
    clock_.runUntil([&] { return outcome->first || outcome->second; });
    const std::optional<Value>& reply = outcome->first;
    auto user = std::make_shared<User>();
    std::vector<std::shared_ptr<Book>> books;
    // Failure and a wait that gave up look alike to the caller: a blank user, never null, and no
    // books.
    if (!reply) return {user, books};
    if (const Value* u = reply->find("user")) user->initWithDictionary(*u);
    if (const Value* list = reply->find("booklist"); list && list->isArray()) {
        for (size_t i = 0; i < list->size(); ++i) {
            auto book = std::make_shared<Book>();
            book->fillDataWithDictionary((*list)[i]);
            books.push_back(book);
        }
    }
    return {user, books};
}
