#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Value.h"

class TextCard;
namespace detail {
template <class Item>
class LocalCacheStore;
}  // namespace detail

// The home feed: the text cards the home screen shows, newest first, in memory, and a copy of
// the newest 80 of them in the table `feed` of Documents/"local.db", so that the feed can be
// shown at once at the next start, before the server has answered.
//
//     // home screen, on a background queue after "getfeeds" answered:
//     FeedManager::Cards cards = ...;  // built with their JSON kept
//     auto feed = FeedManager::sharedManager();
//     feed->refreshMemoryFeedList_fully(cards);
//     DispatchQueue::main()->async([] { ... reload from feed->feedList() ... });
//     feed->refreshLocalFeedList_fully(cards);
//
//     // launch screen, once the saved session has been checked:
//     feed->readFeedListFromLocal([](const FeedManager::Cards& cards) { ... });
//
// The store starts empty; nothing is read from the table until readFeedListFromLocal.
//
// Threads. The memory list and localFeedCount belong to the main thread: they are read there
// and changed only there. A writer called on another thread removes duplicates from the
// caller's array at once and hands the rest of its work to the main queue, so its effect on
// feedList() shows on the main thread in call order, before any block the caller sends to the
// main queue after the call. What goes to the table is decided on the main thread with the
// memory list and carried out in that order on one background serial queue: no SQLite work
// runs on the main thread, and the table always follows the order of the decisions.
//
// JSON: a card's `json` text stays in memory only until it has been handed to the table; the
// store takes it from every card it writes (on the main thread, when it decides the write), so
// once handed over a card's json belongs to the store.
//
// Failures are logged (QVLog) and otherwise ignored, as for every store of the app.
//
// Lifetime: one shared instance per run of the app (a new device generation makes it anew).
class FeedManager : public std::enable_shared_from_this<FeedManager> {
public:
    using Cards = std::vector<std::shared_ptr<TextCard>>;

    // The table holds about this many of the newest cards.
    static constexpr int32_t kLocalFeedLimit = 80;

    // The exact statements of the table.
    static constexpr const char* kCreateTableSQL =
        "create table IF NOT EXISTS feed (feedid INT UNSIGNED NOT NULL, json TEXT DEFAULT NULL);";
    static constexpr const char* kInsertSQL = "insert into feed values(?,?);";
    static constexpr const char* kTrimSQL = "delete from feed where feedid<?";
    static constexpr const char* kEmptySQL = "delete from feed";
    static constexpr const char* kReadSQL = "select json from feed order by feedid DESC";

    // The shared store; its creation queues initTable.
    static std::shared_ptr<FeedManager> sharedManager();

    // A store on Documents/"local.db" with an empty list. Use sharedManager(); tests make
    // their own.
    FeedManager();
    ~FeedManager();
    FeedManager(const FeedManager&) = delete;
    FeedManager& operator=(const FeedManager&) = delete;

    // Opens the file, creates the table (kCreateTableSQL) and closes, on the database queue.
    // Logs "!!! open sqlite fail !!!" or "create table failed"; a later operation tries again.
    void initTable();

    // The memory list, newest first. Main thread only; the reference stays valid for the
    // store's life and shows every later change.
    const Cards& feedList() const;
    // The memory list itself, for the card pager, which removes a card the server deleted
    // from the list it pages through (so the home feed no longer shows it). Such a removal
    // does not touch the table. Main thread only.
    Cards& editableFeedList();
    // Cards handed to the table since it was last read or emptied; drives the bound of 80.
    // Main thread only.
    int32_t localFeedCount() const;
    // Plain setters: the list and the count become the values given, the table is not
    // touched. Called elsewhere than on the main thread, they are handed to it in call order.
    void setFeedList(Cards feedList);
    void setLocalFeedCount(int32_t localFeedCount);

    // Removes duplicates in place: of cards with equal textCardId only the first stays.
    static void distinctFeeds(Cards& cards);

    // Writers. Each removes duplicates from cards in place (on the calling thread) where it
    // says so, then does the rest on the main thread as above. An empty array changes nothing.
    //
    // Replaces the memory list with cards (duplicates removed).
    void refreshMemoryFeedList_fully(Cards& cards);
    // Replaces the whole table with the cards that have JSON and sets localFeedCount to the
    // number of cards given (all of them).
    void refreshLocalFeedList_fully(const Cards& cards);
    // Newer cards (duplicates removed): put at the front of the memory list in their order and
    // stored. When localFeedCount then passes 80 and the list holds at least 80 cards, the rows
    // older than the 80th card of the list are deleted and the count becomes 80.
    void insertFeedList(Cards& cards);
    // Older cards (duplicates removed): added at the end of the memory list, and stored only
    // while localFeedCount is below 80 (which then grows by the number of cards).
    void appendFeedList(Cards& cards);

    // Reads the table, newest feedid first, into new cards, on the database queue; then, on
    // the main thread, makes them the memory list, sets localFeedCount to their number and
    // calls completion (when given) with the memory list. A writer that changed the list after
    // this call was made wins: the list read is then dropped and completion receives the
    // current list. An unreadable file reads as an empty table; a row whose JSON does not
    // parse gives a card filled from nothing.
    void readFeedListFromLocal(std::function<void(const Cards& feedList)> completion = {});

    // Table operations, queued in call order. A row is a dictionary {"feedid": text,
    // "json": text}; rows are written in one transaction.
    void addToLocalFeedList(const std::vector<Value>& rows);
    // Deletes every row whose feedid is less than the 64-bit integer value of feedId.
    void deleteFeedInLocal(std::string_view feedId);
    // Deletes every row; logs "！！！清除失败！！！" when that fails.
    void clearLocalFeed();
    // Deletes every row (logs "！！！删除table失败！！！" when that fails), empties the memory
    // list and sets localFeedCount to 0. Sign-out calls it.
    void clearData();

    // Builds the cards of the table as readFeedListFromLocal does, on the calling thread:
    // the launch path's work, for the database queue and for measuring.
    static Cards cardsFromJsonTexts(const std::vector<std::string>& texts);

private:
    // The list, the count and the table; see detail::LocalCacheStore.
    const std::shared_ptr<detail::LocalCacheStore<TextCard>> store_;
};
