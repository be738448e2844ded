#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class TestCertificateChain;

// A real HTTP or HTTPS server on 127.0.0.1 at a free port, for tests that load URLs.
// It answers each path with a scripted reply (or a handler), keeps a log of every
// request it received, and can misbehave on purpose: bodies in slow pieces, chunked
// bodies, a connection dropped after N body bytes, a reply held back until the test
// releases it.
//
//     TestHTTPServer server;
//     server.setReply("/feed", TestHTTPServer::Reply::json(R"({"ok":1})"));
//     ... load server.url("/feed?page=2") ...
//     EXPECT_EQ(server.requests().at(0).query, "page=2");
//
// Paths without a reply get 404 "not found". A request with "Range: bytes=N-" to a
// 200 reply gets 206 with the bytes asked for (and Content-Range). The server runs on its own
// threads from construction until stop() or destruction; held replies are let go then. Thread:
// every member may be called from any thread.
class TestHTTPServer {
public:
    using Fields = std::vector<std::pair<std::string, std::string>>;

    // One request as the server read it.
    struct Request {
        std::string method;
        std::string path;   // without the query, still percent-encoded as sent
        std::string query;  // the raw text after "?", or empty
        Fields headers;     // in the order they came
        std::string body;   // the whole body, chunked bodies joined
        // The first value of a header field (name compared without case), or nullopt.
        std::optional<std::string> header(std::string_view name) const;
    };

    // What to send back, and how.
    struct Reply {
        int status = 200;
        std::string contentType = "text/plain";
        Fields headers;  // sent in order; a name may repeat (several Set-Cookie)
        std::string body;
        // Chunked transfer-encoding instead of a Content-Length.
        bool chunked = false;
        // Bytes per write of the body (0: the whole body in one write).
        size_t writeSize = 0;
        // A pause before each write after the first: a slow server (real time, on
        // the server's thread).
        std::chrono::milliseconds pauseBetweenWrites{0};
        // Drop the connection once this many body bytes were sent (the head still
        // announces the whole length).
        std::optional<size_t> stopAfterBytes;
        // Send nothing (not even the head) until releaseHeldReplies() or stop().
        bool holdHead = false;
        // Send the head and this many body bytes, then wait for releaseHeldReplies()
        // or stop() before sending the rest.
        std::optional<size_t> holdAfterBytes;

        static Reply text(std::string body, int status = 200);
        static Reply json(std::string body, int status = 200);
        // A redirect to location (absolute, or a path on this server).
        static Reply redirect(std::string location, int status = 302);
    };
    using Handler = std::function<Reply(const Request&)>;

    // A plain HTTP server.
    TestHTTPServer();
    // An HTTPS server presenting the chain's leaf, with the intermediate when
    // sendIntermediate (else only the leaf, so a client must find the rest itself).
    explicit TestHTTPServer(const TestCertificateChain& chain, bool sendIntermediate = true);
    ~TestHTTPServer();
    TestHTTPServer(const TestHTTPServer&) = delete;
    TestHTTPServer& operator=(const TestHTTPServer&) = delete;

    int port() const { return port_; }
    bool isHTTPS() const { return https_; }
    // "http://127.0.0.1:<port>" (or https).
    std::string baseURL() const;
    // baseURL() + pathAndQuery ("/a?b=1").
    std::string url(std::string_view pathAndQuery) const;

    // The reply to every request for the path, whatever the method. Replaces an
    // earlier reply or handler for it.
    void setReply(const std::string& path, Reply reply);
    // A handler that makes the reply for each request to the path.
    void setHandler(const std::string& path, Handler handler);
    // The handler for paths that have none (default: 404 "not found").
    void setDefaultHandler(Handler handler);

    // Every request so far, in the order they arrived.
    std::vector<Request> requests() const;
    size_t requestCount() const;
    // Waits until at least count requests have arrived (the server runs on other
    // threads): false when limit passes first.
    bool waitForRequestCount(size_t count,
                             std::chrono::milliseconds limit = std::chrono::seconds(60)) const;
    // Number of distinct client connections requests came on (keep-alive shows as
    // fewer connections than requests).
    size_t connectionCount() const;

    // Keeps connections open between requests (off by default: each reply closes its
    // connection). Stopping closes idle connections either way.
    void setKeepAlive(bool on);

    // Lets every reply held now go on (later replies with a hold are held again).
    void releaseHeldReplies();
    // Stops the server: held replies are dropped, later connections refused.
    void stop();

private:
    struct State;
    void start();
    std::shared_ptr<State> state_;
    int port_ = 0;
    bool https_ = false;
};
