/*
 * Joins requests for the same URL into one network operation and hands its reports to the callers
 * still registered for it. A request is registered under barrierQueue_, and the first one for a
 * URL also builds and queues the operation inside that same section. The operation's blocks come
 * back through progressed(), completed() and cancelled(), which look the entry up by URL and id.
 * The settings have a mutex of their own, taken inside the barrier section while an operation is
 * built, so code holding settingsMutex_ must not enter barrierQueue_.
 */
#include "images/WIWebImageDownloader.h"

#include <algorithm>

#include "platform/foundation/DeviceFolder.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NSOperationQueue.h"
#include "platform/urlloading/NSURLError.h"

// Callers and downloads.
//  (1) URLCallbacks_ holds, per URL, the one download under way and its callers. It is
//      read and written only in blocks on barrierQueue_: exclusive (barrier) for every
//      change, shared for the progress fan-out.
//  (2) Each download of a URL gets a new id. An operation's reports carry the id of its
//      own download, so the reports of a download that was withdrawn or replaced never
//      reach (or remove) the callers of a newer download of the same URL.
//  (3) Caller blocks run after the barrier section, on a copy of the callers.
//  (4) A download ends for its callers exactly once: its final report, its
//      cancellation, or the withdrawal of its last caller, whichever removes the entry.

namespace {
constexpr const char* kBarrierQueueLabel = "com.quorvelin.WIWebImageDownloaderBarrierQueue";
// WebP carries no q and so counts as 1, which ranks it above the other image types at 0.8.
constexpr const char* kAcceptValue = "image/webp,image/*;q=0.8";
}  // namespace

void WIWebImageDownloadToken::cancel() {
    // A token may outlive its downloader; cancel() then does nothing.
    if (auto downloader = downloader_.lock()) downloader->withdraw(*this);
}

std::shared_ptr<WIWebImageDownloader> WIWebImageDownloader::sharedDownloader() {
    static PerDeviceInstance<WIWebImageDownloader> shared;
    return shared.get([] { return create(); });
}

std::shared_ptr<WIWebImageDownloader> WIWebImageDownloader::create() {
    // The object must be owned by a shared_ptr, because weak_from_this() feeds both the tokens and
    // the operation's blocks. The constructor is private, which rules out make_shared.
    return std::shared_ptr<WIWebImageDownloader>(new WIWebImageDownloader());
}

WIWebImageDownloader::WIWebImageDownloader()
    : downloadQueue_(NSOperationQueue::create()),
      barrierQueue_(
          DispatchQueue::create(kBarrierQueueLabel, DispatchQueue::Attribute::Concurrent)) {
    downloadQueue_->setMaxConcurrentOperationCount(kDefaultMaxConcurrentDownloads);
    HTTPHeaders_.setValue(kAcceptValue, "Accept");
}

// The weak pointers in the operations' blocks no longer lock at this point, so cancelling here
// runs no caller's block.
WIWebImageDownloader::~WIWebImageDownloader() { downloadQueue_->cancelAllOperations(); }

// ---- settings ----

void WIWebImageDownloader::setValue(const std::optional<std::string>& value,
                                    const std::string& field) {
    std::lock_guard lock(settingsMutex_);
    if (value)
        HTTPHeaders_.setValue(*value, field);
    else
        HTTPHeaders_.remove(field);
}

std::optional<std::string> WIWebImageDownloader::valueForHTTPHeaderField(
    const std::string& field) const {
    std::lock_guard lock(settingsMutex_);
    return HTTPHeaders_.valueForField(field);
}

HTTPHeaderFields WIWebImageDownloader::HTTPHeaders() const {
    std::lock_guard lock(settingsMutex_);
    return HTTPHeaders_;
}

// The filter runs with settingsMutex_ released but still inside the barrier section of the request
// being started. It may read or change settings, but must not start or withdraw a download here,
// which would enter barrierQueue_ from within its own barrier.
void WIWebImageDownloader::setHeadersFilter(HeadersFilterBlock filter) {
    std::lock_guard lock(settingsMutex_);
    headersFilter_ = std::move(filter);
}

void WIWebImageDownloader::setUsername(std::optional<std::string> username) {
    std::lock_guard lock(settingsMutex_);
    username_ = std::move(username);
}

void WIWebImageDownloader::setPassword(std::optional<std::string> password) {
    std::lock_guard lock(settingsMutex_);
    password_ = std::move(password);
}

long WIWebImageDownloader::maxConcurrentDownloads() const {
    return downloadQueue_->maxConcurrentOperationCount();
}

void WIWebImageDownloader::setMaxConcurrentDownloads(long count) {
    downloadQueue_->setMaxConcurrentOperationCount(count);
}

size_t WIWebImageDownloader::currentDownloadCount() const {
    return downloadQueue_->operationCount();
}

// Suspending holds back operations that have not started; running ones go on, and new callers can
// still register.
void WIWebImageDownloader::setSuspended(bool suspended) { downloadQueue_->setSuspended(suspended); }

void WIWebImageDownloader::setOperationClass(OperationFactory factory) {
    std::lock_guard lock(settingsMutex_);
    operationClass_ = std::move(factory);
}

// ---- downloading ----

std::shared_ptr<WIWebImageDownloadToken> WIWebImageDownloader::downloadImageWithURL(
    const std::optional<NSURL>& url, WIWebImageDownloadOptions options,
    WIWebImageDownloaderProgressBlock progress, WIWebImageDownloaderCompletedBlock completed) {
    // Capturing by reference is sound because the block runs before addProgressCallback() returns,
    // and only when url has a value. A caller that joins a running download never gets here, so
    // its options have no effect: the first caller's options shape the request.
    return addProgressCallback(std::move(progress), std::move(completed), url, [&] {
        // Inside the exclusive section, right after the URL's entry was made.
        makeOperation(*url, options, URLCallbacks_[url->absoluteString()].id);
    });
}

std::shared_ptr<WIWebImageDownloadToken> WIWebImageDownloader::addProgressCallback(
    WIWebImageDownloaderProgressBlock progress, WIWebImageDownloaderCompletedBlock completed,
    const std::optional<NSURL>& url, const CreateCallback& createCallback) {
    if (!url) {
        if (completed) completed(nullptr, nullptr, std::nullopt, false);
        return nullptr;
    }
    const std::string key = url->absoluteString();
    std::shared_ptr<WIWebImageDownloadToken> token;
    barrierQueue_->barrierSync([&] {
        // For example, callers 1 and 2 ask for the same URL and share download 1. Both withdraw,
        // and a third request makes a new entry with download 2 and caller 3. A late report of
        // download 1 then fails the id comparison.
        auto [it, first] = URLCallbacks_.try_emplace(key);
        Download& entry = it->second;
        if (first) entry.id = nextDownload_++;
        const uint64_t caller = nextCaller_++;
        entry.callbacks.push_back(Callback{caller, std::move(progress), std::move(completed)});
        token = std::shared_ptr<WIWebImageDownloadToken>(
            new WIWebImageDownloadToken(weak_from_this(), *url, entry.id, caller));
        // The caller is registered before the operation is queued. A worker may start it at once,
        // but its reports need barrierQueue_ and so wait until this section ends, when the entry
        // is complete.
        if (first && createCallback) createCallback();
        // The creation step may have put the operation in the entry.
        auto found = URLCallbacks_.find(key);
        if (found != URLCallbacks_.end()) token->operation_ = found->second.operation;
    });
    return token;
}

std::shared_ptr<WIWebImageDownloaderOperation> WIWebImageDownloader::makeOperation(
    const NSURL& url, WIWebImageDownloadOptions options, uint64_t download) {
    const double timeout = downloadTimeout() == 0 ? kDefaultDownloadTimeout : downloadTimeout();
    NSMutableURLRequest request(url,
                                (options & WIWebImageDownloadUseURLCache)
                                    ? NSURLRequestUseProtocolCachePolicy
                                    : NSURLRequestReloadIgnoringLocalCacheData,
                                timeout);
    request.setHTTPShouldHandleCookies((options & WIWebImageDownloadHandleCookies) != 0);
    request.setHTTPShouldUsePipelining(true);

    HeadersFilterBlock filter;
    HTTPHeaderFields headers;
    OperationFactory factory;
    std::optional<std::string> username, password;
    {
        // One locked copy gives the request a consistent set of settings and lets the filter and
        // factory run without the mutex.
        std::lock_guard lock(settingsMutex_);
        filter = headersFilter_;
        headers = HTTPHeaders_;
        factory = operationClass_;
        username = username_;
        password = password_;
    }
    // The filter's answer replaces the headers instead of adding to them: if it leaves out
    // "Accept", the request goes without it.
    request.setAllHTTPHeaderFields(filter ? filter(url, headers) : headers);
    if (!factory) factory = &WIWebImageDownloaderOperation::initWithRequest;

    const std::string key = url.absoluteString();
    // The downloader owns the queue, which holds the operation, which holds these blocks; a strong
    // pointer here would close the cycle and keep the downloader alive while downloads are
    // pending.
    std::weak_ptr<WIWebImageDownloader> weak = weak_from_this();
    auto operation = factory(
        request, options,
        [weak, key, download](int64_t received, int64_t expected) {
            if (auto self = weak.lock()) self->progressed(key, download, received, expected);
        },
        [weak, key, download](std::shared_ptr<UIImage> image, std::shared_ptr<const Data> data,
                              const std::optional<NSError>& error, bool finished) {
            if (auto self = weak.lock())
                self->completed(key, download, std::move(image), std::move(data), error, finished);
        },
        [weak, key, download, url] {
            if (auto self = weak.lock()) self->cancelled(key, download, url);
        });
    if (!operation) return nullptr;
    // Relies on the entry made by addProgressCallback(). withdraw() takes the operation from here
    // to cancel it.
    URLCallbacks_[key].operation = operation;

    // Everything is set before addOperation(), since a worker may start the operation as soon as
    // it is queued.
    operation->setShouldDecompressImages(shouldDecompressImages());
    if (username && password)
        operation->setCredential(NSURLCredential::credentialWithUser(
            *username, *password, NSURLCredentialPersistenceForSession));
    // High priority wins when both options are given.
    if (options & WIWebImageDownloadHighPriority)
        operation->setQueuePriority(NSOperationQueuePriority::High);
    else if (options & WIWebImageDownloadLowPriority)
        operation->setQueuePriority(NSOperationQueuePriority::Low);

    downloadQueue_->addOperation(operation);
    // The older operation is made to wait for the newer one. With a single slot taken by A and
    // then B, C and D queued, B waits for C and C for D, so they run as D, C, B. An operation
    // already running is not held back.
    if (executionOrder() == WIWebImageDownloadOrderLIFO) {
        // The newest download runs before the one queued just before it.
        if (auto last = lastAddedOperation_.lock()) last->addDependency(operation);
        lastAddedOperation_ = operation;
    }
    return operation;
}

void WIWebImageDownloader::withdraw(const WIWebImageDownloadToken& token) {
    // Cancelled only after the section: an operation that has not started runs its cancel block on
    // this very thread, and that leads through cancelled() into barrierQueue_ again.
    std::shared_ptr<WIWebImageDownloaderOperation> orphan;
    // Destroying a block destroys its captures, which may run code that calls this downloader and
    // would wait for the section it is in.
    std::vector<Callback> released;  // let go of outside the section
    barrierQueue_->barrierSync([&] {
        auto it = URLCallbacks_.find(token.url_.absoluteString());
        if (it == URLCallbacks_.end() || it->second.id != token.download_) return;
        auto& callbacks = it->second.callbacks;
        auto caller = std::find_if(callbacks.begin(), callbacks.end(),
                                   [&](const Callback& c) { return c.caller == token.caller_; });
        // A second cancel() of the same token ends here.
        if (caller == callbacks.end()) return;
        released.push_back(std::move(*caller));
        callbacks.erase(caller);
        if (callbacks.empty()) {
            // With callers 1 and 2, the first withdrawal leaves the download running and the
            // second empties the list. Erasing the entry before the cancel means cancelled() finds
            // nobody to tell, and a new request for the URL starts afresh.
            orphan = std::move(it->second.operation);
            URLCallbacks_.erase(it);
        }
    });
    // Nobody waits for it any more (4).
    if (orphan) orphan->cancel();
}

void WIWebImageDownloader::progressed(const std::string& key, uint64_t download, int64_t received,
                                      int64_t expected) {
    std::vector<WIWebImageDownloaderProgressBlock> blocks;
    // Shared access lets several downloads report progress side by side. Only the blocks are
    // copied, so a caller that withdraws after the copy may still get this one report.
    barrierQueue_->sync([&] {
        auto it = URLCallbacks_.find(key);
        if (it == URLCallbacks_.end() || it->second.id != download) return;
        for (const Callback& c : it->second.callbacks)
            if (c.progress) blocks.push_back(c.progress);
    });
    for (const auto& block : blocks) block(received, expected);
}

void WIWebImageDownloader::completed(const std::string& key, uint64_t download,
                                     std::shared_ptr<UIImage> image,
                                     std::shared_ptr<const Data> data,
                                     const std::optional<NSError>& error, bool finished) {
    std::vector<Callback> callbacks;
    barrierQueue_->barrierSync([&] {
        auto it = URLCallbacks_.find(key);
        if (it == URLCallbacks_.end() || it->second.id != download) return;
        // Copied, not moved, because a partial image (finished false) leaves the entry waiting for
        // later reports. Partial images arrive through the main queue, so one may come after the
        // final report; it then finds no entry with its id and is dropped.
        callbacks = it->second.callbacks;
        if (finished) URLCallbacks_.erase(it);
    });
    // The entry of a finished download is gone by now, so a completion block may ask for the same
    // URL again and gets a new download.
    for (const Callback& c : callbacks)
        if (c.completed) c.completed(image, data, error, finished);
}

void WIWebImageDownloader::cancelled(const std::string& key, uint64_t download, const NSURL& url) {
    std::vector<Callback> callbacks;
    barrierQueue_->barrierSync([&] {
        auto it = URLCallbacks_.find(key);
        // After a withdrawal by the last caller the entry is already gone, so this passes only
        // when the operation was cancelled by other means.
        if (it == URLCallbacks_.end() || it->second.id != download) return;
        callbacks = std::move(it->second.callbacks);
        URLCallbacks_.erase(it);
    });
    // Callers still waiting did not withdraw: they hear that the download was stopped.
    const NSError error = NSURLErrorMake(NSURLErrorCancelled, url);
    for (const Callback& c : callbacks)
        if (c.completed) c.completed(nullptr, nullptr, error, true);
}
