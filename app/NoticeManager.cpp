// The notice store keeps its list and table in step as the feed store does (FeedManager.cpp,
// points 1 to 3): decisions on the main thread, table work in decision order on the database
// queue, reads that give way to later decisions.
//
// Polling. The request state moves
//     idle --start (lock held: test, mark, send)--> requesting --reply or failure--> idle
// and a start is refused while requesting and within kRequestInterval of the previous start,
// however that one ended. The interval is measured on the kit's monotonic clock, so a change
// of the wall clock neither stops polling nor lets requests through early.
#include "app/NoticeManager.h"

#include <cassert>
#include <limits>

#include "app/Notice.h"
#include "app/QVJsonKit.h"
#include "app/QVLog.h"
#include "app/ServerAPI.h"
#include "app/SystemConfigManager.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DeviceFolder.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/NSThread.h"

namespace {

int32_t countOf(size_t n) { return n > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n); }

int32_t addCounts(int32_t a, int64_t b) {
    const int64_t sum = int64_t(a) + b;
    if (sum > INT32_MAX) return INT32_MAX;
    if (sum < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(sum);
}

}  // namespace

std::shared_ptr<NoticeManager> NoticeManager::sharedManager() {
    static auto* shared = new PerDeviceInstance<NoticeManager>();  // lives for the process
    return shared->get([] { return std::make_shared<NoticeManager>(); });
}

NoticeManager::NoticeManager()
    : table_(std::make_shared<detail::LocalCacheTable>(detail::LocalCacheTable::Statements{
          .create = kCreateTableSQL,
          .insert = kInsertSQL,
          .trim = kTrimSQL,
          .empty = kEmptySQL,
          .read = kReadSQL,
      })) {
    initTable();
}

NoticeManager::~NoticeManager() = default;

void NoticeManager::onDatabaseQueue(std::function<void(detail::LocalCacheTable& table)> work) {
    detail::LocalCacheTable::queue()->async(
        [table = table_, work = std::move(work)] { work(*table); });
}

void NoticeManager::initTable() {
    onDatabaseQueue([](detail::LocalCacheTable& table) { table.initTable(); });
}

// ---- Polling

bool NoticeManager::isGettingNotice() const {
    std::lock_guard guard(pollLock_);
    return isGettingNotice_;
}

void NoticeManager::doRequestNewNoticeCountWithCompletion(CountCompletion completion) {
    // The request's parameters come from the list and the local flags, both main-thread state.
    detail::runOnMainThread([self = shared_from_this(), completion = std::move(completion)] {
        self->startCountRequest(completion);
    });
}

void NoticeManager::startCountRequest(CountCompletion completion) {
    std::lock_guard guard(pollLock_);
    if (isGettingNotice_) return;
    const NSTimeInterval now = Clock::now();
    if (lastTimeGetNotice_ && now - *lastTimeGetNotice_ < kRequestInterval) return;
    lastTimeGetNotice_ = now;
    isGettingNotice_ = true;

    // A newest notice without an id cannot say where to count from: the time does.
    std::optional<std::string> anid;
    if (!noticeList_.empty() && noticeList_.front() && !noticeList_.front()->notiId.empty())
        anid = noticeList_.front()->notiId;
    std::string datetime;
    if (!anid) {
        if (auto since =
                SystemConfigManager::sharedManager()->getConfig(SystemConfigManager::kLCNTime))
            datetime = since->stringValue();
    }
    std::weak_ptr<NoticeManager> weak = weak_from_this();
    // The reply blocks run on the main queue, never inside this call, so holding the lock
    // while sending is safe.
    ServerAPI::getnoticecount(
        anid, datetime,
        [weak, completion](const Value& reply) {
            if (auto self = weak.lock()) self->countRequestAnswered(reply, completion);
        },
        [weak](const ServerAPI::Failure& failure) {
            if (auto self = weak.lock())
                self->countRequestFailed(failure.error.localizedDescription());
        });
}

void NoticeManager::countRequestAnswered(const Value& reply, const CountCompletion& completion) {
    assert(NSThread::isMainThread());
    {
        std::lock_guard guard(pollLock_);
        isGettingNotice_ = false;
    }
    const int64_t count = reply["noticount"].integerValue();
    if (count >= 1) {
        int32_t total = newNoticeCount_.load();
        while (!newNoticeCount_.compare_exchange_weak(total, addCounts(total, count))) {
        }
        NSNotificationCenter::defaultCenter()->postNotificationName(kGotNewNoticeNotification);
    }
    if (completion) completion(newNoticeCount_.load());
}

void NoticeManager::countRequestFailed(const std::string& error) {
    {
        std::lock_guard guard(pollLock_);
        isGettingNotice_ = false;
    }
    QVLog::log("获取notice count失败：" + error);
}

// ---- The list

const NoticeManager::Notices& NoticeManager::noticeList() const {
    assert(NSThread::isMainThread());
    return noticeList_;
}

int32_t NoticeManager::localNoticeCount() const {
    assert(NSThread::isMainThread());
    return localNoticeCount_;
}

void NoticeManager::setNoticeList(Notices noticeList) {
    detail::runOnMainThread([self = shared_from_this(), noticeList = std::move(noticeList)] {
        self->noticeList_ = noticeList;
        ++self->changes_;
    });
}

void NoticeManager::setLocalNoticeCount(int32_t localNoticeCount) {
    detail::runOnMainThread([self = shared_from_this(), localNoticeCount] {
        self->localNoticeCount_ = localNoticeCount;
        ++self->changes_;
    });
}

void NoticeManager::insertNoticeList(const Notices& notices) {
    if (notices.empty()) return;
    detail::runOnMainThread([self = shared_from_this(), notices] {
        self->noticeList_.insert(self->noticeList_.begin(), notices.begin(), notices.end());
        ++self->changes_;
        std::vector<Row> rows;
        rows.reserve(notices.size());
        for (const auto& notice : notices) rows.push_back(Row{notice->notiId, notice->json});
        self->localNoticeCount_ = addCounts(self->localNoticeCount_, countOf(notices.size()));
        std::optional<int64_t> trimBelow;
        if (self->localNoticeCount_ > kLocalNoticeLimit &&
            self->noticeList_.size() >= size_t(kLocalNoticeLimit)) {
            trimBelow = NSString::longLongValue(self->noticeList_[kLocalNoticeLimit - 1]->notiId);
            self->localNoticeCount_ = kLocalNoticeLimit;
        }
        self->onDatabaseQueue([rows = std::move(rows), trimBelow](detail::LocalCacheTable& table) {
            table.addRows(rows);
            if (trimBelow) table.deleteBelow(*trimBelow);
        });
    });
}

void NoticeManager::appendNoticeList(const Notices& notices) {
    if (notices.empty()) return;
    detail::runOnMainThread([self = shared_from_this(), notices] {
        self->noticeList_.insert(self->noticeList_.end(), notices.begin(), notices.end());
        ++self->changes_;
        if (self->localNoticeCount_ >= kLocalNoticeLimit) return;
        std::vector<Row> rows;
        rows.reserve(notices.size());
        for (const auto& notice : notices) {
            if (notice->json.empty()) continue;
            rows.push_back(Row{notice->notiId, std::move(notice->json)});
            notice->json.clear();
        }
        self->localNoticeCount_ = addCounts(self->localNoticeCount_, countOf(notices.size()));
        self->onDatabaseQueue(
            [rows = std::move(rows)](detail::LocalCacheTable& table) { table.addRows(rows); });
    });
}

NoticeManager::Notices NoticeManager::noticesFromJsonTexts(const std::vector<std::string>& texts) {
    Notices notices;
    notices.reserve(texts.size());
    const Value nothing = Value::emptyDictionary();
    for (const std::string& text : texts) {
        auto notice = std::make_shared<Notice>();
        const std::optional<Value> dictionary = QVJsonKit::jsonStringToDictionary(text);
        notice->fillDataWithDictionary(dictionary && dictionary->isDictionary() ? *dictionary
                                                                                : nothing);
        notices.push_back(std::move(notice));
    }
    return notices;
}

void NoticeManager::readNoticeListFromLocal(
    std::function<void(const Notices& noticeList)> completion) {
    detail::runOnMainThread([self = shared_from_this(), completion = std::move(completion)] {
        const uint64_t ticket = self->changes_;
        self->onDatabaseQueue([self, ticket, completion](detail::LocalCacheTable& table) {
            Notices notices = noticesFromJsonTexts(table.readJson());
            DispatchQueue::main()->async([self, ticket, completion, notices = std::move(notices)] {
                if (self->changes_ == ticket) {
                    self->noticeList_ = notices;
                    self->localNoticeCount_ = countOf(notices.size());
                    ++self->changes_;
                }
                if (completion) completion(self->noticeList_);
            });
        });
    });
}

void NoticeManager::addToLocalNoticeList(const std::vector<Value>& rows) {
    std::vector<Row> plain;
    plain.reserve(rows.size());
    for (const Value& row : rows)
        plain.push_back(Row{row["notiid"].stringValue(), row["json"].stringValue()});
    detail::runOnMainThread([self = shared_from_this(), plain = std::move(plain)] {
        self->onDatabaseQueue(
            [plain = std::move(plain)](detail::LocalCacheTable& table) { table.addRows(plain); });
    });
}

void NoticeManager::deleteNoticeInLocal(std::string_view notiId) {
    const int64_t below = NSString::longLongValue(notiId);
    detail::runOnMainThread([self = shared_from_this(), below] {
        self->onDatabaseQueue(
            [below](detail::LocalCacheTable& table) { table.deleteBelow(below); });
    });
}

void NoticeManager::clearData() {
    detail::runOnMainThread([self = shared_from_this()] {
        self->noticeList_.clear();
        self->localNoticeCount_ = 0;
        ++self->changes_;
        self->onDatabaseQueue(
            [](detail::LocalCacheTable& table) { table.clear("！！！删除table失败！！！"); });
    });
}
