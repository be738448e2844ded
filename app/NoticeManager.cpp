// The notice store keeps its list and table in step as the feed store does, through
// detail::LocalCacheStore (points 1 to 3 there): decisions on the main thread, table work in
// decision order on the database queue, reads that give way to later decisions.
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
#include "app/QVLog.h"
#include "app/ServerAPI.h"
#include "app/SystemConfigManager.h"
#include "app/detail/LocalCacheStore.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DeviceFolder.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/NSThread.h"

namespace {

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
    : store_(
          std::make_shared<detail::LocalCacheStore<Notice>>(detail::LocalCacheStore<Notice>::Config{
              .statements = detail::LocalCacheTable::Statements::of<NoticeManager>(),
              .limit = kLocalNoticeLimit,
              .id = &Notice::notiId,
          })) {
    initTable();
}

NoticeManager::~NoticeManager() = default;

void NoticeManager::initTable() { store_->initTable(); }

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
    const Notices& noticeList = store_->list();
    std::optional<std::string> anid;
    if (!noticeList.empty() && noticeList.front() && !noticeList.front()->notiId.empty())
        anid = noticeList.front()->notiId;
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

const NoticeManager::Notices& NoticeManager::noticeList() const { return store_->list(); }

int32_t NoticeManager::localNoticeCount() const { return store_->localCount(); }

void NoticeManager::setNoticeList(Notices noticeList) { store_->setList(std::move(noticeList)); }

void NoticeManager::setLocalNoticeCount(int32_t localNoticeCount) {
    store_->setLocalCount(localNoticeCount);
}

void NoticeManager::insertNoticeList(const Notices& notices) {
    store_->insertNewer(notices, detail::LocalCacheStore<Notice>::Rows::copyingJson);
}

void NoticeManager::appendNoticeList(const Notices& notices) { store_->appendOlder(notices); }

NoticeManager::Notices NoticeManager::noticesFromJsonTexts(const std::vector<std::string>& texts) {
    return detail::LocalCacheStore<Notice>::fromJsonTexts(texts);
}

void NoticeManager::readNoticeListFromLocal(
    std::function<void(const Notices& noticeList)> completion) {
    store_->readFromLocal(std::move(completion));
}

void NoticeManager::addToLocalNoticeList(const std::vector<Value>& rows) {
    store_->addToLocal(rows, "notiid");
}

void NoticeManager::deleteNoticeInLocal(std::string_view notiId) { store_->deleteInLocal(notiId); }

void NoticeManager::clearData() { store_->clearAll("！！！删除table失败！！！"); }
