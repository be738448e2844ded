#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "app/SplashItem.h"
#include "platform/foundation/Value.h"

class DispatchQueue;
class NSOperationQueue;
class UIImage;

// The splash pictures: the list the server announces ("getsplashscreen"), the pictures
// downloaded in the background into Documents/.vesk/Splash, and the choice of the picture
// the launch screen shows at start.
//
//     SplashManager::sharedInstance()->tryToPullSplashInfo();  // once per run, main thread
//     if (auto picture = SplashManager::sharedInstance()->getSplashImage()) show(picture);
//
// Files: the folder "Splash" in the app's hidden folder holds "splash.plist" (the list, an
// array of SplashItem::toDic dictionaries in list order) and the pictures, each named by the
// lower-case hexadecimal MD5 of its address (never the address itself).
//
// Downloads run one at a time on the manager's operation queue, each a load of the address
// that the download waits for, through QVHttpJsonOperationManager::commonHttpManager(): a
// picture longer than kMaxResponseLength, or one still coming kResourceTimeoutInterval after
// it started, fails. Only http and https addresses are loaded. The first picture fetched
// goes over any network; after each fetch the remaining downloads are cancelled unless the
// device is on Wi-Fi, so further pictures come only over Wi-Fi. Cancelled entries stay not
// downloaded and are queued again by a later pull. A failed download still marks its entry
// attempted (it is not tried again); an entry whose picture file is already there is marked
// without a fetch; entries without an address or past their end time are left alone.
//
// Threads: any. The list and every field of its entries are guarded by the manager's one
// lock. Saves of "splash.plist" take a snapshot of the list under the lock and are written in
// that order on one serial queue, so the file always ends with the newest snapshot.
// Lifetime: one shared instance per run of the app (a new device generation makes it anew).
class SplashManager : public std::enable_shared_from_this<SplashManager> {
public:
    static constexpr const char* kFolderName = "Splash";
    static constexpr const char* kListFileName = "splash.plist";

    // The shared manager: made with the folder (created when missing) and the list read from
    // "splash.plist".
    static std::shared_ptr<SplashManager> sharedInstance();

    // Use sharedInstance(); tests make their own (held by shared_ptr). Creates the folder when
    // missing and reads the saved list (initSplashItemsFromLocal).
    SplashManager();
    ~SplashManager();
    SplashManager(const SplashManager&) = delete;
    SplashManager& operator=(const SplashManager&) = delete;

    // Documents/.vesk/Splash, its "splash.plist", and the picture file of an address.
    static std::string folderPath();
    static std::string listFilePath();
    static std::string imagePathForUrl(std::string_view imageUrl);

    // Appends every dictionary of the saved list as an entry; a missing or unreadable file adds
    // nothing.
    void initSplashItemsFromLocal();

    // GET "getsplashscreen" with "splashid" = the last entry's id (when the list has entries)
    // and "screenwidth" = the main screen's width in pixels. A reply with a "splashlist" array
    // appends an entry for each of its dictionaries (entries already held are not looked for)
    // and saves when it held any; any reply then starts the downloads. A failure does nothing.
    // Main thread.
    void tryToPullSplashInfo();

    // The picture to show now: the first entry downloaded, still to be shown (needShow) and
    // within its time window. Its show count grows by one and the list is saved, also when its
    // picture file is missing (the answer is then nullptr). nullptr when no entry qualifies.
    std::shared_ptr<UIImage> getSplashImage();

    // Queues a download of every entry not yet downloaded, unless downloads are queued
    // already.
    void startImageDownload();
    // Cancels the queued downloads.
    void stopDownloadImage();
    // Removes the expired entries and their pictures, on the download queue (stopping and
    // restarting downloads around it).
    void clearExpiratedImage();
    // Writes the list to "splash.plist" (a snapshot taken now, written in order on the save
    // queue).
    void saveToFile();

    // A copy of the list.
    std::vector<SplashItem> splashItems() const;
    bool hasStartDownload() const;

private:
    // One download (on the download queue): see the class comment.
    void doDownloadImage(const std::shared_ptr<SplashItem>& item);
    void doClearExpiratedImage();
    void startImageDownloadLocked();
    void stopDownloadImageLocked();
    void saveToFileLocked();
    void appendFromReply(const Value& reply);

    mutable std::mutex lock_;
    std::vector<std::shared_ptr<SplashItem>> splashItems_;    // entries and fields: lock_
    bool hasStartDownload_ = false;                           // lock_
    const std::shared_ptr<NSOperationQueue> operationQueue_;  // 1 at a time
    const std::shared_ptr<DispatchQueue> saveQueue_;          // serial
};
