#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tools/devserver/DevEndpoints.h"
#include "tools/devserver/DevOutsideLogin.h"

namespace httplib {
class ContentReader;
class Server;
struct Request;
struct Response;
}  // namespace httplib
class DevFeedback;
class DevPictures;
class DevStore;

// A local application server for tests and the demo: the application server's
// endpoint catalogue over HTTP (or HTTPS) under "/vesk/", with its data in SQLite
// (seeded with demo content when new) and its pictures served at "/vesk/pic/<name>".
//
//     DevServer server({.databasePath = ":memory:", .pictureFolder = dir});
//     int port = server.start(0);  // a free port
//     ... GET http://127.0.0.1:<port>/vesk/getcmd?v=2 ...
//
// Requests: GET parameters in the query, POST parameters as a form or multipart
// body; "v" may be absent (multipart uploads carry none) but any other version than
// 2 is refused. The session rides on the cookie "vesksid" (path "/vesk", HttpOnly),
// set by the logins and renewed by the session checks. Replies are JSON objects;
// refusals are status 400 with {"errormsg": text}, a wrong method 405, an unknown
// endpoint 404; a call that the database could not serve 500 with {"errormsg": text}; a
// connection beyond its client address's limit 503 with {"errormsg": text}, unread.
// An address no route serves answers 404 (or the transport's refusal) with the same
// {"errormsg": text}, except to a browser asking for a page (its Accept header names
// text/html), which gets an HTML page that says so.
//
// Beside it, stand-ins for the two outside login services (DevOutsideLogin.h): Lumechat
// under "/lumechat" and Vozo under "/vozo", with pictures at
// "/lumechat/headimg/<openid>/0" (and "/132" for the small one); for the feedback service
// under "/api/v2" (DevFeedback.h); and for the outside web pages the app opens, Vozo's
// login page for apps among them (DevPages.h). appSettings() gives the app's settings that
// point the app at them.
//
// Nothing is logged but the method, path and status of each request: never a
// parameter, cookie, token or password.
// Thread: start() and stop() from one thread; requests run on the server's own
// threads, one at a time against the store (password digests and picture decoding
// run outside that, side by side).
class DevServer {
public:
    // An outside-platform identity whose access token "loginfromotherplatform"
    // accepts, beside the seeded ones.
    struct PlatformToken {
        int actype = 0;  // 2 Lumechat, 3 Vozo
        std::string platuid;
        std::string accessToken;
    };
    // An app registered with the Vozo login service served under "/vozo": its key, and the
    // one address its logins on Vozo's login page are sent back to. Empty: the app's own
    // under this server, origin + kVozoRedirectPath, where origin is the public address or
    // else the server's scheme, host and port (the origin the app's settings from
    // appSettings() name).
    struct VozoApp {
        std::string appKey;
        std::string redirectAddress;
    };
    struct Options {
        std::string databasePath = ":memory:";  // a file, or ":memory:"
        std::string pictureFolder;              // required; made when missing
        std::string host = "127.0.0.1";
        // Both set: HTTPS with this certificate chain and key (PEM files).
        std::string certificateFile;
        std::string privateKeyFile;
        // The scheme, host and port of picture addresses ("http://192.0.2.1:8080");
        // empty: taken from each request's Host header.
        std::string publicAddress;
        std::vector<PlatformToken> platformTokens;
        // The app's registration with the Lumechat login service served under
        // "/lumechat" (the app's own settings' values).
        std::string lumechatAppId = "lm5a17c03e9b42d6f8";
        std::string lumechatAppSecret = "9c3e51a7f0b24d86e2a1c5f3087b6d49";
        // The apps Vozo's login service grants tokens to: by default the app's own key.
        std::vector<VozoApp> vozoApps = {{.appKey = "4719305862", .redirectAddress = ""}};
        // The app's key with the feedback service served under "/api/v2".
        std::string feedbackAppKey = "4e1f7a92c0b35d68a19e2c47";
        DevSessionSettings session;
        // How long a call waits for a database that another connection holds
        // locked before it fails with status 500.
        int busyTimeoutMs = 5000;
        // Receives one line per request; none when empty.
        std::function<void(const std::string&)> log;
        // Every reply carries "Connection: close" and ends its connection, so stop() has no
        // kept-alive connection of a client (picture loads) to wait out. For tests, which
        // start and stop a server each; the program keeps connections alive.
        bool closeAfterEachReply = false;
        // The workers and the limits on slow clients; the program's are the defaults, and
        // tests make them small to reach them with a few clients.
        size_t maxWorkerThreads = kMaxWorkerThreads;
        size_t maxConnectionsPerAddress = kMaxConnectionsPerAddress;
        int requestHeadTimeoutMs = kRequestHeadTimeoutMs;
    };

    static constexpr const char* kSessionCookie = "vesksid";
    // Where the app sends a login on Vozo's login page back to, below this server: the
    // redirect path it adds to the Vozo address appSettings() gives it.
    static constexpr const char* kVozoRedirectPath = "/vozo/oauth2/default.html";
    static constexpr size_t kMaxBodyBytes = size_t(8) << 20;
    // A form body: the longest texts the endpoints accept, percent-encoded, with room.
    static constexpr size_t kMaxFormBytes = size_t(256) << 10;
    static constexpr int kListenBacklog = 256;
    // A worker per connection being served, made as connections come, up to this many;
    // later connections wait for a worker.
    static constexpr size_t kMaxWorkerThreads = 512;
    // How many connections one client address may hold at a time; one more is answered
    // status 503 with {"errormsg": text} and ended. Room for the app's picture loads, its
    // calls and its kept connections many times over, yet far below the workers: one
    // address, however slowly it sends, cannot take the workers others need.
    static constexpr size_t kMaxConnectionsPerAddress = 64;
    // How long a request's head (its request line and header fields) may take from its
    // first byte to its end, however steadily it comes: a client that sends a byte now
    // and then holds its worker no longer than this.
    static constexpr int kRequestHeadTimeoutMs = 5000;
    // How long a connection may stay silent waiting for its first request or its next one.
    static constexpr int kKeepAliveTimeoutSeconds = 2;
    // How long a request may pause while it is being sent: a client that sends part of a
    // request and stops is dropped after this long.
    static constexpr int kReadTimeoutSeconds = 2;
    // How long a client may leave a reply unread.
    static constexpr int kWriteTimeoutSeconds = 5;

    explicit DevServer(Options options);
    ~DevServer();
    DevServer(const DevServer&) = delete;
    DevServer& operator=(const DevServer&) = delete;

    // Binds the port (0: a free one), then opens the database (seeding it when it has no
    // users), writes missing seed pictures and serves on threads of its own. The bound
    // port, or 0 with the reason in error: among others a port that is taken (then no
    // database file nor picture folder is made), or a database file that another server
    // holds.
    int start(int port, std::string* error = nullptr);
    // Stops serving; safe to call twice. The data stays in the database file.
    void stop();

    int port() const { return port_; }
    bool isHTTPS() const;
    // "http://127.0.0.1:<port>/vesk/" (or https; "http://[::1]:<port>/vesk/" on an IPv6
    // host): the client's base URL.
    std::string baseURL() const;
    // "host:port", with an IPv6 host in brackets ("[::1]:8080").
    static std::string authority(const std::string& host, int port);

    // The app's settings (as the vesk program's --setting takes them: "Key" for the app's,
    // "Section.Key" for a library's) that point it at this server's stand-ins for a
    // server reached at origin ("http://127.0.0.1:8080"): the Lumechat and Vozo services,
    // Vozo's login and phone-login pages, the feedback service and its questions page, the
    // articles of the settings and login screens, and the app's page in the app store. The
    // server's own address is not among them (vesk --server).
    static std::vector<std::pair<std::string, std::string>> appSettings(const std::string& origin);

private:
    // Sets the server's time-outs, workers and connection reuse, and routes every path.
    void configure(httplib::Server& server);
    void serveEndpoint(const httplib::Request& request, httplib::Response& response,
                       DevRequest call);
    // Reads a POST body (a form or multipart) into the call; false with the refusal
    // to send when the body is malformed or too long.
    static bool readBody(const httplib::Request& request, const httplib::ContentReader& reader,
                         DevRequest& call, DevReply* refusal);
    // The message of a refusal by the transport (status 400, 404, 413, 414, 431, 503).
    static std::string transportRefusal(int status);
    void servePicture(const std::optional<std::string>& name, httplib::Response& response);
    // Routes the stand-ins' pages and the feedback service (DevServerStandIns.cpp).
    void routeStandIns(httplib::Server& server);
    // Serves a call of the feedback service.
    void serveFeedback(const httplib::Request& request, httplib::Response& response,
                       const httplib::ContentReader* reader,
                       DevReply (DevFeedback::*handler)(const DevRequest&));
    // Serves Vozo's login page and its two answers, for the registered apps and their
    // redirect addresses only.
    void serveVozoAuthorize(const httplib::Request& request, httplib::Response& response);
    // Serves a call of an outside login service.
    void serveOutside(const httplib::Request& request, httplib::Response& response,
                      DevReply (DevOutsideLogin::*handler)(const DevOutsideLogin::Call&));
    // The scheme, host and port the request reached the server at.
    std::string origin(const httplib::Request& request) const;
    // The scheme, host and port the server is reached at by its own account: the public
    // address, or else its scheme, host and port; never taken from a request.
    std::string ownOrigin() const;
    std::string pictureBase(const httplib::Request& request) const;
    int abandonStart(const std::string& reason, std::string* error);
    bool lockDatabase(std::string* error);
    void unlockDatabase();

    Options options_;
    std::unique_ptr<DevStore> store_;
    std::unique_ptr<DevPictures> pictures_;
    std::unique_ptr<DevEndpoints> endpoints_;
    std::unique_ptr<DevOutsideLogin> outside_;
    std::unique_ptr<DevFeedback> feedback_;
    std::mutex storeMutex_;  // one request at a time touches the store
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    int listening_ = -1;     // the bound socket, until the server's loop owns it
    int databaseLock_ = -1;  // the open database file holding the server's lock
};
