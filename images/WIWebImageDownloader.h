#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "images/WIWebImageDownloaderOperation.h"
#include "images/WIWebImageOperation.h"
#include "platform/foundation/NSURL.h"
#include "platform/urlloading/HTTPHeaderFields.h"

class DispatchQueue;
class NSOperationQueue;
class WIWebImageDownloader;

// One caller's place among those waiting for a URL's download: cancelling it withdraws
// that caller's blocks only. The download itself stops when its last caller withdraws;
// callers who still wait get their image.
class WIWebImageDownloadToken : public WIWebImageOperation {
public:
    void cancel() override;
    const NSURL& url() const { return url_; }
    // The download this caller waits for (shared with the other callers of the URL).
    std::shared_ptr<WIWebImageDownloaderOperation> operation() const { return operation_.lock(); }

private:
    friend class WIWebImageDownloader;
    WIWebImageDownloadToken(std::weak_ptr<WIWebImageDownloader> downloader, NSURL url,
                            uint64_t download, uint64_t caller)
        : downloader_(std::move(downloader)),
          url_(std::move(url)),
          download_(download),
          caller_(caller) {}

    std::weak_ptr<WIWebImageDownloader> downloader_;
    NSURL url_;
    uint64_t download_;  // which download of the URL
    uint64_t caller_;    // which caller of it
    std::weak_ptr<WIWebImageDownloaderOperation> operation_;
};

// Runs image downloads on an operation queue of its own (at most 6 at a time by
// default), one network operation per URL however many callers ask for it at once, and
// passes each event of that operation on to every caller of the URL.
//
// Requests: GET, the "Accept" header "image/webp,image/*;q=0.8" (and whatever
// setValue adds), a time-out of downloadTimeout seconds without traffic on the kit's
// clock (15 by default), pipelining on, cookies only with
// WIWebImageDownloadHandleCookies, the cache policy of WIWebImageDownloadUseURLCache.
// Callers: the callers of a URL are kept behind a concurrent queue used as a
// reader/writer lock; registrations, final reports and withdrawals are exclusive, the
// progress fan-out reads. Caller blocks run outside it, on the thread the operation
// reports on (its worker; the main thread for partial images).
// A download cancelled underneath its callers (cancelling the operation itself, the
// background time running out) completes each caller still waiting with
// NSURLErrorCancelled, so no caller waits for ever.
// Thread: any thread.
class WIWebImageDownloader : public std::enable_shared_from_this<WIWebImageDownloader> {
public:
    using HeadersFilterBlock =
        std::function<HTTPHeaderFields(const NSURL& url, const HTTPHeaderFields& headers)>;
    using OperationFactory = std::function<std::shared_ptr<WIWebImageDownloaderOperation>(
        NSURLRequest request, WIWebImageDownloadOptions options,
        WIWebImageDownloaderProgressBlock progress, WIWebImageDownloaderCompletedBlock completed,
        WIWebImageNoParamsBlock cancelled)>;
    using CreateCallback = std::function<void()>;

    static constexpr long kDefaultMaxConcurrentDownloads = 6;
    static constexpr double kDefaultDownloadTimeout = 15.0;

    // The downloader of the app; made again for a new device folder generation.
    static std::shared_ptr<WIWebImageDownloader> sharedDownloader();
    static std::shared_ptr<WIWebImageDownloader> create();
    // Cancels every queued download.
    ~WIWebImageDownloader();
    WIWebImageDownloader(const WIWebImageDownloader&) = delete;
    WIWebImageDownloader& operator=(const WIWebImageDownloader&) = delete;

    // Starts (or joins) the download of url. Answers this caller's token, or nullptr
    // without a URL (the completion then runs at once with finished false). Whether the
    // call started a new download shows in token->operation() being new.
    std::shared_ptr<WIWebImageDownloadToken> downloadImageWithURL(
        const std::optional<NSURL>& url, WIWebImageDownloadOptions options,
        WIWebImageDownloaderProgressBlock progress, WIWebImageDownloaderCompletedBlock completed);

    // The registration step: adds the caller's blocks for url and, when no download of it
    // is under way, runs createCallback (inside the exclusive section) to start one.
    // Answers the caller's token; nullptr (and an immediate completion with finished
    // false) without a URL.
    std::shared_ptr<WIWebImageDownloadToken> addProgressCallback(
        WIWebImageDownloaderProgressBlock progress, WIWebImageDownloaderCompletedBlock completed,
        const std::optional<NSURL>& url, const CreateCallback& createCallback);

    // ---- request settings ----
    // Sets a header of every later request; nullopt removes it.
    void setValue(const std::optional<std::string>& value, const std::string& field);
    std::optional<std::string> valueForHTTPHeaderField(const std::string& field) const;
    HTTPHeaderFields HTTPHeaders() const;
    // When set, its answer for (URL, the headers) is the request's whole header set.
    void setHeadersFilter(HeadersFilterBlock filter);
    // Seconds; 0 means 15.
    double downloadTimeout() const { return downloadTimeout_.load(); }
    void setDownloadTimeout(double seconds) { downloadTimeout_.store(seconds); }
    bool shouldDecompressImages() const { return shouldDecompressImages_.load(); }
    void setShouldDecompressImages(bool decompress) { shouldDecompressImages_.store(decompress); }
    // A credential made of both, kept for the running process, goes to every later
    // download when both are set.
    void setUsername(std::optional<std::string> username);
    void setPassword(std::optional<std::string> password);

    // ---- the queue ----
    long maxConcurrentDownloads() const;
    void setMaxConcurrentDownloads(long count);
    // Downloads queued or running.
    size_t currentDownloadCount() const;
    WIWebImageDownloadOrder executionOrder() const { return executionOrder_.load(); }
    void setExecutionOrder(WIWebImageDownloadOrder order) { executionOrder_.store(order); }
    void setSuspended(bool suspended);
    // Makes the operation of each new download; nullptr restores
    // WIWebImageDownloaderOperation::initWithRequest.
    void setOperationClass(OperationFactory factory);
    const std::shared_ptr<NSOperationQueue>& downloadQueue() const { return downloadQueue_; }

private:
    friend class WIWebImageDownloadToken;

    struct Callback {
        uint64_t caller;
        WIWebImageDownloaderProgressBlock progress;
        WIWebImageDownloaderCompletedBlock completed;
    };
    struct Download {
        uint64_t id;  // tells a URL's successive downloads apart
        std::shared_ptr<WIWebImageDownloaderOperation> operation;
        std::vector<Callback> callbacks;
    };

    WIWebImageDownloader();
    std::shared_ptr<WIWebImageDownloaderOperation> makeOperation(const NSURL& url,
                                                                 WIWebImageDownloadOptions options,
                                                                 uint64_t download);
    void withdraw(const WIWebImageDownloadToken& token);
    // Reports of download `download` of `key`, run on the operation's thread.
    void progressed(const std::string& key, uint64_t download, int64_t received, int64_t expected);
    void completed(const std::string& key, uint64_t download, std::shared_ptr<UIImage> image,
                   std::shared_ptr<const Data> data, const std::optional<NSError>& error,
                   bool finished);
    void cancelled(const std::string& key, uint64_t download, const NSURL& url);

    std::atomic<bool> shouldDecompressImages_{true};
    std::atomic<double> downloadTimeout_{kDefaultDownloadTimeout};
    std::atomic<WIWebImageDownloadOrder> executionOrder_{WIWebImageDownloadOrderFIFO};
    std::shared_ptr<NSOperationQueue> downloadQueue_;

    mutable std::mutex settingsMutex_;  // guards the settings below
    std::optional<std::string> username_, password_;
    HeadersFilterBlock headersFilter_;
    HTTPHeaderFields HTTPHeaders_;
    OperationFactory operationClass_;

    // Touched only inside blocks on barrierQueue_.
    std::map<std::string, Download> URLCallbacks_;  // by absolute URL text
    std::weak_ptr<WIWebImageDownloaderOperation> lastAddedOperation_;
    uint64_t nextDownload_ = 1;
    uint64_t nextCaller_ = 1;
    std::shared_ptr<DispatchQueue> barrierQueue_;
};
