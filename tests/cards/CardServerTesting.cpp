#include "tests/cards/CardServerTesting.h"

#include <httplib.h>

#include <condition_variable>
#include <mutex>

#include "app/AccountManager.h"
#include "app/AppSettings.h"
#include "app/Book.h"
#include "app/QVHttpJsonOperationManager.h"
#include "app/ServerAPI.h"
#include "app/User.h"
#include "platform/foundation/NSString.h"
#include "platform/urlloading/NSHTTPCookieStorage.h"
#include "tools/devserver/DevServer.h"

namespace {

using cards_test::SentRequest;

std::string formDecode(std::string_view text) {
    const std::string spaced = NSString::stringByReplacingOccurrencesOfString(text, "+", " ");
    return NSString::stringByRemovingPercentEncoding(spaced).value_or(spaced);
}

void readPairs(std::string_view text, std::map<std::string, std::string>& into) {
    for (const std::string& pair : NSString::componentsSeparatedByString(text, "&")) {
        if (pair.empty()) continue;
        const size_t equals = pair.find('=');
        into[formDecode(pair.substr(0, equals))] =
            equals == std::string::npos ? "" : formDecode(pair.substr(equals + 1));
    }
}

// The value of a header line's parameter (name="x") in head, or empty.
std::string headParameter(const std::string& head, const std::string& name) {
    const std::string key = name + "=\"";
    const size_t at = head.find(key);
    if (at == std::string::npos) return {};
    const size_t from = at + key.size();
    return head.substr(from, head.find('"', from) - from);
}

std::string headField(const std::string& head, const std::string& name) {
    for (const std::string& line : NSString::componentsSeparatedByString(head, "\r\n")) {
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        if (NSString::lowercaseString(line.substr(0, colon)) != NSString::lowercaseString(name))
            continue;
        return NSString::stringByTrimmingWhitespaceAndNewlines(line.substr(colon + 1));
    }
    return {};
}

void readMultipart(const std::string& contentType, const std::string& body, SentRequest& into) {
    const size_t at = contentType.find("boundary=");
    if (at == std::string::npos) return;
    const std::string boundary = "--" + contentType.substr(at + 9);
    size_t start = body.find(boundary);
    while (start != std::string::npos) {
        start += boundary.size();
        if (body.compare(start, 2, "--") == 0) break;
        const size_t next = body.find(boundary, start);
        if (next == std::string::npos) break;
        const std::string part = body.substr(start + 2, next - start - 4);  // "\r\n" around
        const size_t headEnd = part.find("\r\n\r\n");
        const std::string head = part.substr(0, headEnd);
        const std::string name = headParameter(head, "name");
        const std::string content = part.substr(headEnd + 4);
        if (head.find("filename=") != std::string::npos)
            into.files[name] = {headParameter(head, "filename"), headField(head, "Content-Type"),
                                content};
        else
            into.fields[name] = content;
        start = next;
    }
}

SentRequest sentOf(const RawHTTPServer::Request& request) {
    SentRequest sent;
    const std::string line = request.head.substr(0, request.head.find("\r\n"));
    const size_t space = line.find(' ');
    sent.method = line.substr(0, space);
    const std::string target = line.substr(space + 1, line.rfind(' ') - space - 1);
    const size_t question = target.find('?');
    const std::string path = target.substr(0, question);
    sent.endpoint = path.starts_with("/vesk/") ? path.substr(6) : path;
    if (question != std::string::npos) readPairs(target.substr(question + 1), sent.fields);
    sent.contentType = request.header("Content-Type");
    if (sent.isMultipart())
        readMultipart(sent.contentType, request.body, sent);
    else if (sent.contentType.starts_with("application/x-www-form-urlencoded"))
        readPairs(request.body, sent.fields);
    return sent;
}

std::string proxyReply(int status, const std::string& type, const std::string& body,
                       const std::string& moreHeaders = {}) {
    return "HTTP/1.1 " + std::to_string(status) + " Reply\r\nContent-Type: " + type +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + moreHeaders +
           "Connection: close\r\n\r\n" + body;
}

// Hands a request on to the devserver as it came, and its reply back.
std::string forwardToDevServer(int port, const RawHTTPServer::Request& request) {
    const SentRequest seen = sentOf(request);
    const std::string line = request.head.substr(0, request.head.find("\r\n"));
    const size_t space = line.find(' ');
    const std::string target = line.substr(space + 1, line.rfind(' ') - space - 1);
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(60);
    httplib::Headers headers;
    if (std::string cookie = request.header("Cookie"); !cookie.empty())
        headers.emplace("Cookie", cookie);
    httplib::Result result =
        seen.method == "GET" ? client.Get(target, headers)
                             : client.Post(target, headers, request.body, seen.contentType.c_str());
    if (!result) return proxyReply(502, "text/plain", "no devserver");
    std::string cookies;
    for (size_t i = 0; i < result->get_header_value_count("Set-Cookie"); ++i)
        cookies += "Set-Cookie: " + result->get_header_value("Set-Cookie", i) + "\r\n";
    return proxyReply(result->status, result->get_header_value("Content-Type"), result->body,
                      cookies);
}

}  // namespace

// What the test asked of the proxy; read on the proxy's thread.
struct CardServerTest::ProxyControl {
    std::mutex mutex;
    std::condition_variable released;
    std::map<std::string, std::string> refusals;  // by endpoint
    bool holding = false;
    std::vector<SentRequest> seen;  // every request, as it arrived
};

void CardServerTest::SetUp() {
    CardViewTest::SetUp();
    DevServer::Options options;
    options.pictureFolder = pictures_.path();
    options.session.passwordIterations = 1;  // sign-ins stay quick under the sanitizers
    devServer_ = std::make_unique<DevServer>(options);
    std::string error;
    ASSERT_NE(devServer_->start(0, &error), 0) << error;
    control_ = std::make_shared<ProxyControl>();
    proxy_.setResponder([port = devServer_->port(),
                         control = control_](const RawHTTPServer::Request& r) {
        const SentRequest seen = sentOf(r);
        {
            std::unique_lock<std::mutex> lock(control->mutex);
            control->seen.push_back(seen);
            control->released.wait(lock, [&] { return !control->holding; });
            if (auto it = control->refusals.find(seen.endpoint); it != control->refusals.end()) {
                const std::string body = "{\"errormsg\":\"" + it->second + "\"}";
                control->refusals.erase(it);
                return proxyReply(400, "application/json", body);
            }
        }
        return forwardToDevServer(port, r);
    });
    previousServer_ = AppSettings::setString(AppSettings::kServerBaseURL, proxy_.url("/vesk/"));
}

void CardServerTest::TearDown() {
    holdReplies(false);
    auto& storage = NSHTTPCookieStorage::sharedHTTPCookieStorage();
    for (const auto& cookie : storage.cookies()) storage.deleteCookie(cookie);
    AppSettings::setString(AppSettings::kServerBaseURL, previousServer_);
    CardViewTest::TearDown();
    devServer_->stop();
}

void CardServerTest::refuseNext(const std::string& endpoint, const std::string& message) {
    std::lock_guard<std::mutex> lock(control_->mutex);
    control_->refusals[endpoint] = message;
}

void CardServerTest::holdReplies(bool hold) {
    {
        std::lock_guard<std::mutex> lock(control_->mutex);
        control_->holding = hold;
    }
    control_->released.notify_all();
}

void CardServerTest::signInAs(const std::string& who) {
    const std::string mail = who + "@vesk.test";
    const std::string password = who == "lin" ? "linjian-2015" : "kestrel-2015";
    auto user = std::make_shared<User>();
    user->acType = User::kAccountOwn;
    user->mail = mail;
    std::optional<Value> reply;
    bool failed = false;
    ServerAPI::vesklogin(
        *user, mail, password, [&](const Value& r) { reply = r; },
        [&](const ServerAPI::Failure&) { failed = true; });
    ASSERT_TRUE(waitFor([&] { return reply || failed; }));
    ASSERT_TRUE(reply) << "signed in as " << who;
    const Value* object = reply->find("user");
    ASSERT_TRUE(object);
    user->initWithDictionary(*object);
    auto account = AccountManager::sharedAccountManager();
    account->setMySelf(user);
    account->saveCookies();
    auto [me, books] = userPage(user->uid);
    account->setMyBooks(books);
    clearSent();
}

std::pair<std::shared_ptr<User>, std::vector<std::shared_ptr<Book>>> CardServerTest::userPage(
    const std::string& uid) {
    std::optional<Value> reply;
    bool failed = false;
    QVHttpJsonOperationManager::sharedManager()->httpGetJsonFromUrlByGET(
        "getuserinfoandbooklist", Value::dictionary({{"uid", uid}}),
        [&](const auto&, const HNResponseObject& r) { reply = r.value() ? *r.value() : Value(); },
        [&](const auto&, const NSError&) { failed = true; });
    EXPECT_TRUE(waitFor([&] { return reply || failed; }));
    auto user = std::make_shared<User>();
    std::vector<std::shared_ptr<Book>> books;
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

std::vector<cards_test::SentRequest> CardServerTest::sent() const {
    std::lock_guard<std::mutex> lock(control_->mutex);
    return {control_->seen.begin() + long(std::min(skipped_, control_->seen.size())),
            control_->seen.end()};
}

void CardServerTest::clearSent() {
    std::lock_guard<std::mutex> lock(control_->mutex);
    skipped_ = control_->seen.size();
}

bool CardServerTest::waitForSent(size_t count) {
    return waitFor([&] { return sent().size() >= count; });
}
