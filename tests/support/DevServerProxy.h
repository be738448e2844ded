#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/RawHTTPServer.h"
#include "tests/support/TemporaryDirectory.h"

class Book;
class DevServer;
class User;
class Value;
class VirtualClock;

// A request as it left the app: method, endpoint (the path after "/vesk/"), the fields of
// its query, form or multipart body, and the multipart file parts by name; the raw query
// and body as they came.
struct SentRequest {
    struct FilePart {
        std::string fileName, contentType, bytes;
    };
    std::string method, endpoint, contentType;
    std::string path, query, body;
    std::map<std::string, std::string> fields;
    std::map<std::string, FilePart> files;
    bool isMultipart() const { return contentType.starts_with("multipart/form-data"); }
    bool isForm() const { return contentType.starts_with("application/x-www-form-urlencoded"); }
};

// The local application server (tools/devserver, ":memory:" data with its seeded users,
// books and cards; password digests made cheap) behind a recording proxy on 127.0.0.1.
// While it lives, the app's server address points at the proxy, so the app's own client
// (QVHttpJsonOperationManager) talks to the devserver through it and a test reads every
// request exactly as it was sent. Where a test needs a failure, or a reply the devserver
// never gives, the proxy answers what the test says instead of forwarding.
//
// Seeded: 1 林间 (lin@vesk.test, an editor; books 1 "山水之间" with a cover and 2 "夜读"),
// 2 Kestrel (kestrel@vesk.test; book 3 "路上" with a cover), 3 南风 (Lumechat; book 4),
// 4 Orion (Vozo; book 5).
//
// Make it inside a test that has a TemporaryDevice and a VirtualClock (the clock runs the
// main run loop while sign-ins wait); a device restart after making it gives a client made
// for the proxy. Thread: the main thread; the proxy answers on a thread of its own.
class DevServerProxy {
public:
    // A reply the proxy makes itself.
    struct Reply {
        int status = 200;
        std::string body = "{}";
        std::string contentType = "application/json";
        // A status 200 (or status) reply whose body is object as JSON.
        static Reply json(const Value& object, int status = 200);
    };
    // Asked for each request after any answer set by answerNext: a reply, or nullopt to
    // forward the request. Runs on the proxy's thread.
    using Responder = std::function<std::optional<Reply>(const SentRequest& request)>;

    explicit DevServerProxy(VirtualClock& clock);
    ~DevServerProxy();
    DevServerProxy(const DevServerProxy&) = delete;
    DevServerProxy& operator=(const DevServerProxy&) = delete;

    // Whether the devserver started; a test asserts it in its SetUp.
    bool started() const { return started_; }
    const std::string& startError() const { return startError_; }
    // The devserver's own base URL ("http://127.0.0.1:<port>/vesk/"), for pictures.
    std::string devServerURL() const;
    // The address of a picture the server keeps ("seed-cover-1.jpg").
    std::string serverPicture(const std::string& name) const {
        return devServerURL() + "pic/" + name;
    }
    // The proxy's base URL, which the app's client uses.
    std::string baseURL() const { return proxy_.url("/vesk/"); }

    // The requests since the last clear. Picture addresses in replies name the devserver
    // itself, so picture loads are not among them.
    std::vector<SentRequest> sent() const;
    // The same, only those to endpoint.
    std::vector<SentRequest> sentTo(const std::string& endpoint) const;
    void clearSent();
    // Runs the main run loop (time standing) until count requests were recorded since the
    // last clear.
    bool waitForSent(size_t count);

    // Answers the next request to endpoint with reply, without the server. Answers for
    // one endpoint queue up.
    void answerNext(const std::string& endpoint, Reply reply);
    // Answers the next request to endpoint with status 400 and {"errormsg": message}.
    void refuseNext(const std::string& endpoint, const std::string& message);
    // Consulted for every later request (nullptr: forward everything).
    void setResponder(Responder responder);
    // While held, the proxy keeps every reply back (requests are still recorded).
    void holdReplies(bool hold);
    // Keeps back the replies to the requests that match, until releaseHeldReplies, while
    // the others are answered: a reply that comes after those of later requests. From the
    // first call on, the proxy answers each request on a thread of its own. The match runs
    // on the proxy's threads, under the proxy's lock.
    void holdRepliesTo(std::function<bool(const SentRequest&)> match);
    void releaseHeldReplies();

    // Signs in as a seeded mail account ("lin" or "kestrel") through the app's client and
    // makes that user the signed-in one of AccountManager with their books, cookies saved;
    // the sign-in is not among sent(). The user, or null when the sign-in failed.
    std::shared_ptr<User> signInAs(const std::string& who);
    // Forgets the session cookies.
    static void signOut();
    // The user's page as the server shows it to the signed-in user (not cleared from sent()).
    std::pair<std::shared_ptr<User>, std::vector<std::shared_ptr<Book>>> userPage(
        const std::string& uid);

    // A reply as the proxy sends it (status line, headers, body).
    static std::string httpReply(int status, const std::string& type, const std::string& body,
                                 const std::string& moreHeaders = {});
    // The request as the app sent it, read from the bytes the proxy received.
    static SentRequest read(const RawHTTPServer::Request& request);

private:
    struct Control;
    VirtualClock& clock_;
    std::shared_ptr<Control> control_;
    TemporaryDirectory pictures_;
    std::unique_ptr<DevServer> devServer_;
    RawHTTPServer proxy_;
    std::optional<std::string> previousServer_;
    bool started_ = false;
    std::string startError_;
    size_t skipped_ = 0;  // requests recorded before the last clear
};
