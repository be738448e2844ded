// The feed store keeps its list and table in step through detail::LocalCacheStore (points 1
// to 3 there): decisions on the main thread, table work in decision order on the database
// queue, reads that give way to later decisions. What is the feed's own: duplicates are
// removed on the calling thread, and a full refresh of the table.
#include "app/FeedManager.h"

#include <string_view>
#include <unordered_set>

#include "app/TextCard.h"
#include "app/detail/LocalCacheStore.h"
#include "platform/foundation/DeviceFolder.h"

std::shared_ptr<FeedManager> FeedManager::sharedManager() {
    static auto* shared = new PerDeviceInstance<FeedManager>();  // lives for the process
    return shared->get([] { return std::make_shared<FeedManager>(); });
}

FeedManager::FeedManager()
    : store_(std::make_shared<detail::LocalCacheStore<TextCard>>(
          detail::LocalCacheStore<TextCard>::Config{
              .statements = detail::LocalCacheTable::Statements::of<FeedManager>(),
              .limit = kLocalFeedLimit,
              .id = &TextCard::feedId,
          })) {
    initTable();
}

FeedManager::~FeedManager() = default;

void FeedManager::initTable() { store_->initTable(); }

const FeedManager::Cards& FeedManager::feedList() const { return store_->list(); }

FeedManager::Cards& FeedManager::editableFeedList() { return store_->editableList(); }

int32_t FeedManager::localFeedCount() const { return store_->localCount(); }

void FeedManager::setFeedList(Cards feedList) { store_->setList(std::move(feedList)); }

void FeedManager::setLocalFeedCount(int32_t localFeedCount) {
    store_->setLocalCount(localFeedCount);
}

void FeedManager::distinctFeeds(Cards& cards) {
    std::unordered_set<std::string_view> seen;
    seen.reserve(cards.size());
    size_t kept = 0;
    for (size_t i = 0; i < cards.size(); ++i) {
        // The view points into a card that stays in the array: kept cards are only moved
        // forward, and a moved shared_ptr keeps its card where it is.
        if (!seen.insert(cards[i]->textCardId).second) continue;
        if (kept != i) cards[kept] = std::move(cards[i]);
        ++kept;
    }
    cards.resize(kept);
}

void FeedManager::refreshMemoryFeedList_fully(Cards& cards) {
    if (cards.empty()) return;
    distinctFeeds(cards);
    store_->setList(cards);
}

void FeedManager::refreshLocalFeedList_fully(const Cards& cards) {
    store_->replaceLocal(cards, "！！！清除失败！！！");
}

void FeedManager::insertFeedList(Cards& cards) {
    distinctFeeds(cards);
    store_->insertNewer(cards, detail::LocalCacheStore<TextCard>::Rows::takingJson);
}

void FeedManager::appendFeedList(Cards& cards) {
    distinctFeeds(cards);
    store_->appendOlder(cards);
}

FeedManager::Cards FeedManager::cardsFromJsonTexts(const std::vector<std::string>& texts) {
    return detail::LocalCacheStore<TextCard>::fromJsonTexts(texts);
}

void FeedManager::readFeedListFromLocal(std::function<void(const Cards& feedList)> completion) {
    store_->readFromLocal(std::move(completion));
}

void FeedManager::addToLocalFeedList(const std::vector<Value>& rows) {
    store_->addToLocal(rows, "feedid");
}

void FeedManager::deleteFeedInLocal(std::string_view feedId) { store_->deleteInLocal(feedId); }

void FeedManager::clearLocalFeed() { store_->clearLocal("！！！清除失败！！！"); }

void FeedManager::clearData() { store_->clearAll("！！！删除table失败！！！"); }
