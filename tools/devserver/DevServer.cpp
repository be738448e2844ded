#include "tools/devserver/DevServer.h"

#include <httplib.h>

#include <chrono>
#include <fstream>

#include "platform/foundation/NSJSONSerialization.h"
#include "platform/foundation/NSString.h"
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

}  // namespace

DevServer::DevServer(Options options) : options_(std::move(options)) {}

DevServer::~DevServer() { stop(); }

bool DevServer::isHTTPS() const {
    return !options_.certificateFile.empty() && !options_.privateKeyFile.empty();
}

std::string DevServer::baseURL() const {
    return std::string(isHTTPS() ? "https://" : "http://") + options_.host + ":" +
           std::to_string(port_) + "/vesk/";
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
    std::string reason;
    store_ = DevStore::open(options_.databasePath, &reason);
    pictures_ = std::make_unique<DevPictures>(options_.pictureFolder);
    if (!store_ || !DevSeed::seedIfEmpty(*store_, options_.session.passwordIterations, &reason) ||
        !pictures_->prepare(&reason)) {
        if (error) *error = reason;
        store_.reset();
        return 0;
    }
    if (!DevSeed::writePictures(*pictures_)) {
        if (error) *error = "cannot write the seed pictures into " + options_.pictureFolder;
        store_.reset();
        return 0;
    }
    for (const PlatformToken& token : options_.platformTokens) {
        store_->run(
            "INSERT OR IGNORE INTO platform_tokens(actype, platuid, token_digest)"
            " VALUES(?1, ?2, ?3)",
            {token.actype, token.platuid, DevSecrets::tokenDigest(token.accessToken)});
    }
    endpoints_ = std::make_unique<DevEndpoints>(*store_, *pictures_, options_.session);

    if (isHTTPS()) {
        auto tls = std::make_unique<httplib::SSLServer>(options_.certificateFile.c_str(),
                                                        options_.privateKeyFile.c_str());
        if (!tls->is_valid()) {
            if (error) *error = "cannot load the certificate or key";
            endpoints_.reset();
            store_.reset();
            return 0;
        }
        server_ = std::move(tls);
    } else {
        server_ = std::make_unique<httplib::Server>();
    }
    httplib::Server& server = *server_;
    server.set_payload_max_length(kMaxBodyBytes);
    server.set_keep_alive_timeout(2);
    server.Get(R"(/vesk/pic/([^/]+))",
               [this](const httplib::Request& q, httplib::Response& s) { servePicture(q, s); });
    auto endpoint = [this](const httplib::Request& q, httplib::Response& s) {
        serveEndpoint(q, s);
    };
    server.Get(R"(/vesk/([^/]*))", endpoint);
    server.Post(R"(/vesk/([^/]*))", endpoint);
    server.set_error_handler([](const httplib::Request&, httplib::Response& s) {
        if (s.body.empty()) sendJSON(s, DevEndpoints::refuse("没有这个地址", s.status));
    });
    if (options_.log) {
        server.set_logger(
            [log = options_.log](const httplib::Request& q, const httplib::Response& s) {
                log(q.method + " " + q.path + " " + std::to_string(s.status));
            });
    }

    port_ = port == 0 ? server.bind_to_any_port(options_.host)
                      : (server.bind_to_port(options_.host, port) ? port : -1);
    if (port_ <= 0) {
        if (error) *error = "cannot listen on " + options_.host + ":" + std::to_string(port);
        port_ = 0;
        server_.reset();
        endpoints_.reset();
        store_.reset();
        return 0;
    }
    thread_ = std::thread([&server] { server.listen_after_bind(); });
    // A stop() before the loop runs would be lost: wait until it runs (it marks
    // itself running first thing).
    for (int i = 0; i < 5000 && !server.is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return port_;
}

void DevServer::stop() {
    if (!server_) return;
    server_->stop();
    if (thread_.joinable()) thread_.join();
    server_.reset();
    endpoints_.reset();
    store_.reset();
}

std::string DevServer::pictureBase(const httplib::Request& request) const {
    if (!options_.publicAddress.empty()) return options_.publicAddress + "/vesk/pic/";
    std::string host = request.get_header_value("Host");
    if (!isPlainHost(host)) host = options_.host + ":" + std::to_string(port_);
    return std::string(isHTTPS() ? "https://" : "http://") + host + "/vesk/pic/";
}

void DevServer::servePicture(const httplib::Request& request, httplib::Response& response) {
    const std::string name = request.matches[1];
    std::optional<std::string> path = pictures_->pathForName(name);
    std::ifstream in;
    if (path) in.open(*path, std::ios::binary);
    if (!in.is_open()) {
        sendJSON(response, DevEndpoints::refuse("图片不存在", 404));
        return;
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    response.set_header("Cache-Control", "max-age=86400");
    response.set_content(std::move(bytes), DevPictures::contentType(name));
}

void DevServer::serveEndpoint(const httplib::Request& request, httplib::Response& response) {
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

    DevRequest call;
    for (const auto& [key, value] : request.params) call.params.insert_or_assign(key, value);
    for (const auto& [key, part] : request.files) {
        if (key == "pic")
            call.picture = part.content;
        else if (part.filename.empty())
            call.params.insert_or_assign(key, part.content);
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

    DevReply reply;
    {
        std::lock_guard lock(storeMutex_);
        endpoints_->resolveSession(call, cookieValue(request, kSessionCookie));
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
