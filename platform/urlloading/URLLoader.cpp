#include "platform/urlloading/URLLoader.h"

#include <curl/curl.h>
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <limits>
#include <system_error>
#include <utility>

#include "platform/foundation/CFRunLoopSourceSignalBatch.h"
#include "platform/foundation/NSRunLoop.h"
#include "platform/foundation/NSThread.h"
#include "platform/urlloading/NSInputStream.h"
#include "platform/urlloading/SecTrust.h"
#include "platform/urlloading/detail/ReplyHead.h"

// How the loader thread works.
//  (1) Only the loader thread touches the multi handle, the easy handles and
//      transfers_. Other threads hand it commands (start, cancel, resume) through
//      commands_ and wake it through an eventfd it waits on beside its sockets, only
//      when it is about to wait (sleeping_): commands posted while it works are taken
//      at its next pass without a wake-up, all of them under one lock.
//  (2) A pass: run the commands, let libcurl work, collect finished exchanges,
//      then look for time-outs at one reading of the clock, then wait for sockets,
//      a wake-up, or the next deadline.
//  (3) Every exchange ends through finish(), which removes it from the multi handle
//      and from transfers_ before it tells the client, so a client that starts or
//      cancels from inside loaderDidComplete finds consistent state. Its record (and
//      the reset of its easy handle) goes after the pass has woken the clients.
//  (4) Clients hear of their events at the end of a pass (loaderDidFinishPass), so a
//      reply whose head, body and end arrive together wakes its reader once. A pass
//      that brought nothing but upload progress, or a reply head without any of its
//      body, calls its client only kHandOverDelay later (real time), unless another
//      event of the exchange comes first and takes them along: a small request's "body
//      sent" and its reply, and a head that a server writes apart from its body, then
//      reach the reader with one wake-up, while a long upload still reports every few
//      ms and a slow body's head is not held longer than that. The clients' wake-ups of
//      one pass go out together (CFRunLoopSourceSignalBatch): a run loop serving several
//      of them is woken once and performs them all in one turn.
//  (5) The server-trust modes rely on libcurl matching a connection for reuse only
//      when its TLS settings match: a Capture exchange (peer check off, no pin) never
//      completes a handshake, so it never leaves a connection behind; an Approved
//      exchange carries the approved key as a pin, so its connection is reused only
//      by exchanges approved for that same key; System exchanges check the peer.
//  (6) With nothing to do the loader sleeps at once, also right after a pass that handed
//      replies over, when the next request is likely to follow within microseconds: a
//      look for it before sleeping saved that request a wake-up on an idle machine, but
//      burnt the processor on every reply, and on a busy one took the core the client
//      needed to send it.
//  (7) An exchange's activity (its start, bytes sent or received) is dated by the clock
//      read at the start of the pass in which it happened, never by a reading taken
//      after it: the bytes of a pass move after that reading. Under a virtual clock
//      another thread may move time as soon as it sees the bytes (a test's server got
//      the request, then time moves towards the time-out); a reading taken after the
//      bytes moved would date them later and push the time-out back by as much.
//  (8) The main thread's loader is the same machine driven from the main run loop's
//      waits (a ForeignEventLoop): libcurl names the sockets to watch and its next
//      timer through callbacks (its socket interface), the run loop polls them beside
//      its own, and the pass after the wait acts on what was ready. Its thread is the
//      run loop's, so (1) holds with "the main thread" for "the loader thread"; a
//      post from another thread wakes the run loop. A nested wait inside a pass (a
//      client that runs the loop) leaves the loader alone until the pass is over.
//  (9) An exchange the main thread starts on its own loader goes out at once: start()
//      runs a pass of its own (unless one runs already) instead of leaving the request
//      to the pass after the run loop's next wait, a whole turn and wait later.
// (10) A request goes out at most once, a GET or HEAD at most twice. libcurl sends a
//      request again by itself, up to five times, on another kept connection or a new one,
//      when the kept connection it used closes before any byte of the reply: the server
//      may have read it and acted on it all the same (a POST that stores a card stores it
//      again each time). libcurl calls Transfer::onPrerequest before every attempt, its own
//      repeats included, and the redirects it would follow are not asked of it (the
//      connection and the session follow them as exchanges of their own), so that call
//      counts the attempts: one more than a method allows is refused there, and the
//      exchange fails with NSURLErrorNetworkConnectionLost. A GET or HEAD, which a server
//      may take twice, keeps one repeat: a kept connection the server closed just as the
//      request came.

namespace {

constexpr const char* kUserAgent = "Vesk CFNetwork/1.0";
// How long upload progress or a reply head alone may wait for the exchange's next
// event (4).
constexpr std::chrono::milliseconds kHandOverDelay{2};

using HostClock = std::chrono::steady_clock;

// Whether every coding of a Content-Encoding value is one the transfer decodes. A body in
// any other coding (a service's own cipher, say) is handed over as it came, as the
// platform does, instead of failing the load.
bool loaderDecodesAll(std::string_view encodings) {
    static const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    size_t start = 0;
    while (start <= encodings.size()) {
        size_t end = encodings.find(',', start);
        if (end == std::string_view::npos) end = encodings.size();
        const std::string_view coding = ReplyHead::trim(encodings.substr(start, end - start));
        auto is = [coding](std::string_view name) {
            return HTTPHeaderFields::namesEqual(coding, name);
        };
        const bool known = coding.empty() || is("identity") || is("gzip") || is("x-gzip") ||
                           is("deflate") || (is("br") && (info->features & CURL_VERSION_BROTLI)) ||
                           (is("zstd") && (info->features & CURL_VERSION_ZSTD));
        if (!known) return false;
        start = end + 1;
    }
    return true;
}

// Whether the text holds a line break, which would end a header line early.
bool endsLine(std::string_view text) {
    return text.find('\r') != std::string_view::npos || text.find('\n') != std::string_view::npos;
}

Data derOf(X509* x509) {
    unsigned char* buffer = nullptr;
    const int length = i2d_X509(x509, &buffer);
    if (length <= 0) return Data();
    Data der(buffer, static_cast<size_t>(length));
    OPENSSL_free(buffer);
    return der;
}

// "sha256//<base64 of the SHA-256 of the leaf's SubjectPublicKeyInfo>", libcurl's pin form.
std::string pinForLeaf(const Data& leafDER) {
    const unsigned char* p = leafDER.bytes();
    X509* x509 = d2i_X509(nullptr, &p, static_cast<long>(leafDER.length()));
    if (!x509) return std::string();
    unsigned char* spki = nullptr;
    const int length = i2d_PUBKEY(X509_get0_pubkey(x509), &spki);
    X509_free(x509);
    if (length <= 0) return std::string();
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(spki, static_cast<size_t>(length), digest);
    OPENSSL_free(spki);
    unsigned char base64[64];
    const int n = EVP_EncodeBlock(base64, digest, sizeof digest);
    return "sha256//" + std::string(reinterpret_cast<char*>(base64), static_cast<size_t>(n));
}

NSURLErrorCode codeForVerifyResult(long verifyResult) {
    switch (verifyResult) {
        case X509_V_ERR_CERT_HAS_EXPIRED:
            return NSURLErrorServerCertificateHasBadDate;
        case X509_V_ERR_CERT_NOT_YET_VALID:
            return NSURLErrorServerCertificateNotYetValid;
        default:
            return NSURLErrorServerCertificateUntrusted;
    }
}

NSURLErrorCode codeForCurl(CURLcode code) {
    switch (code) {
        case CURLE_UNSUPPORTED_PROTOCOL:
            return NSURLErrorUnsupportedURL;
        case CURLE_URL_MALFORMAT:
            return NSURLErrorBadURL;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return NSURLErrorCannotFindHost;
        case CURLE_COULDNT_CONNECT:
            return NSURLErrorCannotConnectToHost;
        case CURLE_OPERATION_TIMEDOUT:
            return NSURLErrorTimedOut;
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_PARTIAL_FILE:
        case CURLE_GOT_NOTHING:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM:
            return NSURLErrorNetworkConnectionLost;
        case CURLE_WEIRD_SERVER_REPLY:
            return NSURLErrorCannotParseResponse;
        case CURLE_BAD_CONTENT_ENCODING:
            return NSURLErrorCannotDecodeContentData;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_SETFAILED:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_SHUTDOWN_FAILED:
        case CURLE_SSL_CACERT_BADFILE:
            return NSURLErrorSecureConnectionFailed;
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
            return NSURLErrorServerCertificateUntrusted;
        case CURLE_SSL_CERTPROBLEM:
            return NSURLErrorClientCertificateRejected;
        case CURLE_TOO_MANY_REDIRECTS:
            return NSURLErrorHTTPTooManyRedirects;
        case CURLE_FILESIZE_EXCEEDED:
            return NSURLErrorCannotDecodeRawData;
        default:
            return NSURLErrorUnknown;
    }
}

struct SlistDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

std::optional<NSURL> urlOf(const std::string& text) { return NSURL::URLWithString(text); }

}  // namespace

struct URLLoader::MultiHandle {
    CURLM* multi = nullptr;
    ~MultiHandle() {
        if (multi) curl_multi_cleanup(multi);
    }
};

struct URLLoader::Transfer {
    URLLoader* loader = nullptr;
    TransferId id = 0;
    bool touched = false;  // its client is in touched_ for this pass
    URLLoaderRequest request;
    std::shared_ptr<URLLoaderClient> client;
    std::unique_ptr<CURL, EasyRelease> easy;  // reset and kept for the next exchange
    std::unique_ptr<curl_slist, SlistDeleter> headerList;
    std::string pin;
    char errorText[CURL_ERROR_SIZE] = {};
    NSTimeInterval lastActivity = 0;
    bool paused = false;
    // Upload progress or a head waits to be handed over until then (4); nullopt: none
    // waits.
    std::optional<HostClock::time_point> handOverDue;

    // Events came that may wait a little for the next ones (4).
    void hold() {
        lastActivity = loader->passStart_;  // (7)
        if (!touched && !handOverDue) handOverDue = HostClock::now() + kHandOverDelay;
    }

    // Attempts at sending the request, and how many its method allows (10).
    uint8_t attempts = 0;
    uint8_t allowedAttempts = 1;
    bool repeatRefused = false;  // libcurl would have sent it again: refused (10)

    ReplyHead head;  // the reply head being read
    bool headDelivered = false;

    int64_t uploadReported = 0;
    int64_t uploadExpected = -1;
    bool streamOpened = false;
    std::optional<NSError> streamError;
    std::vector<Data> peerChain;

    void touch() {
        lastActivity = loader->passStart_;  // (7)
        loader->touch(*this);
    }

    static size_t onHeader(char* buffer, size_t size, size_t count, void* self);
    static size_t onWrite(char* buffer, size_t size, size_t count, void* self);
    static size_t onRead(char* buffer, size_t size, size_t count, void* self);
    static int onProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t ulnow);
    static int onPrerequest(void* self, char*, char*, int, int);
    static CURLcode onSSLContext(CURL*, void* sslContext, void* self);
    static CURLcode onSystemSSLContext(CURL*, void* sslContext, void* self);
    static int onVerify(X509_STORE_CTX* store, void* self);
};

size_t URLLoader::Transfer::onHeader(char* buffer, size_t size, size_t count, void* self) {
    auto& t = *static_cast<Transfer*>(self);
    const size_t length = size * count;
    t.lastActivity = t.loader->passStart_;  // (7); a head's lines go with the head (4)
    switch (t.head.read(std::string_view(buffer, length))) {
        case ReplyHead::Line::TooLong:
            return 0;  // aborts: a head this long is no reply
        case ReplyHead::Line::Status:
            if (t.head.status() == 0) {
                long code = 0;
                curl_easy_getinfo(t.easy.get(), CURLINFO_RESPONSE_CODE, &code);
                t.head.setStatus(code);
            }
            break;
        case ReplyHead::Line::Field:
            if (HTTPHeaderFields::namesEqual(t.head.lastName(), "Content-Encoding") &&
                !loaderDecodesAll(t.head.lastValue()))
                curl_easy_setopt(t.easy.get(), CURLOPT_HTTP_CONTENT_DECODING, 0L);
            break;
        case ReplyHead::Line::End:
            if (!t.headDelivered) {
                t.headDelivered = true;
                t.hold();  // (4)
                t.client->loaderDidReceiveHead(t.head.status(), t.head.version(),
                                               t.head.takeHeaders(), t.head.takeSetCookieLines());
                t.head = ReplyHead();
            }
            break;
        case ReplyHead::Line::Ignored:
        case ReplyHead::Line::Interim:
            break;
    }
    return length;
}

size_t URLLoader::Transfer::onWrite(char* buffer, size_t size, size_t count, void* self) {
    auto& t = *static_cast<Transfer*>(self);
    const size_t length = size * count;
    if (length == 0) return 0;
    if (!t.client->loaderCanAcceptData()) {
        t.paused = true;
        return CURL_WRITEFUNC_PAUSE;  // the same bytes come again after resume
    }
    t.touch();
    t.client->loaderDidReceiveData(reinterpret_cast<const uint8_t*>(buffer), length);
    return length;
}

size_t URLLoader::Transfer::onRead(char* buffer, size_t size, size_t count, void* self) {
    auto& t = *static_cast<Transfer*>(self);
    NSInputStream& stream = *t.request.bodyStream;
    if (!t.streamOpened) {
        t.streamOpened = true;
        if (stream.streamStatus() == NSStreamStatusNotOpen) stream.open();
    }
    if (stream.streamStatus() == NSStreamStatusError) {
        t.streamError = stream.streamError();
        return CURL_READFUNC_ABORT;
    }
    const NSInteger n = stream.read(reinterpret_cast<uint8_t*>(buffer), size * count);
    if (n < 0) {
        t.streamError = stream.streamError().value_or(NSError(NSPOSIXErrorDomain, EIO));
        return CURL_READFUNC_ABORT;
    }
    t.touch();
    return static_cast<size_t>(n);
}

int URLLoader::Transfer::onProgress(void* self, curl_off_t, curl_off_t, curl_off_t,
                                    curl_off_t ulnow) {
    auto& t = *static_cast<Transfer*>(self);
    if (ulnow > t.uploadReported && !t.headDelivered) {
        const int64_t sent = ulnow - t.uploadReported;
        t.uploadReported = ulnow;
        t.hold();  // (4)
        t.client->loaderDidSendBodyData(sent, ulnow, t.uploadExpected);
    }
    return 0;
}

int URLLoader::Transfer::onPrerequest(void* self, char*, char*, int, int) {
    // A Capture exchange must never reach the point of sending: its handshake is
    // always stopped. Should a connection get here anyway, nothing is sent.
    auto& t = *static_cast<Transfer*>(self);
    if (t.request.trust == URLLoaderRequest::Trust::Capture) return CURL_PREREQFUNC_ABORT;
    if (++t.attempts > t.allowedAttempts) {  // (10)
        t.repeatRefused = true;
        return CURL_PREREQFUNC_ABORT;
    }
    return CURL_PREREQFUNC_OK;
}

CURLcode URLLoader::Transfer::onSSLContext(CURL*, void* sslContext, void* self) {
    auto* ctx = static_cast<SSL_CTX*>(sslContext);
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
    SSL_CTX_set_cert_verify_callback(ctx, &Transfer::onVerify, self);
    return CURLE_OK;
}

CURLcode URLLoader::Transfer::onSystemSSLContext(CURL*, void* sslContext, void*) {
    // The system's roots as SecTrust knows them (not libcurl's own bundle path).
    auto* ctx = static_cast<SSL_CTX*>(sslContext);
    X509_STORE* roots = SecTrustSystemRoots();
    X509_STORE_up_ref(roots);
    SSL_CTX_set_cert_store(ctx, roots);
    // Validity dates are judged on the kit's calendar, as SecTrust judges them.
    X509_VERIFY_PARAM_set_time(SSL_CTX_get0_param(ctx), static_cast<time_t>(Clock::wallTime()));
    return CURLE_OK;
}

int URLLoader::Transfer::onVerify(X509_STORE_CTX* store, void* self) {
    auto& t = *static_cast<Transfer*>(self);
    X509* leaf = X509_STORE_CTX_get0_cert(store);
    std::vector<Data> chain;
    if (leaf) chain.push_back(derOf(leaf));
    if (STACK_OF(X509)* sent = X509_STORE_CTX_get0_untrusted(store)) {
        for (int i = 0; i < sk_X509_num(sent) && chain.size() < 16; ++i) {
            X509* c = sk_X509_value(sent, i);
            if (leaf && X509_cmp(c, leaf) == 0) continue;
            chain.push_back(derOf(c));
        }
    }
    if (t.request.trust == URLLoaderRequest::Trust::Approved && !chain.empty() &&
        chain.front() == t.request.approvedLeaf)
        return 1;
    t.peerChain = std::move(chain);
    X509_STORE_CTX_set_error(store, X509_V_ERR_APPLICATION_VERIFICATION);
    return 0;
}

void URLLoader::touch(Transfer& transfer) {
    if (transfer.touched) return;
    transfer.touched = true;
    transfer.handOverDue.reset();  // what waited goes along with this pass (4)
    touched_.push_back(transfer.client);
}

bool URLLoader::endPass() {
    std::optional<HostClock::time_point> now;  // read once, and only when something waits
    for (auto& [id, t] : transfers_) {
        if (t->handOverDue) {
            if (!now) now = HostClock::now();
            if (*t->handOverDue <= *now) touch(*t);
        }
        t->touched = false;
    }
    // A client's wake-up may start or cancel exchanges, which touch touched_ again.
    waking_.swap(touched_);
    const bool woke = !waking_.empty();
    {
        CFRunLoopSourceSignalBatch batch;  // (4)
        for (const auto& client : waking_) client->loaderDidFinishPass();
    }
    waking_.clear();
    underWay_.fetch_sub(retired_.size(), std::memory_order_acq_rel);
    retired_.clear();  // (3)
    return woke;
}

int URLLoader::handOverWaitMilliseconds() const {
    std::optional<HostClock::time_point> earliest;
    for (const auto& [id, t] : transfers_)
        if (t->handOverDue && (!earliest || *t->handOverDue < *earliest)) earliest = t->handOverDue;
    if (!earliest) return 60000;
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(*earliest - HostClock::now()).count();
    return static_cast<int>(std::clamp<int64_t>(left, 0, 60000));
}

void* URLLoader::takeEasyHandle() {
    if (spareHandles_.empty()) return curl_easy_init();
    void* easy = spareHandles_.back();
    spareHandles_.pop_back();
    return easy;
}

void URLLoader::returnEasyHandle(void* easy) {
    curl_easy_reset(static_cast<CURL*>(easy));
    if (spareHandles_.size() < 32)
        spareHandles_.push_back(easy);
    else
        curl_easy_cleanup(static_cast<CURL*>(easy));
}

// The main run loop's side of the main thread's loader (8).
class URLLoader::RunLoopDriver final : public ForeignEventLoop {
public:
    explicit RunLoopDriver(URLLoader& loader) : loader_(loader) {}
    NSTimeInterval prepare(std::vector<pollfd>& fds) override { return loader_.prepareWait(fds); }
    bool finish(const pollfd* fds, size_t count) override {
        return loader_.passAfterWait(fds, count);
    }

private:
    URLLoader& loader_;
};

URLLoader& URLLoader::shared() {
    // Lives for the process: its thread serves every connection until exit.
    static URLLoader* loader = new URLLoader(Driver::OwnThread);
    return *loader;
}

URLLoader& URLLoader::mainThread() {
    // Lives for the process, as the main run loop does.
    static URLLoader* loader = new URLLoader(Driver::MainRunLoop);
    return *loader;
}

namespace {

int64_t hostNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(HostClock::now().time_since_epoch())
        .count();
}

}  // namespace

URLLoader::URLLoader(Driver driver) : multi_(std::make_unique<MultiHandle>()), kind_(driver) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    multi_->multi = curl_multi_init();
    if (kind_ == Driver::MainRunLoop) {
        // (8) libcurl's socket interface: it says what to watch and when its timer is due.
        auto onSocket = +[](CURL*, curl_socket_t socket, int what, void* self, void*) -> int {
            auto& sockets = static_cast<URLLoader*>(self)->sockets_;
            std::erase_if(sockets, [socket](const auto& s) { return s.first == socket; });
            short events = 0;
            if (what == CURL_POLL_IN || what == CURL_POLL_INOUT) events |= POLLIN;
            if (what == CURL_POLL_OUT || what == CURL_POLL_INOUT) events |= POLLOUT;
            if (events) sockets.emplace_back(socket, events);
            return 0;
        };
        auto onTimer = +[](CURLM*, long milliseconds, void* self) -> int {
            static_cast<URLLoader*>(self)->curlDue_ =
                milliseconds < 0 ? -1 : hostNanoseconds() + int64_t(milliseconds) * 1000000;
            return 0;
        };
        curl_multi_setopt(multi_->multi, CURLMOPT_SOCKETFUNCTION, onSocket);
        curl_multi_setopt(multi_->multi, CURLMOPT_SOCKETDATA, this);
        curl_multi_setopt(multi_->multi, CURLMOPT_TIMERFUNCTION, onTimer);
        curl_multi_setopt(multi_->multi, CURLMOPT_TIMERDATA, this);
        driver_ = std::make_shared<RunLoopDriver>(*this);
        NSRunLoop::mainRunLoop()->addForeignEventLoop(driver_);
        return;
    }
    wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd_ < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
    thread_ = std::thread([this] { run(); });
    thread_.detach();
}

void URLLoader::post(Command command) {
    bool wake = false;
    {
        std::lock_guard lock(mutex_);
        commands_.push_back(std::move(command));
        wake = std::exchange(sleeping_, false);
    }
    if (!wake) return;
    if (kind_ == Driver::MainRunLoop) {
        NSRunLoop::mainRunLoop()->wakeUp();
        return;
    }
    const uint64_t one = 1;
    while (::write(wakeFd_, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

URLLoader::TransferId URLLoader::start(URLLoaderRequest request,
                                       std::shared_ptr<URLLoaderClient> client) {
    const TransferId id = nextId_.fetch_add(1);
    underWay_.fetch_add(1, std::memory_order_acq_rel);
    post(Command{Command::Kind::Start, id, std::move(request), std::move(client)});
    // (9)
    if (kind_ == Driver::MainRunLoop && NSThread::isMainThread() && !inPass_)
        passAfterWait(nullptr, 0);
    return id;
}

void URLLoader::cancel(TransferId id) { post(Command{Command::Kind::Cancel, id, {}, nullptr}); }

void URLLoader::resume(TransferId id) { post(Command{Command::Kind::Resume, id, {}, nullptr}); }

void URLLoader::runCommand(Command& command) {
    if (command.kind == Command::Kind::Start) {
        startNow(command.id, std::move(command.request), std::move(command.client));
        return;
    }
    auto it = transfers_.find(command.id);
    if (it == transfers_.end()) return;
    Transfer& t = *it->second;
    if (command.kind == Command::Kind::Cancel) {
        finish(t, URLLoaderResult{NSURLErrorMake(NSURLErrorCancelled, urlOf(t.request.url)), {}});
    } else if (t.paused) {
        t.paused = false;
        t.touch();
        curl_easy_pause(t.easy.get(), CURLPAUSE_CONT);
    }
}

void URLLoader::startNow(TransferId id, URLLoaderRequest request,
                         std::shared_ptr<URLLoaderClient> client) {
    auto transfer = std::make_unique<Transfer>();
    Transfer& t = *transfer;
    t.loader = this;
    t.id = id;
    t.request = std::move(request);
    t.client = std::move(client);
    t.easy =
        std::unique_ptr<CURL, EasyRelease>(static_cast<CURL*>(takeEasyHandle()), EasyRelease{this});
    t.lastActivity = passStart_;  // (7)
    CURL* e = t.easy.get();
    const URLLoaderRequest& r = t.request;

    curl_easy_setopt(e, CURLOPT_URL, r.url.c_str());
    curl_easy_setopt(e, CURLOPT_PRIVATE, &t);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_PROXY, "");  // the simulated phone has no proxy settings
    curl_easy_setopt(e, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.errorText);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::onWrite);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &Transfer::onProgress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_PREREQFUNCTION, &Transfer::onPrerequest);
    curl_easy_setopt(e, CURLOPT_PREREQDATA, &t);

    // Method and body. GET and HEAD send no body, as on the platform.
    t.allowedAttempts = r.method == "GET" || r.method == "HEAD" ? 2 : 1;  // (10)
    const bool hasBody = (r.body || r.bodyStream) && r.method != "GET" && r.method != "HEAD";
    if (r.method == "HEAD") {
        curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    } else if (r.method == "GET") {
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    } else if (hasBody || r.method == "POST" || r.method == "PUT" || r.method == "PATCH") {
        curl_easy_setopt(e, CURLOPT_POST, 1L);
        if (r.bodyStream && hasBody) {
            curl_easy_setopt(e, CURLOPT_READFUNCTION, &Transfer::onRead);
            curl_easy_setopt(e, CURLOPT_READDATA, &t);
            curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE,
                             static_cast<curl_off_t>(r.bodyStreamLength));
            t.uploadExpected = r.bodyStreamLength;
        } else {
            static const char kEmpty[] = "";
            const size_t length = hasBody ? r.body->length() : 0;
            curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(length));
            curl_easy_setopt(e, CURLOPT_POSTFIELDS,
                             length ? reinterpret_cast<const char*>(r.body->bytes()) : kEmpty);
            t.uploadExpected = static_cast<int64_t>(length);
        }
        if (r.method != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, r.method.c_str());
    } else {
        curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, r.method.c_str());
    }

    // Header fields: libcurl writes Host, Content-Length and Transfer-Encoding itself.
    curl_slist* list = nullptr;
    bool hasExpect = false, hasUserAgent = false, hasAcceptEncoding = false;
    std::string line;
    for (const auto& [name, value] : r.headers) {
        if (HTTPHeaderFields::namesEqual(name, "Content-Length") ||
            HTTPHeaderFields::namesEqual(name, "Host"))
            continue;
        if (endsLine(name) || name.find(':') != std::string::npos || endsLine(value))
            continue;  // a field that would split the request is not sent
        hasExpect |= HTTPHeaderFields::namesEqual(name, "Expect");
        hasUserAgent |= HTTPHeaderFields::namesEqual(name, "User-Agent");
        hasAcceptEncoding |= HTTPHeaderFields::namesEqual(name, "Accept-Encoding");
        line.assign(name).append(value.empty() ? ";" : ": ").append(value);
        list = curl_slist_append(list, line.c_str());
    }
    if (!hasExpect) list = curl_slist_append(list, "Expect:");  // no 100-continue round trip
    if (!hasUserAgent) curl_easy_setopt(e, CURLOPT_USERAGENT, kUserAgent);
    if (!hasAcceptEncoding)
        curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");  // and decode the body
    t.headerList.reset(list);
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, list);

    switch (r.trust) {
        case URLLoaderRequest::Trust::System:
            curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
            curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
            curl_easy_setopt(e, CURLOPT_SSL_CTX_FUNCTION, &Transfer::onSystemSSLContext);
            break;
        case URLLoaderRequest::Trust::Approved:
            t.pin = pinForLeaf(r.approvedLeaf);
            curl_easy_setopt(e, CURLOPT_PINNEDPUBLICKEY, t.pin.c_str());
            [[fallthrough]];
        case URLLoaderRequest::Trust::Capture:
            curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 0L);
            curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 0L);
            curl_easy_setopt(e, CURLOPT_SSL_SESSIONID_CACHE, 0L);
            curl_easy_setopt(e, CURLOPT_SSL_CTX_FUNCTION, &Transfer::onSSLContext);
            curl_easy_setopt(e, CURLOPT_SSL_CTX_DATA, &t);
            break;
    }

    transfers_.emplace(id, std::move(transfer));
    if (curl_multi_add_handle(multi_->multi, e) != CURLM_OK) {
        finish(t, URLLoaderResult{NSURLErrorMake(NSURLErrorUnknown, urlOf(t.request.url)), {}});
    }
}

void URLLoader::finish(Transfer& transfer, URLLoaderResult result) {
    auto it = transfers_.find(transfer.id);
    if (it == transfers_.end()) return;
    std::unique_ptr<Transfer> owned = std::move(it->second);
    transfers_.erase(it);
    curl_multi_remove_handle(multi_->multi, owned->easy.get());
    std::shared_ptr<URLLoaderClient> client = owned->client;
    if (!owned->touched) touched_.push_back(client);  // (4)
    retired_.push_back(std::move(owned));             // (3)
    client->loaderDidComplete(std::move(result));
}

void URLLoader::checkTimeouts(NSTimeInterval now) {
    std::vector<Transfer*> expired;
    for (auto& [id, t] : transfers_) {
        const NSTimeInterval timeout = t->request.timeout > 0 ? t->request.timeout : 60;
        if (!t->paused && now - t->lastActivity >= timeout) expired.push_back(t.get());
    }
    for (Transfer* t : expired)
        finish(*t, URLLoaderResult{NSURLErrorMake(NSURLErrorTimedOut, urlOf(t->request.url)), {}});
}

int URLLoader::waitMilliseconds(NSTimeInterval now) const {
    if (transfers_.empty()) return 60000;
    // Virtual time moves without telling the loader, so it looks often.
    if (Clock::isVirtual()) return 5;
    NSTimeInterval next = 60;
    for (const auto& [id, t] : transfers_) {
        if (t->paused) continue;
        const NSTimeInterval timeout = t->request.timeout > 0 ? t->request.timeout : 60;
        next = std::min(next, t->lastActivity + timeout - now);
    }
    return static_cast<int>(std::clamp(std::ceil(next * 1000), 1.0, 60000.0));
}

void URLLoader::perform(const pollfd* fds, size_t count) {
    CURLM* multi = multi_->multi;
    int running = 0;
    if (kind_ == Driver::OwnThread) {
        curl_multi_perform(multi, &running);
    } else {
        for (size_t i = 0; i < count; ++i) {
            if (!fds[i].revents) continue;
            int mask = 0;
            if (fds[i].revents & (POLLIN | POLLHUP)) mask |= CURL_CSELECT_IN;
            if (fds[i].revents & POLLOUT) mask |= CURL_CSELECT_OUT;
            if (fds[i].revents & (POLLERR | POLLNVAL)) mask |= CURL_CSELECT_ERR;
            curl_multi_socket_action(multi, fds[i].fd, mask, &running);
        }
        // A timer due now (a handle just added is due at once) may set the next at once.
        for (int round = 0; round < 8 && curlDue_ >= 0 && curlDue_ <= hostNanoseconds(); ++round) {
            curlDue_ = -1;
            curl_multi_socket_action(multi, CURL_SOCKET_TIMEOUT, 0, &running);
        }
    }
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
        if (message->msg != CURLMSG_DONE) continue;
        Transfer* t = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&t));
        if (!t) continue;
        const CURLcode code = message->data.result;
        URLLoaderResult result;
        const bool whole = code == CURLE_OK && t->headDelivered;
        const auto url = whole ? std::nullopt : urlOf(t->request.url);  // for errors only
        if (whole) {
            // a whole reply
        } else if (code == CURLE_OK) {
            result.error = NSURLErrorMake(NSURLErrorBadServerResponse, url);
        } else if (t->repeatRefused) {
            // (10) The request went out and its connection closed before a reply.
            NSError error = NSURLErrorMake(NSURLErrorNetworkConnectionLost, url);
            error.setObject(NSDebugDescriptionErrorKey,
                            std::string("the connection closed before the reply; the request "
                                        "is not sent again"));
            result.error = std::move(error);
        } else if (!t->peerChain.empty()) {
            result.peerChain = std::move(t->peerChain);
            result.error = NSURLErrorMake(NSURLErrorServerCertificateUntrusted, url);
        } else if (t->streamError) {
            NSError error = NSURLErrorMake(NSURLErrorRequestBodyStreamExhausted, url);
            error.setObject(NSUnderlyingErrorKey, *t->streamError);
            result.error = std::move(error);
        } else {
            NSURLErrorCode mapped = codeForCurl(code);
            if (code == CURLE_PEER_FAILED_VERIFICATION) {
                long verifyResult = 0;
                curl_easy_getinfo(t->easy.get(), CURLINFO_SSL_VERIFYRESULT, &verifyResult);
                mapped = codeForVerifyResult(verifyResult);
            }
            NSError error = NSURLErrorMake(mapped, url);
            error.setObject(NSDebugDescriptionErrorKey,
                            std::string(t->errorText[0] ? t->errorText : curl_easy_strerror(code)));
            result.error = std::move(error);
        }
        finish(*t, std::move(result));
    }
}

void URLLoader::takeCommands() {
    {
        std::lock_guard lock(mutex_);
        running_.swap(commands_);  // both keep their room for the next passes
    }
    for (auto& command : running_) runCommand(command);
    running_.clear();
}

void URLLoader::run() {
    CURLM* multi = multi_->multi;
    for (;;) {
        passStart_ = Clock::now();  // (7)
        takeCommands();
        perform(nullptr, 0);
        const NSTimeInterval now = Clock::now();
        checkTimeouts(now);
        endPass();
        int wait = std::min(waitMilliseconds(now), handOverWaitMilliseconds());
        {
            std::lock_guard lock(mutex_);
            if (commands_.empty())
                sleeping_ = true;  // from here on a post wakes the loader (1), (6)
            else
                wait = 0;  // posted during the pass: look at the sockets and go on
        }
        curl_waitfd wakeup{wakeFd_, CURL_WAIT_POLLIN, 0};
        curl_multi_poll(multi, &wakeup, 1, wait, nullptr);
        {
            std::lock_guard lock(mutex_);
            sleeping_ = false;
        }
        if (wakeup.revents) {
            uint64_t count = 0;
            while (::read(wakeFd_, &count, sizeof count) < 0 && errno == EINTR) {
            }
        }
    }
}

NSTimeInterval URLLoader::prepareWait(std::vector<pollfd>& fds) {
    constexpr NSTimeInterval kNoLimit = std::numeric_limits<NSTimeInterval>::infinity();
    if (inPass_) return kNoLimit;  // (8)
    for (const auto& [socket, events] : sockets_) fds.push_back(pollfd{socket, events, 0});
    {
        std::lock_guard lock(mutex_);
        if (!commands_.empty()) return 0;
        sleeping_ = true;  // from here on a post wakes the run loop (1)
    }
    if (transfers_.empty() && curlDue_ < 0) return kNoLimit;
    int64_t wait = std::min(waitMilliseconds(Clock::now()), handOverWaitMilliseconds());
    if (curlDue_ >= 0) {
        const int64_t left = std::max<int64_t>(curlDue_ - hostNanoseconds(), 0);
        wait = std::min<int64_t>(wait, (left + 999999) / 1000000);
    }
    return NSTimeInterval(wait) / 1000;
}

bool URLLoader::passAfterWait(const pollfd* fds, size_t count) {
    if (inPass_) return false;  // (8)
    bool commands = false;
    {
        std::lock_guard lock(mutex_);
        sleeping_ = false;
        commands = !commands_.empty();
    }
    // A loader without exchanges, commands, a ready socket or a due timer has nothing to
    // do: a busy run loop asks after every turn.
    if (!commands && transfers_.empty() && (curlDue_ < 0 || curlDue_ > hostNanoseconds()) &&
        std::none_of(fds, fds + count, [](const pollfd& fd) { return fd.revents != 0; }))
        return false;
    inPass_ = true;
    passStart_ = Clock::now();  // (7)
    takeCommands();
    perform(fds, count);
    checkTimeouts(Clock::now());
    const bool woke = endPass();
    inPass_ = false;
    return woke;
}
