#include "tools/devserver/DevServer.h"

#include <fcntl.h>
#include <httplib.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fstream>
#include <system_error>

#include "platform/foundation/NSJSONSerialization.h"
#include "platform/foundation/NSString.h"
#include "tools/devserver/DevConnections.h"
#include "tools/devserver/DevFeedback.h"
#include "tools/devserver/DevPages.h"
#include "tools/devserver/DevPictures.h"
#include "tools/devserver/DevSecrets.h"
#include "tools/devserver/DevSeed.h"
#include "tools/devserver/DevStore.h"

namespace {

void sendJSON(httplib::Response& response, const DevReply& reply) {
    std::optional<Data> body = NSJSONSerialization::dataWithJSONObject(reply.body);
    response.status = reply.status;
    response.set_content(body ? body->toString() : std::string("{}"),
                         "application/json; charset=utf-8");
}

// Whether the request is a browser's for a page: its Accept header names HTML. The app's own
// calls and the services' clients name none (or any type).
bool asksForPage(const httplib::Request& request) {
    return request.get_header_value("Accept").find("text/html") != std::string::npos;
}

// The value of one cookie in the request's Cookie headers, or empty.
std::string cookieValue(const httplib::Request& request, std::string_view name) {
    const size_t count = request.get_header_value_count("Cookie");
    for (size_t i = 0; i < count; ++i) {
        for (const std::string& pair :
             NSString::componentsSeparatedByString(request.get_header_value("Cookie", i), ";")) {
            const std::string item = NSString::stringByTrimmingWhitespaceAndNewlines(pair);
            const size_t equals = item.find('=');
            if (equals != std::string::npos && std::string_view(item).substr(0, equals) == name)
                return item.substr(equals + 1);
        }
    }
    return {};
}

// A Host header that can stand in an address: letters, digits, ".", "-", ":" and
// the brackets of an IPv6 address.
bool isPlainHost(std::string_view host) {
    if (host.empty() || host.size() > 255) return false;
    for (char c : host) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '.' || c == '-' || c == ':' || c == '[' ||
                           c == ']';
        if (!plain) return false;
    }
    return true;
}

// The server's workers. A connection waits for a worker only while maxThreads serve
// others: a new one is made whenever connections outnumber the idle workers. So
// clients that connect and then stall (each holding its worker up to the read time-out)
// do not hold up the ones behind them, as they would in a fixed pool. Idle workers stay
// until shutdown(), which lets them serve the connections already queued (each job closes
// its connection) and joins them.
class GrowingWorkerPool : public httplib::TaskQueue {
public:
    explicit GrowingWorkerPool(size_t maxThreads) : maxThreads_(maxThreads) {}
    ~GrowingWorkerPool() override { shutdown(); }

    void enqueue(std::function<void()> job) override {
        {
            std::lock_guard lock(mutex_);
            jobs_.push_back(std::move(job));
            if (jobs_.size() > idle_ && threads_.size() < maxThreads_ && !stopping_) {
                // Without a new thread the job waits for a busy worker (or, when there is
                // none, for the next enqueue to try again).
                try {
                    threads_.emplace_back([this] { work(); });
                } catch (const std::system_error&) {
                }
            }
        }
        ready_.notify_one();
    }

    void shutdown() override {
        {
            std::lock_guard lock(mutex_);
            if (stopping_) return;
            stopping_ = true;
        }
        ready_.notify_all();
        // The library enqueues nothing after shutdown, so threads_ no longer changes.
        for (std::thread& thread : threads_) thread.join();
    }

private:
    void work() {
        std::unique_lock lock(mutex_);
        for (;;) {
            ++idle_;
            ready_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            --idle_;
            if (jobs_.empty()) return;  // stopping, and nothing left to serve
            std::function<void()> job = std::move(jobs_.front());
            jobs_.pop_front();
            lock.unlock();
            job();
            lock.lock();
        }
    }

    const size_t maxThreads_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> jobs_;
    std::vector<std::thread> threads_;
    size_t idle_ = 0;  // workers waiting for a job
    bool stopping_ = false;
};

}  // namespace

DevServer::DevServer(Options options) : options_(std::move(options)) {}

DevServer::~DevServer() { stop(); }

bool DevServer::isHTTPS() const {
    return !options_.certificateFile.empty() && !options_.privateKeyFile.empty();
}

std::string DevServer::baseURL() const {
    return std::string(isHTTPS() ? "https://" : "http://") + authority(options_.host, port_) +
           "/vesk/";
}

std::string DevServer::authority(const std::string& host, int port) {
    const bool ipv6 = host.find(':') != std::string::npos;
    return (ipv6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

int DevServer::start(int port, std::string* error) {
    if (server_) {
        if (error) *error = "already started";
        return 0;
    }
    if (options_.pictureFolder.empty()) {
        if (error) *error = "no picture folder given";
        return 0;
    }
    const std::optional<Data> refusal = NSJSONSerialization::dataWithJSONObject(
        DevEndpoints::refuse(transportRefusal(503), 503).body);
    server_ = DevConnections::makeServer(
        {.maxPerAddress = options_.maxConnectionsPerAddress,
         .requestHeadTimeout = std::chrono::milliseconds(options_.requestHeadTimeoutMs),
         .refusalBody = refusal ? refusal->toString() : std::string("{}")},
        isHTTPS() ? options_.certificateFile : std::string(),
        isHTTPS() ? options_.privateKeyFile : std::string());
    if (isHTTPS() && !server_->is_valid())
        return abandonStart("cannot load the certificate or key", error);
    httplib::Server& server = *server_;
    configure(server);

    // The port before the database: a server that cannot listen leaves nothing on disk.
    // Only SO_REUSEADDR (a restart need not wait out old connections): the library's
    // default also sets SO_REUSEPORT, which lets a second server share a taken port.
    server.set_socket_options([this](int sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        listening_ = sock;
    });
    errno = 0;
    port_ = port == 0 ? server.bind_to_any_port(options_.host)
                      : (server.bind_to_port(options_.host, port) ? port : -1);
    if (port_ <= 0) {
        const int bindError = errno;
        listening_ = -1;  // the library closed it
        std::string message = "cannot listen on " + authority(options_.host, port);
        if (bindError == EADDRINUSE)
            message += ": port " + std::to_string(port) + " is already in use";
        else if (bindError != 0)
            message += std::string(": ") + std::strerror(bindError);
        return abandonStart(message, error);
    }
    // The library listens with a short backlog; a burst of clients must not overflow it.
    ::listen(listening_, kListenBacklog);

    std::string reason;
    if (!lockDatabase(&reason)) return abandonStart(reason, error);
    store_ = DevStore::open(options_.databasePath, &reason, options_.busyTimeoutMs);
    pictures_ = std::make_unique<DevPictures>(options_.pictureFolder);
    if (!store_ || !DevSeed::seedIfEmpty(*store_, options_.session.passwordIterations, &reason) ||
        !DevSeed::seedOutsideAccounts(*store_, &reason) || !pictures_->prepare(&reason))
        return abandonStart(reason, error);
    if (!DevSeed::writePictures(*pictures_))
        return abandonStart("cannot write the seed pictures into " + options_.pictureFolder, error);
    for (const PlatformToken& token : options_.platformTokens) {
        if (!store_->run("INSERT OR IGNORE INTO platform_tokens(actype, platuid, token_digest)"
                         " VALUES(?1, ?2, ?3)",
                         {token.actype, token.platuid, DevSecrets::tokenDigest(token.accessToken)}))
            return abandonStart("cannot store the platform tokens: " + store_->lastError(), error);
    }
    endpoints_ = std::make_unique<DevEndpoints>(*store_, *pictures_, options_.session);
    DevOutsideLogin::Settings outside{.lumechatAppId = options_.lumechatAppId,
                                      .lumechatAppSecret = options_.lumechatAppSecret,
                                      .vozoApps = {}};
    for (const VozoApp& app : options_.vozoApps) {
        outside.vozoApps.insert_or_assign(app.appKey, app.redirectAddress.empty()
                                                          ? ownOrigin() + kVozoRedirectPath
                                                          : app.redirectAddress);
    }
    outside_ = std::make_unique<DevOutsideLogin>(*store_, std::move(outside));
    feedback_ = std::make_unique<DevFeedback>(*store_, *pictures_, options_.feedbackAppKey);

    listening_ = -1;  // the loop closes it at stop()
    thread_ = std::thread([&server] { server.listen_after_bind(); });
    // A stop() before the loop runs would be lost: wait until it runs (it marks
    // itself running first thing).
    for (int i = 0; i < 5000 && !server.is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return port_;
}

void DevServer::configure(httplib::Server& server) {
    server.set_payload_max_length(kMaxBodyBytes);
    server.set_keep_alive_timeout(kKeepAliveTimeoutSeconds);
    if (options_.closeAfterEachReply) server.set_keep_alive_max_count(1);
    // A client that stops halfway through its request or its reply holds its worker only
    // this long; one that trickles its request head in, a byte now and then, only until
    // the head's deadline; and one client address holds at most maxConnectionsPerAddress
    // workers (DevConnections). Workers are made as connections come, so such clients
    // hold up nobody else while workers are left.
    server.set_read_timeout(kReadTimeoutSeconds);
    server.set_write_timeout(kWriteTimeoutSeconds);
    server.new_task_queue = [workers = options_.maxWorkerThreads] {
        return new GrowingWorkerPool(workers);
    };
    server.Get(R"(/vesk/pic/([^/]+))", [this](const httplib::Request& q, httplib::Response& s) {
        servePicture(pictures_->pathForName(std::string(q.matches[1])), s);
    });
    server.Get(R"(/lumechat/headimg/([^/]+)/(0|132))", [this](const httplib::Request& q,
                                                              httplib::Response& s) {
        std::optional<std::string> name;
        {
            std::lock_guard lock(storeMutex_);
            name = outside_->lumechatPicture(std::string(q.matches[1]), q.matches[2] == "132");
        }
        servePicture(name ? pictures_->pathForName(*name) : std::nullopt, s);
    });
    const struct {
        const char* path;
        bool post;
        DevReply (DevOutsideLogin::*handler)(const DevOutsideLogin::Call&);
    } outsideCalls[] = {
        {"/lumechat/sns/oauth2/access_token", false, &DevOutsideLogin::lumechatAccessToken},
        {"/lumechat/sns/userinfo", false, &DevOutsideLogin::lumechatUserInfo},
        {"/lumechat/app/authorize", true, &DevOutsideLogin::lumechatAuthorize},
        {"/vozo/2/users/show.json", false, &DevOutsideLogin::vozoUsersShow},
        {"/vozo/app/authorize", true, &DevOutsideLogin::vozoAuthorize},
    };
    for (const auto& call : outsideCalls) {
        auto serve = [this, handler = call.handler](const httplib::Request& q,
                                                    httplib::Response& s) {
            serveOutside(q, s, handler);
        };
        if (call.post)
            server.Post(call.path, serve);
        else
            server.Get(call.path, serve);
    }
    routeStandIns(server);
    server.Get(R"(/vesk/([^/]*))", [this](const httplib::Request& q, httplib::Response& s) {
        DevRequest call;
        for (const auto& [key, value] : q.params) call.params.insert_or_assign(key, value);
        serveEndpoint(q, s, std::move(call));
    });
    // POST bodies are read here rather than by the library, whose own cap on form
    // bodies lies below the longest texts the endpoints accept.
    server.Post(R"(/vesk/([^/]*))", [this](const httplib::Request& q, httplib::Response& s,
                                           const httplib::ContentReader& reader) {
        DevRequest call;
        for (const auto& [key, value] : q.params) call.params.insert_or_assign(key, value);
        if (DevReply refusal; !readBody(q, reader, call, &refusal)) {
            sendJSON(s, refusal);
            return;
        }
        serveEndpoint(q, s, std::move(call));
    });
    // What no route serves: a browser gets a page that says so, a client the JSON refusal.
    server.set_error_handler([](const httplib::Request& q, httplib::Response& s) {
        if (!s.body.empty()) return;
        if (!asksForPage(q)) {
            sendJSON(s, DevEndpoints::refuse(transportRefusal(s.status), s.status));
            return;
        }
        std::string page = DevPages::missingPage();
        if (s.status != 404)
            page = DevPages::problemPage("请求无法处理", transportRefusal(s.status));
        s.set_header("Cache-Control", "no-store");
        s.set_content(page, "text/html; charset=utf-8");
    });
    if (options_.log) {
        server.set_logger(
            [log = options_.log](const httplib::Request& q, const httplib::Response& s) {
                log(q.method + " " + q.path + " " + std::to_string(s.status));
            });
    }
}

void DevServer::stop() {
    if (!server_) return;
    server_->stop();
    if (thread_.joinable()) thread_.join();
    server_.reset();
    feedback_.reset();
    outside_.reset();
    endpoints_.reset();
    store_.reset();
    unlockDatabase();
}

int DevServer::abandonStart(const std::string& reason, std::string* error) {
    if (error) *error = reason;
    // The library closes its socket only when its loop stops, and this one never ran.
    if (listening_ >= 0) ::close(listening_);
    listening_ = -1;
    port_ = 0;
    server_.reset();
    endpoints_.reset();
    store_.reset();
    unlockDatabase();
    return 0;
}

// An advisory lock on the database file itself, held while serving: two servers on
// one database would hand out the same ids. SQLite's own locks are of another kind
// (fcntl), so they do not meet this one.
bool DevServer::lockDatabase(std::string* error) {
    const std::string& path = options_.databasePath;
    if (path.empty() || path == ":memory:" || path.starts_with("file:")) return true;
    databaseLock_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (databaseLock_ < 0) {
        *error = std::string("unable to open database file ") + path + ": " + std::strerror(errno);
        return false;
    }
    if (flock(databaseLock_, LOCK_EX | LOCK_NB) != 0) {
        *error = "the database " + path + " is in use by another server";
        unlockDatabase();
        return false;
    }
    return true;
}

void DevServer::unlockDatabase() {
    if (databaseLock_ < 0) return;
    ::close(databaseLock_);  // closing releases the lock
    databaseLock_ = -1;
}

std::string DevServer::origin(const httplib::Request& request) const {
    if (!options_.publicAddress.empty()) return options_.publicAddress;
    std::string host = request.get_header_value("Host");
    if (!isPlainHost(host)) host = authority(options_.host, port_);
    return std::string(isHTTPS() ? "https://" : "http://") + host;
}

std::string DevServer::ownOrigin() const {
    if (!options_.publicAddress.empty()) return options_.publicAddress;
    return std::string(isHTTPS() ? "https://" : "http://") + authority(options_.host, port_);
}

std::string DevServer::pictureBase(const httplib::Request& request) const {
    return origin(request) + "/vesk/pic/";
}

void DevServer::serveOutside(const httplib::Request& request, httplib::Response& response,
                             DevReply (DevOutsideLogin::*handler)(const DevOutsideLogin::Call&)) {
    DevOutsideLogin::Call call;
    for (const auto& [key, value] : request.params) {
        if (!NSString::isValidUTF8(key) || !NSString::isValidUTF8(value)) {
            sendJSON(response, DevEndpoints::refuse("参数无效"));
            return;
        }
        call.params.insert_or_assign(key, value);
    }
    call.origin = origin(request);
    DevReply reply;
    {
        std::lock_guard lock(storeMutex_);
        reply = (outside_.get()->*handler)(call);
    }
    response.set_header("Cache-Control", "no-store");
    sendJSON(response, reply);
}

void DevServer::servePicture(const std::optional<std::string>& path, httplib::Response& response) {
    std::ifstream in;
    if (path) in.open(*path, std::ios::binary);
    if (!in.is_open()) {
        sendJSON(response, DevEndpoints::refuse("图片不存在", 404));
        return;
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    response.set_header("Cache-Control", "max-age=86400");
    response.set_content(std::move(bytes), DevPictures::contentType(*path));
}

bool DevServer::readBody(const httplib::Request& request, const httplib::ContentReader& reader,
                         DevRequest& call, DevReply* refusal) {
    if (request.is_multipart_form_data()) {
        httplib::MultipartFormDataItems parts;
        const bool read = reader(
            [&parts](const httplib::MultipartFormData& part) {
                parts.push_back(part);
                return true;
            },
            [&parts](const char* data, size_t length) {
                if (parts.empty()) return false;
                parts.back().content.append(data, length);
                return true;
            });
        if (!read) {
            *refusal = DevEndpoints::refuse(transportRefusal(400));
            return false;
        }
        for (httplib::MultipartFormData& part : parts) {
            if (part.name == "pic")
                call.picture = std::move(part.content);
            else if (part.filename.empty())
                call.params.insert_or_assign(part.name, std::move(part.content));
        }
        return true;
    }
    std::string body;
    if (!reader([&body](const char* data, size_t length) {
            body.append(data, length);
            return true;
        })) {
        *refusal = DevEndpoints::refuse(transportRefusal(400));
        return false;
    }
    if (!NSString::lowercaseString(request.get_header_value("Content-Type"))
             .starts_with("application/x-www-form-urlencoded"))
        return true;
    if (body.size() > kMaxFormBytes) {
        *refusal = DevEndpoints::refuse(transportRefusal(413), 413);
        return false;
    }
    for (const std::string& pair : NSString::componentsSeparatedByString(body, "&")) {
        if (pair.empty()) continue;
        const size_t equals = pair.find('=');
        const std::string key = pair.substr(0, equals);
        const std::string value = equals == std::string::npos ? "" : pair.substr(equals + 1);
        call.params.insert_or_assign(httplib::detail::decode_url(key, true),
                                     httplib::detail::decode_url(value, true));
    }
    return true;
}

std::string DevServer::transportRefusal(int status) {
    switch (status) {
        case 400:
            return "请求格式不正确";
        case 404:
            return "没有这个地址";
        case 413:
            return "请求内容过长";
        case 414:
            return "请求地址过长";
        case 431:
            return "请求头过大";
        case 503:
            return "连接太多，请稍后再试";
        default:
            return "请求无法处理";
    }
}

void DevServer::serveEndpoint(const httplib::Request& request, httplib::Response& response,
                              DevRequest call) {
    const DevEndpoints::Endpoint* endpoint = DevEndpoints::find(std::string(request.matches[1]));
    if (!endpoint) {
        sendJSON(response, DevEndpoints::refuse("没有这个接口", 404));
        return;
    }
    const bool wantsPost = endpoint->method != DevEndpoints::Method::Get;
    if ((request.method == "POST") != wantsPost) {
        response.set_header("Allow", wantsPost ? "POST" : "GET");
        sendJSON(response, DevEndpoints::refuse("请求方法不对", 405));
        return;
    }

    for (const auto& [key, value] : call.params) {
        if (!NSString::isValidUTF8(key) || !NSString::isValidUTF8(value)) {
            sendJSON(response, DevEndpoints::refuse("参数无效"));
            return;
        }
    }
    if (auto v = call.params.find(std::string_view("v"));
        v != call.params.end() && v->second != "2") {
        sendJSON(response, DevEndpoints::refuse("请更新到最新版本"));
        return;
    }
    call.viewer.pictureBase = pictureBase(request);

    // The store's lock is held only for the store's work: password digests and
    // picture decoding run beside other calls.
    DevReply reply;
    std::string loginDigest;
    bool resolved;
    {
        std::lock_guard lock(storeMutex_);
        resolved = endpoints_->resolveSession(call, cookieValue(request, kSessionCookie));
        if (resolved) loginDigest = endpoints_->loginDigest(*endpoint, call);
    }
    if (!resolved) {
        reply = DevEndpoints::serverError();
    } else {
        if (!endpoint->needsLogin || call.viewer.uid != 0)
            endpoints_->prepare(*endpoint, call, loginDigest);
        std::lock_guard lock(storeMutex_);
        reply = endpoints_->handle(*endpoint, call);
    }
    if (!reply.sessionToken.empty()) {
        response.set_header("Set-Cookie", std::string(kSessionCookie) + "=" + reply.sessionToken +
                                              "; Path=/vesk; Max-Age=" +
                                              std::to_string(options_.session.sessionLifetime) +
                                              "; HttpOnly" + (isHTTPS() ? "; Secure" : ""));
    }
    response.set_header("Cache-Control", "no-store");
    sendJSON(response, reply);
}
