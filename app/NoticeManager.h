#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/NSDate.h"
#include "platform/foundation/Value.h"

class Notice;
namespace detail {
template <class Item>
class LocalCacheStore;
}  // namespace detail

// The signed-in user's notices and the number of new ones. It asks the server how many
// notices are new ("getnoticecount") at most once every 15 seconds and never while a request
// is under way, adds a positive answer to newNoticeCount() and announces it with
// kGotNewNoticeNotification (for the tab bar's badge). It holds the list the notice screen
// shows, newest first, in memory, and a copy of the newest 60 in the table `noti` of
// Documents/"local.db".
//
//     auto notices = NoticeManager::sharedManager();
//     notices->doRequestNewNoticeCountWithCompletion([](int32_t total) { badge(total); });
//     // notice screen, on a background queue after "getnoticelist" answered:
//     notices->insertNoticeList(parsed);
//
// The store starts empty; nothing is read from the table until readNoticeListFromLocal.
//
// Threads. The memory list and localNoticeCount belong to the main thread, as with
// FeedManager: a writer called on another thread hands its work to the main queue, decisions
// about the table are made there with the list, and the table work runs in that order on the
// database queue shared with the feed store, never on the main thread. The polling state
// (a request under way, when the last one started) is guarded by the manager's own lock;
// newNoticeCount may be read on any thread. Replies, the notification and completions are
// delivered on the main thread.
//
// Lifetime: one shared instance per run of the app (a new device generation makes it anew).
class NoticeManager : public std::enable_shared_from_this<NoticeManager> {
public:
    using Notices = std::vector<std::shared_ptr<Notice>>;
    // Receives the total of new notices not yet seen.
    using CountCompletion = std::function<void(int32_t total)>;

    // Posted on the main thread (no object) when the server reports new notices.
    static constexpr const char* kGotNewNoticeNotification = "Noti_GotNewNotice";
    // The table holds about this many of the newest notices.
    static constexpr int32_t kLocalNoticeLimit = 60;
    // Count requests start at least this far apart (seconds of the kit's clock).
    static constexpr NSTimeInterval kRequestInterval = 15.0;

    static constexpr const char* kCreateTableSQL =
        "create table IF NOT EXISTS noti (notiid INT UNSIGNED NOT NULL, json varchar(3000) "
        "DEFAULT NULL);";
    static constexpr const char* kInsertSQL = "insert into noti values(?,?);";
    static constexpr const char* kTrimSQL = "delete from noti where notiid<?";
    static constexpr const char* kEmptySQL = "delete from noti";
    static constexpr const char* kReadSQL = "select json from noti order by notiid DESC";

    // The shared store; its creation queues initTable.
    static std::shared_ptr<NoticeManager> sharedManager();

    // A store on Documents/"local.db" with an empty list. Use sharedManager(); tests make
    // their own (held by shared_ptr).
    NoticeManager();
    ~NoticeManager();
    NoticeManager(const NoticeManager&) = delete;
    NoticeManager& operator=(const NoticeManager&) = delete;

    // Opens the file, creates the table (kCreateTableSQL) and closes, on the database queue.
    // Logs "!!! open sqlite fail !!!" or "create table failed"; a later operation tries again.
    void initTable();

    // ---- Polling
    // Asks the server for the number of new notices, unless a request is under way or the
    // last one started less than kRequestInterval ago (then nothing happens: no request, no
    // completion). Runs on the main thread (called elsewhere, it is handed there). The request
    // carries "anid" = the notiId of the first notice of the list when it has one, else
    // "datetime" = the local flag SystemConfigManager::kLCNTime. On success a "noticount" of 1
    // or more is added to newNoticeCount and kGotNewNoticeNotification is posted; completion
    // (when given) then receives newNoticeCount whatever the count was. A failure is logged
    // ("获取notice count失败：" and the error) and calls nothing; the next request may start
    // once the interval has passed.
    void doRequestNewNoticeCountWithCompletion(CountCompletion completion = {});
    // New notices reported by the server and not yet seen; not stored, 0 at every start.
    int32_t newNoticeCount() const { return newNoticeCount_.load(); }
    // The notice screen calls it when it refreshes its list.
    void setNewNoticeZero() { newNoticeCount_.store(0); }
    // Whether a count request is under way.
    bool isGettingNotice() const;

    // ---- The list (main thread)
    // Newest first. The reference stays valid for the store's life and shows every change.
    const Notices& noticeList() const;
    // Notices handed to the table since it was last read or emptied; drives the bound of 60.
    int32_t localNoticeCount() const;
    // Plain setters: the list and the count become the values given, the table is not
    // touched. Called elsewhere than on the main thread, they are handed to it in call order.
    void setNoticeList(Notices noticeList);
    void setLocalNoticeCount(int32_t localNoticeCount);

    // Writers; an empty array changes nothing. Duplicates are kept.
    // Newer notices: put at the front of the list in their order and stored, each with its
    // JSON text as it is. When localNoticeCount then passes 60 (and the list holds 60), the
    // rows older than the 60th notice of the list are deleted and the count becomes 60.
    void insertNoticeList(const Notices& notices);
    // Older notices: added at the end of the list; only while localNoticeCount is below 60,
    // those with JSON are stored (the store takes their JSON text) and the count grows by the
    // number of notices given.
    void appendNoticeList(const Notices& notices);

    // Reads the table, newest notiid first, into new notices on the database queue; then, on
    // the main thread, makes them the list, sets localNoticeCount to their number and calls
    // completion (when given) with the list. A writer that changed the list after this call
    // wins, as with FeedManager::readFeedListFromLocal.
    void readNoticeListFromLocal(std::function<void(const Notices& noticeList)> completion = {});

    // Table operations, queued in call order. A row is {"notiid": text, "json": text}; rows are
    // written in one transaction.
    void addToLocalNoticeList(const std::vector<Value>& rows);
    // Deletes every row whose notiid is less than the 64-bit integer value of notiId.
    void deleteNoticeInLocal(std::string_view notiId);
    // Deletes every row (logs "！！！删除table失败！！！" when that fails), empties the list and
    // sets localNoticeCount to 0. Sign-out calls it.
    void clearData();

    // The notices of JSON texts as readNoticeListFromLocal builds them, on the calling thread.
    static Notices noticesFromJsonTexts(const std::vector<std::string>& texts);

private:
    void startCountRequest(CountCompletion completion);
    void countRequestAnswered(const Value& reply, const CountCompletion& completion);
    void countRequestFailed(const std::string& error);

    // The list, the count and the table; see detail::LocalCacheStore.
    const std::shared_ptr<detail::LocalCacheStore<Notice>> store_;
    // Polling, under pollLock_.
    mutable std::mutex pollLock_;
    bool isGettingNotice_ = false;
    std::optional<NSTimeInterval> lastTimeGetNotice_;  // Clock::now() of the last start
    std::atomic<int32_t> newNoticeCount_{0};
};
