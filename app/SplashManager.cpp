// The download loop:
//     startImageDownload --lock: not started--> one operation per entry not downloaded,
//                                               hasStartDownload_ = true
//     each operation (one at a time) --> doDownloadImage --fetched, not on Wi-Fi-->
//                                               stopDownloadImage: hasStartDownload_ = false,
//                                               the rest cancelled
//  (1) The list and every field of its entries change only under lock_; a download reads
//      what it needs under the lock, loads and writes the picture without it, and marks the
//      entry under it again. The list only grows, except by doClearExpiratedImage.
//  (2) saveToFileLocked snapshots the list and queues the write while holding lock_, so
//      writes reach the serial save queue in the order of the snapshots and the newest one
//      is written last.
#include "app/SplashManager.h"

#include <algorithm>

#include "app/QVFileSystem.h"
#include "app/QVHttpJsonOperationManager.h"
#include "app/QVLog.h"
#include "app/QVSecurity.h"
#include "app/ServerAPI.h"
#include "app/WebAddress.h"
#include "net/Reachability.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DeviceFolder.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NSFileContents.h"
#include "platform/foundation/NSFileManager.h"
#include "platform/foundation/NSOperation.h"
#include "platform/foundation/NSOperationQueue.h"
#include "platform/foundation/NSPathUtilities.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/NSURL.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/UIScreen.h"
#include "platform/urlloading/NSURLRequest.h"
#include "platform/urlloading/NSURLResponse.h"
#include "ui/UIScreen+Size.h"

std::shared_ptr<SplashManager> SplashManager::sharedInstance() {
    static auto* shared = new PerDeviceInstance<SplashManager>();  // lives for the process
    return shared->get([] { return std::make_shared<SplashManager>(); });
}

SplashManager::SplashManager()
    : operationQueue_(NSOperationQueue::create()),
      saveQueue_(DispatchQueue::create("com.vesk.app.splash-save")) {
    operationQueue_->setMaxConcurrentOperationCount(1);
    operationQueue_->setName("com.vesk.app.splash-download");
    const std::string folder = folderPath();
    auto files = NSFileManager::defaultManager();
    if (!files->fileExistsAtPath(folder)) files->createDirectoryAtPath(folder, true);
    initSplashItemsFromLocal();
}

SplashManager::~SplashManager() { operationQueue_->cancelAllOperations(); }

std::string SplashManager::folderPath() { return QVFileSystem::filePathInDoc(kFolderName); }

std::string SplashManager::listFilePath() {
    return stringByAppendingPathComponent(folderPath(), kListFileName);
}

std::string SplashManager::imagePathForUrl(std::string_view imageUrl) {
    return stringByAppendingPathComponent(folderPath(),
                                          QVSecurity::md5OfStringWithSalt(imageUrl, 0));
}

void SplashManager::initSplashItemsFromLocal() {
    const std::optional<Value> saved = arrayWithContentsOfFile(listFilePath());
    if (!saved) return;
    std::lock_guard guard(lock_);
    for (const Value& dictionary : saved->asArray())
        if (auto item = SplashItem::initFromDic(dictionary))
            splashItems_.push_back(std::make_shared<SplashItem>(std::move(*item)));
}

std::vector<SplashItem> SplashManager::splashItems() const {
    std::lock_guard guard(lock_);
    std::vector<SplashItem> copy;
    copy.reserve(splashItems_.size());
    for (const auto& item : splashItems_) copy.push_back(*item);
    return copy;
}

bool SplashManager::hasStartDownload() const {
    std::lock_guard guard(lock_);
    return hasStartDownload_;
}

// ---- Pull

void SplashManager::tryToPullSplashInfo() {
    std::optional<std::string> lastId;
    {
        std::lock_guard guard(lock_);
        if (!splashItems_.empty()) lastId = splashItems_.back()->splashId;
    }
    const double screenWidth = sizeInPix(*UIScreen::mainScreen()).width;
    std::weak_ptr<SplashManager> weak = weak_from_this();
    ServerAPI::getsplashscreen(
        lastId, screenWidth,
        [weak](const Value& reply) {
            if (auto self = weak.lock()) self->appendFromReply(reply);
        },
        nullptr);
}

void SplashManager::appendFromReply(const Value& reply) {
    std::lock_guard guard(lock_);
    if (const Value* list = reply.find("splashlist"); list && list->isArray()) {
        for (const Value& dictionary : list->asArray())
            if (auto item = SplashItem::initFromDic(dictionary))
                splashItems_.push_back(std::make_shared<SplashItem>(std::move(*item)));
        if (list->size() > 0) saveToFileLocked();
    }
    startImageDownloadLocked();
}

// ---- Downloads

void SplashManager::startImageDownload() {
    std::lock_guard guard(lock_);
    startImageDownloadLocked();
}

void SplashManager::startImageDownloadLocked() {
    if (hasStartDownload_) return;
    std::weak_ptr<SplashManager> weak = weak_from_this();
    for (const auto& item : splashItems_) {
        if (item->finishDownload) continue;
        operationQueue_->addOperation(NSBlockOperation::blockOperationWithBlock([weak, item] {
            if (auto self = weak.lock()) self->doDownloadImage(item);
        }));
    }
    hasStartDownload_ = true;
}

void SplashManager::stopDownloadImage() {
    std::lock_guard guard(lock_);
    stopDownloadImageLocked();
}

void SplashManager::stopDownloadImageLocked() {
    hasStartDownload_ = false;
    operationQueue_->cancelAllOperations();
}

void SplashManager::doDownloadImage(const std::shared_ptr<SplashItem>& item) {
    std::string imageUrl;
    {
        std::lock_guard guard(lock_);  // (1)
        if (item->imageUrl.empty() || item->isExpirated()) return;
        imageUrl = item->imageUrl;
    }
    const std::string path = imagePathForUrl(imageUrl);
    if (NSFileManager::defaultManager()->fileExistsAtPath(path)) {
        // Fetched before (by an entry with the same address, or by a run that ended before it
        // could save the mark): the picture is there, so the entry may be shown.
        std::lock_guard guard(lock_);
        if (!item->finishDownload) {
            item->finishDownload = true;
            saveToFileLocked();
        }
        return;
    }

    // An address of another scheme is never loaded; the entry counts as attempted, as a
    // failed download does, so it is not queued again at every start.
    if (const std::optional<NSURL> url = webAddressFromText(imageUrl)) {
        // Through the app's client for other services' addresses, so that the picture is
        // bounded as every reply is: kMaxResponseLength bytes, kResourceTimeoutInterval in all.
        // The download waits for it here, one at a time.
        const std::shared_ptr<HNHTTPRequestOperation> operation =
            QVHttpJsonOperationManager::commonHttpManager()->HTTPRequestOperationWithRequest(
                NSURLRequest::requestWithURL(*url), nullptr, nullptr);
        operation->start();
        operation->waitUntilFinished();
        const std::optional<Data> data = operation->responseData();
        auto http = std::dynamic_pointer_cast<const NSHTTPURLResponse>(operation->response());
        if (!operation->error() && data && !data->empty() && http && http->statusCode() == 200) {
            if (!writeToFile(*data, path, true)) QVLog::log("splash picture not written");
        }
    }
    {
        std::lock_guard guard(lock_);
        item->finishDownload = true;
        saveToFileLocked();
    }
    // Only the first attempt may go over a cellular network.
    auto reachability = Reachability::reachabilityForInternetConnection();
    if (!reachability || !reachability->isReachableViaWiFi()) stopDownloadImage();
}

// ---- Removal

void SplashManager::clearExpiratedImage() {
    std::lock_guard guard(lock_);
    const bool wasRunning = hasStartDownload_;
    if (wasRunning) stopDownloadImageLocked();
    std::weak_ptr<SplashManager> weak = weak_from_this();
    operationQueue_->addOperation(NSBlockOperation::blockOperationWithBlock([weak] {
        if (auto self = weak.lock()) self->doClearExpiratedImage();
    }));
    if (wasRunning) startImageDownloadLocked();
}

void SplashManager::doClearExpiratedImage() {
    std::vector<std::string> paths;
    {
        std::lock_guard guard(lock_);
        const NSTimeInterval now = Clock::wallTime();
        auto expired = [now](const std::shared_ptr<SplashItem>& item) {
            return item->isExpiratedAt(now);
        };
        for (const auto& item : splashItems_)
            if (expired(item) && !item->imageUrl.empty())
                paths.push_back(imagePathForUrl(item->imageUrl));
        const auto removed = std::remove_if(splashItems_.begin(), splashItems_.end(), expired);
        if (removed == splashItems_.end()) return;
        splashItems_.erase(removed, splashItems_.end());
        saveToFileLocked();
    }
    auto files = NSFileManager::defaultManager();
    for (const std::string& path : paths)
        if (files->fileExistsAtPath(path)) files->removeItemAtPath(path);
}

// ---- Choice

std::shared_ptr<UIImage> SplashManager::getSplashImage() {
    std::string path;
    {
        std::lock_guard guard(lock_);
        const NSTimeInterval now = Clock::wallTime();
        auto chosen =
            std::find_if(splashItems_.begin(), splashItems_.end(), [now](const auto& item) {
                return item->finishDownload && item->needShow() && item->startTime <= now &&
                       now <= item->endTime;
            });
        if (chosen == splashItems_.end()) return nullptr;
        SplashItem& item = **chosen;
        ++item.hasShowTimes;
        saveToFileLocked();
        if (item.imageUrl.empty()) return nullptr;
        path = imagePathForUrl(item.imageUrl);
    }
    if (!NSFileManager::defaultManager()->fileExistsAtPath(path)) return nullptr;
    return UIImage::imageWithContentsOfFile(path);
}

// ---- Saving

void SplashManager::saveToFile() {
    std::lock_guard guard(lock_);
    saveToFileLocked();
}

void SplashManager::saveToFileLocked() {
    Value list = Value::emptyArray();
    for (const auto& item : splashItems_) list.push_back(item->toDic());
    saveQueue_->async([list = std::move(list), path = listFilePath()] {  // (2)
        if (!writeToFile(list, path, true)) QVLog::log("splash.plist not written");
    });
}
