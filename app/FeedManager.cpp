// How the feed store keeps its two copies in step.
//  (1) feedList_, localFeedCount_ and changes_ are touched on the main thread only. Every
//      writer makes its decisions there: what the list becomes, which rows the table gets,
//      whether to trim and below which id, and what the count becomes.
//  (2) Each decision queues its table work on the one serial database queue before the main
//      thread decides anything else, so the table sees the work in the order of the
//      decisions, and localFeedCount_ always counts the rows those decisions stored.
//  (3) A read is queued like a write and answers the table as every earlier decision left
//      it. Its cards replace the list only when no decision was made in between (changes_
//      unchanged); otherwise a newer list and count are already in force and would be
//      undone by the older snapshot.
#include "app/FeedManager.h"

#include <cassert>
#include <mutex>
#include <optional>
#include <string_view>
#include <unordered_set>

#include "app/QVJsonKit.h"
#include "app/TextCard.h"
#include "platform/foundation/DeviceFolder.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/NSThread.h"

namespace {

int32_t countOf(size_t n) { return n > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n); }

int32_t addCounts(int32_t a, size_t b) {
    const int64_t sum = int64_t(a) + int64_t(countOf(b));
    return sum > INT32_MAX ? INT32_MAX : static_cast<int32_t>(sum);
}

}  // namespace

std::shared_ptr<FeedManager> FeedManager::sharedManager() {
    static auto* shared = new PerDeviceInstance<FeedManager>();  // lives for the process
    return shared->get([] { return std::make_shared<FeedManager>(); });
}

FeedManager::FeedManager()
    : table_(std::make_shared<detail::LocalCacheTable>(detail::LocalCacheTable::Statements{
          .create = kCreateTableSQL,
          .insert = kInsertSQL,
          .trim = kTrimSQL,
          .empty = kEmptySQL,
          .read = kReadSQL,
      })) {
    initTable();
}

FeedManager::~FeedManager() = default;

void FeedManager::onDatabaseQueue(std::function<void(detail::LocalCacheTable& table)> work) {
    detail::LocalCacheTable::queue()->async(
        [table = table_, work = std::move(work)] { work(*table); });
}

void FeedManager::initTable() {
    onDatabaseQueue([](detail::LocalCacheTable& table) { table.initTable(); });
}

const FeedManager::Cards& FeedManager::feedList() const {
    assert(NSThread::isMainThread());
    return feedList_;
}

int32_t FeedManager::localFeedCount() const {
    assert(NSThread::isMainThread());
    return localFeedCount_;
}

void FeedManager::setFeedList(Cards feedList) {
    detail::runOnMainThread([self = shared_from_this(), feedList = std::move(feedList)] {
        self->feedList_ = feedList;
        ++self->changes_;
    });
}

void FeedManager::setLocalFeedCount(int32_t localFeedCount) {
    detail::runOnMainThread([self = shared_from_this(), localFeedCount] {
        self->localFeedCount_ = localFeedCount;
        ++self->changes_;
    });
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

std::vector<FeedManager::Row> FeedManager::takeRows(const Cards& cards) {
    std::vector<Row> rows;
    rows.reserve(cards.size());
    for (const auto& card : cards) {
        if (card->json.empty()) continue;
        rows.push_back(Row{card->feedId, std::move(card->json)});
        card->json.clear();
    }
    return rows;
}

void FeedManager::refreshMemoryFeedList_fully(Cards& cards) {
    if (cards.empty()) return;
    distinctFeeds(cards);
    detail::runOnMainThread([self = shared_from_this(), cards] {
        self->feedList_ = cards;
        ++self->changes_;
    });
}

void FeedManager::refreshLocalFeedList_fully(const Cards& cards) {
    if (cards.empty()) return;
    detail::runOnMainThread([self = shared_from_this(), cards] {
        std::vector<Row> rows = takeRows(cards);
        self->localFeedCount_ = countOf(cards.size());
        ++self->changes_;
        self->onDatabaseQueue([rows = std::move(rows)](detail::LocalCacheTable& table) {
            table.replaceAll(rows, "！！！清除失败！！！");
        });
    });
}

void FeedManager::insertFeedList(Cards& cards) {
    if (cards.empty()) return;
    distinctFeeds(cards);
    detail::runOnMainThread([self = shared_from_this(), cards] {
        self->feedList_.insert(self->feedList_.begin(), cards.begin(), cards.end());
        ++self->changes_;
        std::vector<Row> rows = takeRows(cards);
        self->localFeedCount_ = addCounts(self->localFeedCount_, cards.size());
        std::optional<int64_t> trimBelow;
        if (self->localFeedCount_ > kLocalFeedLimit &&
            self->feedList_.size() >= size_t(kLocalFeedLimit)) {
            trimBelow = NSString::longLongValue(self->feedList_[kLocalFeedLimit - 1]->feedId);
            self->localFeedCount_ = kLocalFeedLimit;
        }
        self->onDatabaseQueue([rows = std::move(rows), trimBelow](detail::LocalCacheTable& table) {
            table.addRows(rows);
            if (trimBelow) table.deleteBelow(*trimBelow);
        });
    });
}

void FeedManager::appendFeedList(Cards& cards) {
    if (cards.empty()) return;
    distinctFeeds(cards);
    detail::runOnMainThread([self = shared_from_this(), cards] {
        self->feedList_.insert(self->feedList_.end(), cards.begin(), cards.end());
        ++self->changes_;
        if (self->localFeedCount_ >= kLocalFeedLimit) return;  // older than all that is stored
        std::vector<Row> rows = takeRows(cards);
        self->localFeedCount_ = addCounts(self->localFeedCount_, cards.size());
        self->onDatabaseQueue(
            [rows = std::move(rows)](detail::LocalCacheTable& table) { table.addRows(rows); });
    });
}

FeedManager::Cards FeedManager::cardsFromJsonTexts(const std::vector<std::string>& texts) {
    Cards cards;
    cards.reserve(texts.size());
    const Value nothing = Value::emptyDictionary();
    for (const std::string& text : texts) {
        auto card = std::make_shared<TextCard>();
        const std::optional<Value> dictionary = QVJsonKit::jsonStringToDictionary(text);
        card->fillDataWithDictionary(dictionary && dictionary->isDictionary() ? *dictionary
                                                                              : nothing);
        cards.push_back(std::move(card));
    }
    return cards;
}

void FeedManager::readFeedListFromLocal(std::function<void(const Cards& feedList)> completion) {
    detail::runOnMainThread([self = shared_from_this(), completion = std::move(completion)] {
        const uint64_t ticket = self->changes_;
        self->onDatabaseQueue([self, ticket, completion](detail::LocalCacheTable& table) {
            Cards cards = cardsFromJsonTexts(table.readJson());
            DispatchQueue::main()->async([self, ticket, completion, cards = std::move(cards)] {
                if (self->changes_ == ticket) {  // (3)
                    self->feedList_ = cards;
                    self->localFeedCount_ = countOf(cards.size());
                    ++self->changes_;
                }
                if (completion) completion(self->feedList_);
            });
        });
    });
}

void FeedManager::addToLocalFeedList(const std::vector<Value>& rows) {
    std::vector<Row> plain;
    plain.reserve(rows.size());
    for (const Value& row : rows)
        plain.push_back(Row{row["feedid"].stringValue(), row["json"].stringValue()});
    detail::runOnMainThread([self = shared_from_this(), plain = std::move(plain)] {
        self->onDatabaseQueue(
            [plain = std::move(plain)](detail::LocalCacheTable& table) { table.addRows(plain); });
    });
}

void FeedManager::deleteFeedInLocal(std::string_view feedId) {
    const int64_t below = NSString::longLongValue(feedId);
    detail::runOnMainThread([self = shared_from_this(), below] {
        self->onDatabaseQueue(
            [below](detail::LocalCacheTable& table) { table.deleteBelow(below); });
    });
}

void FeedManager::clearLocalFeed() {
    detail::runOnMainThread([self = shared_from_this()] {
        self->onDatabaseQueue(
            [](detail::LocalCacheTable& table) { table.clear("！！！清除失败！！！"); });
    });
}

void FeedManager::clearData() {
    detail::runOnMainThread([self = shared_from_this()] {
        self->feedList_.clear();
        self->localFeedCount_ = 0;
        ++self->changes_;
        self->onDatabaseQueue(
            [](detail::LocalCacheTable& table) { table.clear("！！！删除table失败！！！"); });
    });
}
