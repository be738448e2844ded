#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TestCertificateChain;

// A loopback HTTP (or HTTPS) server that keeps every request byte for byte, for bodies the shared
// TestHTTPServer cannot keep: its server library parses multipart/form-data bodies
// itself (and answers 500 without a part handler). Each connection carries one request,
// read to the end of its Content-Length (or until the client stops sending), and gets
// one reply, "200 {}" as JSON (or what a responder makes), before it is closed; with
// keep-alive on, it stays open for the next request. A responder may also close the
// connection without a reply, as a server that dropped an idle connection just as a request
// came does. A connection that closes without a byte of a request is no request (browser engines
// open spare connections ahead of their loads and may leave them unused); one that stays
// silent holds nothing up. Runs on a thread of its own from construction to destruction.
// Thread: members may be called from any thread.
class RawHTTPServer {
public:
    struct Request {
        std::string head;  // the request line and header lines, up to the empty line
        std::string body;  // the bytes after the head
        // Whether the body reached the announced Content-Length.
        bool complete = false;
        // The connection it came on: 1 for the first the server accepted, and so on.
        size_t connection = 0;
        // The value of a header field (name compared without case), or empty.
        std::string header(std::string_view name) const;
    };

    // Makes the whole reply (status line, headers, body) to a complete request; runs on the
    // server's thread, one request at a time. An empty reply closes the connection without
    // sending a byte.
    using Responder = std::function<std::string(const Request& request)>;

    RawHTTPServer();
    // The same over TLS, presenting the chain's leaf and intermediate.
    explicit RawHTTPServer(const TestCertificateChain& chain);
    ~RawHTTPServer();
    RawHTTPServer(const RawHTTPServer&) = delete;
    RawHTTPServer& operator=(const RawHTTPServer&) = delete;

    // "http://127.0.0.1:<port>" (https with TLS) + path.
    std::string url(std::string_view path) const;
    std::vector<Request> requests() const;
    // Replies to later requests with the responder's bytes (nullptr: "200 {}" again).
    void setResponder(Responder responder);
    // Keeps each connection open after its reply, for the next request on it (off by
    // default); the default reply then leaves out "Connection: close". A connection the client
    // closes between requests goes without a request.
    void setKeepAlive(bool on);
    // Answers each request on a thread of its own (off by default), so that a responder that
    // holds one reply back holds up no other; the connection closes after its reply (no
    // keep-alive), and a request is among requests() once its reply is made.
    void setConcurrent(bool on);
    // Waits (real time) until count requests have been read to their end.
    bool waitForRequestCount(size_t count,
                             std::chrono::milliseconds limit = std::chrono::seconds(60)) const;

private:
    explicit RawHTTPServer(const TestCertificateChain* chain);
    struct State;
    std::shared_ptr<State> state_;
    bool https_ = false;
};
