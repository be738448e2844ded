#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/NSError.h"
#include "platform/urlloading/HTTPHeaderFields.h"
#include "platform/urlloading/NSURLError.h"

class NSInputStream;
struct pollfd;

// One HTTP exchange as the loader runs it: a single request and its reply, no
// redirects (the connection and the session follow those themselves, asking their
// delegates), no cookies (the caller has put them into the headers). The request goes out
// once; a GET or HEAD goes out once more when the kept connection it went out on closed
// before any reply byte. Any other request whose connection closed so fails with
// NSURLErrorNetworkConnectionLost, since the server may have acted on it.
struct URLLoaderRequest {
    // How the TLS peer is judged.
    //  System: libcurl checks the chain against the system's roots and the host name.
    //  Capture: the handshake is stopped as soon as the server shows its chain, which
    //    is handed back (URLLoaderResult::peerChain) so that a delegate can judge it;
    //    nothing of the request is sent.
    //  Approved: the server must show the very leaf the delegate approved (and its
    //    key, which also keeps such connections apart from all others for reuse).
    enum class Trust { System, Capture, Approved };

    std::string method = "GET";
    std::string url;
    HTTPHeaderFields headers;
    std::shared_ptr<const Data> body;
    std::shared_ptr<NSInputStream> bodyStream;  // read on the loader thread
    int64_t bodyStreamLength = -1;              // -1: sent chunked
    NSTimeInterval timeout = 60;                // seconds without traffic
    Trust trust = Trust::System;
    Data approvedLeaf;  // DER, for Approved
};

// How an exchange ended.
struct URLLoaderResult {
    std::optional<NSError> error;  // nullopt: the reply arrived whole
    // Capture: the chain the server showed (DER, leaf first); empty otherwise.
    std::vector<Data> peerChain;
};

// What the loader reports of one exchange. Called on the loader thread, in this
// order: didSendBodyData*, didReceiveHead, (canAcceptData, didReceiveData)*,
// didComplete (always last, exactly once, also after cancel()).
class URLLoaderClient {
public:
    virtual ~URLLoaderClient() = default;
    virtual void loaderDidSendBodyData(int64_t bytesSent, int64_t totalSent,
                                       int64_t totalExpected) = 0;
    // The head of the final reply (informational 1xx replies are skipped). The
    // Set-Cookie lines come apart, as sent.
    virtual void loaderDidReceiveHead(int64_t status, std::string httpVersion,
                                      HTTPHeaderFields headers,
                                      std::vector<std::string> setCookieLines) = 0;
    // False pauses the exchange until URLLoader::resume(): the client has enough
    // bytes waiting. A paused exchange does not time out.
    virtual bool loaderCanAcceptData() = 0;
    virtual void loaderDidReceiveData(const uint8_t* bytes, size_t length) = 0;
    virtual void loaderDidComplete(URLLoaderResult result) = 0;
    // The loader has finished a pass in which this exchange had events: the moment
    // to wake whoever waits for them, once for all of them. Upload progress, or a
    // reply head, alone waits up to a few milliseconds for the exchange's next event
    // before this call.
    virtual void loaderDidFinishPass() {}
};

// Runs exchanges on one libcurl multi handle, so that connections are reused across
// requests. There are two:
//  shared(): the process's loader thread, for every exchange of every connection and
//    session but those below.
//  mainThread(): the main thread itself, inside the main run loop's waits (in every
//    mode), for plain-HTTP exchanges without a body stream whose events only the main
//    thread serves: their reply reaches the delegate without a hop through another
//    thread (two wake-ups fewer per request). TLS handshakes and body streams, which
//    may take long or block, stay on the loader thread.
//
// Thread: start, cancel and resume may be called from any thread; they hand the
// work to the loader's thread and return at once. A client hears its exchange's events
// on that thread.
// Time: idle time-outs read the kit's clock once per pass (under a virtual clock the
// loader looks every few milliseconds of real time); the traffic of a pass is dated by
// the clock at the pass's start.
class URLLoader {
public:
    using TransferId = uint64_t;

    static URLLoader& shared();
    static URLLoader& mainThread();

    TransferId start(URLLoaderRequest request, std::shared_ptr<URLLoaderClient> client);
    // Stops the exchange; the client then hears loaderDidComplete with
    // NSURLErrorCancelled (unless it had already completed).
    void cancel(TransferId id);
    // Lets a paused exchange take data again.
    void resume(TransferId id);
    // Exchanges started and not yet over, on every loader: their clients have not yet been
    // woken for their last report (loaderDidComplete). Any thread; a window shell's script
    // stands its virtual clock while there are some.
    size_t transfersUnderWay() const { return underWay_.load(std::memory_order_acquire); }

    struct Transfer;  // the loader thread's record of one exchange
    // Gives an easy handle back to the loader's spares.
    struct EasyRelease {
        URLLoader* loader = nullptr;
        void operator()(void* easy) const { loader->returnEasyHandle(easy); }
    };

private:
    // What other threads ask of the loader thread.
    struct Command {
        enum class Kind { Start, Cancel, Resume };
        Kind kind = Kind::Start;
        TransferId id = 0;
        URLLoaderRequest request;                 // Start
        std::shared_ptr<URLLoaderClient> client;  // Start
    };

    class RunLoopDriver;
    enum class Driver { OwnThread, MainRunLoop };

    explicit URLLoader(Driver driver);
    void run();
    // Lets libcurl move what a pass found ready (own thread: every exchange; main run
    // loop: the ready sockets and libcurl's due timer), then ends the exchanges it finished.
    void perform(const pollfd* fds, size_t count);
    // The main run loop's side: what to wait for, and the pass after the wait.
    NSTimeInterval prepareWait(std::vector<pollfd>& fds);
    bool passAfterWait(const pollfd* fds, size_t count);
    void post(Command command);
    void runCommand(Command& command);
    void takeCommands();  // runs every command posted so far
    void startNow(TransferId id, URLLoaderRequest request, std::shared_ptr<URLLoaderClient> client);
    void finish(Transfer& transfer, URLLoaderResult result);
    void checkTimeouts(NSTimeInterval now);
    int waitMilliseconds(NSTimeInterval now) const;

    // Marks the exchange's client to hear loaderDidFinishPass at the end of the pass.
    void touch(Transfer& transfer);
    // Wakes the clients the pass touched; answers whether there were any.
    bool endPass();
    // Milliseconds until the earliest upload progress or head that waits to be handed over.
    int handOverWaitMilliseconds() const;
    void* takeEasyHandle();
    void returnEasyHandle(void* easy);

    struct MultiHandle;
    std::unique_ptr<MultiHandle> multi_;
    std::vector<std::shared_ptr<URLLoaderClient>> touched_;  // loader thread only
    std::vector<std::shared_ptr<URLLoaderClient>> waking_;   // loader thread only: endPass's
    // Finished exchanges, destroyed (their easy handles reset) after the pass has woken
    // their clients. Loader thread only.
    std::vector<std::unique_ptr<Transfer>> retired_;
    std::vector<void*> spareHandles_;  // loader thread only: reset easy handles
    std::mutex mutex_;
    std::vector<Command> commands_;  // guarded by mutex_
    std::vector<Command> running_;   // loader thread only: the commands taken for a pass
    bool sleeping_ = false;          // guarded by mutex_: the loader waits and must be woken
    int wakeFd_ = -1;                // own thread: eventfd the loader waits on beside its sockets
    std::shared_ptr<RunLoopDriver> driver_;  // main run loop
    // Main run loop: the sockets libcurl asks to watch (descriptor, poll events) and when
    // its timer falls due (host clock, nanoseconds; -1: none).
    std::vector<std::pair<int, short>> sockets_;
    int64_t curlDue_ = -1;
    bool inPass_ = false;  // main run loop: a pass runs (a nested wait leaves it alone)
    const Driver kind_;
    static inline std::atomic<TransferId> nextId_{1};
    // Up in start(), down once retired and woken; one count for every loader.
    static inline std::atomic<size_t> underWay_{0};
    NSTimeInterval passStart_ = 0;  // loader thread only: the clock at the current pass's start
    std::unordered_map<TransferId, std::unique_ptr<Transfer>> transfers_;  // loader thread only
    std::thread thread_;
};
