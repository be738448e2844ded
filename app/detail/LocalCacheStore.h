#pragma once

#include <cassert>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/QVJsonKit.h"
#include "app/detail/LocalCacheTable.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/NSThread.h"
#include "platform/foundation/Value.h"

namespace detail {

// What the feed and notice stores have in common: a memory list of items, newest first; the
// number of items handed to the store's cache table since it was last read or emptied, which
// bounds the table to about Config::limit rows; and the hand-over between the main thread,
// where the list and the count live, and the database queue, where the table work runs.
//
// How the two copies stay in step.
//  (1) list_, localCount_ and changes_ are touched on the main thread only. Every writer makes
//      its decisions there: what the list becomes, which rows the table gets, whether to trim
//      and below which id, and what the count becomes. A writer called on another thread
//      hands its work to the main queue, so its effect shows there in call order.
//  (2) Each decision queues its table work on the one serial database queue before the main
//      thread decides anything else, so the table sees the work in the order of the
//      decisions, and localCount_ always counts the rows those decisions stored.
//  (3) A read is queued like a write and answers the table as every earlier decision left
//      it. Its items replace the list only when no decision was made in between (changes_
//      unchanged); otherwise a newer list and count are already in force and would be
//      undone by the older snapshot.
//
// Item has std::string members json and the id named by Config::id, and
// fillDataWithDictionary(const Value&). The store is held by shared_ptr: queued work keeps it.
template <class Item>
class LocalCacheStore : public std::enable_shared_from_this<LocalCacheStore<Item>> {
public:
    using Items = std::vector<std::shared_ptr<Item>>;
    using Row = LocalCacheTable::Row;
    // Which rows a writer stores.
    enum class Rows {
        takingJson,   // of the items that carry JSON, taking each item's JSON text
        copyingJson,  // of every item, with a copy of its JSON text as it is
    };

    struct Config {
        LocalCacheTable::Statements statements;
        int32_t limit;          // the table holds about this many of the newest items
        std::string Item::*id;  // the item's id, its row's key
    };

    explicit LocalCacheStore(Config config)
        : config_(config), table_(std::make_shared<LocalCacheTable>(config.statements)) {}
    LocalCacheStore(const LocalCacheStore&) = delete;
    LocalCacheStore& operator=(const LocalCacheStore&) = delete;

    // Queues the table's creation.
    void initTable() {
        onDatabaseQueue([](LocalCacheTable& table) { table.initTable(); });
    }

    // Main thread only.
    const Items& list() const {
        assert(NSThread::isMainThread());
        return list_;
    }
    // The list itself, for removing an item in place; no writer's decision (the table and
    // changes_ stay as they are). Main thread only.
    Items& editableList() {
        assert(NSThread::isMainThread());
        return list_;
    }
    int32_t localCount() const {
        assert(NSThread::isMainThread());
        return localCount_;
    }

    // Plain setters: the table is not touched.
    void setList(Items items) {
        runOnMainThread([self = this->shared_from_this(), items = std::move(items)] {
            self->list_ = items;
            ++self->changes_;
        });
    }
    void setLocalCount(int32_t count) {
        runOnMainThread([self = this->shared_from_this(), count] {
            self->localCount_ = count;
            ++self->changes_;
        });
    }

    // Writers; an empty array changes nothing.
    //
    // Newer items: put at the front of the list and stored (which picks the rows). When the
    // count then passes the limit and the list holds at least limit items, the rows older than
    // the limit-th item of the list are deleted and the count becomes the limit.
    void insertNewer(Items items, Rows which) {
        if (items.empty()) return;
        runOnMainThread([self = this->shared_from_this(), items = std::move(items), which] {
            self->list_.insert(self->list_.begin(), items.begin(), items.end());
            ++self->changes_;
            std::vector<Row> rows = self->rowsOf(items, which);
            self->localCount_ = addCounts(self->localCount_, items.size());
            const int32_t limit = self->config_.limit;
            std::optional<int64_t> trimBelow;
            if (self->localCount_ > limit && self->list_.size() >= size_t(limit)) {
                trimBelow =
                    NSString::longLongValue((*self->list_[size_t(limit) - 1]).*self->config_.id);
                self->localCount_ = limit;
            }
            self->onDatabaseQueue([rows = std::move(rows), trimBelow](LocalCacheTable& table) {
                table.addRows(rows);
                if (trimBelow) table.deleteBelow(*trimBelow);
            });
        });
    }
    // Older items: added at the end of the list, and stored (Rows::takingJson) only while the count
    // is below the limit; the count then grows by the number of items given.
    void appendOlder(Items items) {
        if (items.empty()) return;
        runOnMainThread([self = this->shared_from_this(), items = std::move(items)] {
            self->list_.insert(self->list_.end(), items.begin(), items.end());
            ++self->changes_;
            if (self->localCount_ >= self->config_.limit) return;  // older than all stored
            std::vector<Row> rows = self->rowsOf(items, Rows::takingJson);
            self->localCount_ = addCounts(self->localCount_, items.size());
            self->onDatabaseQueue(
                [rows = std::move(rows)](LocalCacheTable& table) { table.addRows(rows); });
        });
    }
    // Replaces the whole table with the items' rows (Rows::takingJson) and sets the count to the
    // number of items. failureMessage is logged when the old rows cannot be deleted.
    void replaceLocal(Items items, const char* failureMessage) {
        if (items.empty()) return;
        runOnMainThread([self = this->shared_from_this(), items = std::move(items),
                         failureMessage] {
            std::vector<Row> rows = self->rowsOf(items, Rows::takingJson);
            self->localCount_ = countOf(items.size());
            ++self->changes_;
            self->onDatabaseQueue([rows = std::move(rows), failureMessage](LocalCacheTable& table) {
                table.replaceAll(rows, failureMessage);
            });
        });
    }

    // Reads the table into new items on the database queue; then, on the main thread, makes
    // them the list unless a decision came in between (3), sets the count to their number
    // and calls completion (when given) with the list.
    void readFromLocal(std::function<void(const Items& list)> completion) {
        runOnMainThread([self = this->shared_from_this(), completion = std::move(completion)] {
            const uint64_t ticket = self->changes_;
            self->onDatabaseQueue([self, ticket, completion](LocalCacheTable& table) {
                Items items = fromJsonTexts(table.readJson());
                DispatchQueue::main()->async([self, ticket, completion, items = std::move(items)] {
                    if (self->changes_ == ticket) {  // (3)
                        self->list_ = items;
                        self->localCount_ = countOf(items.size());
                        ++self->changes_;
                    }
                    if (completion) completion(self->list_);
                });
            });
        });
    }

    // Table operations, queued in call order. A row is a dictionary {idKey: text,
    // "json": text}; rows are written in one transaction.
    void addToLocal(const std::vector<Value>& rows, const char* idKey) {
        std::vector<Row> plain;
        plain.reserve(rows.size());
        for (const Value& row : rows)
            plain.push_back(Row{row[idKey].stringValue(), row["json"].stringValue()});
        runOnMainThread([self = this->shared_from_this(), plain = std::move(plain)] {
            self->onDatabaseQueue(
                [plain = std::move(plain)](LocalCacheTable& table) { table.addRows(plain); });
        });
    }
    // Deletes every row whose id is less than the 64-bit integer value of id.
    void deleteInLocal(std::string_view id) {
        const int64_t below = NSString::longLongValue(id);
        runOnMainThread([self = this->shared_from_this(), below] {
            self->onDatabaseQueue([below](LocalCacheTable& table) { table.deleteBelow(below); });
        });
    }
    // Deletes every row; logs failureMessage when that fails.
    void clearLocal(const char* failureMessage) {
        runOnMainThread([self = this->shared_from_this(), failureMessage] {
            self->onDatabaseQueue(
                [failureMessage](LocalCacheTable& table) { table.clear(failureMessage); });
        });
    }
    // Deletes every row (logs failureMessage when that fails), empties the list and sets the
    // count to 0.
    void clearAll(const char* failureMessage) {
        runOnMainThread([self = this->shared_from_this(), failureMessage] {
            self->list_.clear();
            self->localCount_ = 0;
            ++self->changes_;
            self->onDatabaseQueue(
                [failureMessage](LocalCacheTable& table) { table.clear(failureMessage); });
        });
    }

    // New items filled from JSON texts; a text that is not a JSON object fills an item from
    // nothing (an empty dictionary).
    static Items fromJsonTexts(const std::vector<std::string>& texts) {
        Items items;
        items.reserve(texts.size());
        const Value nothing = Value::emptyDictionary();
        for (const std::string& text : texts) {
            auto item = std::make_shared<Item>();
            const std::optional<Value> dictionary = QVJsonKit::jsonStringToDictionary(text);
            item->fillDataWithDictionary(dictionary && dictionary->isDictionary() ? *dictionary
                                                                                  : nothing);
            items.push_back(std::move(item));
        }
        return items;
    }

private:
    // The rows a writer stores. Main thread.
    std::vector<Row> rowsOf(const Items& items, Rows which) const {
        std::vector<Row> rows;
        rows.reserve(items.size());
        for (const auto& item : items) {
            if (which == Rows::copyingJson) {
                rows.push_back(Row{(*item).*config_.id, item->json});
            } else if (!item->json.empty()) {
                rows.push_back(Row{(*item).*config_.id, std::move(item->json)});
                item->json.clear();
            }
        }
        return rows;
    }

    static int32_t countOf(size_t n) { return n > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n); }
    static int32_t addCounts(int32_t a, size_t b) {
        const int64_t sum = int64_t(a) + int64_t(countOf(b));
        return sum > INT32_MAX ? INT32_MAX : static_cast<int32_t>(sum);
    }

    // Queues work on the database queue, after everything queued before.
    void onDatabaseQueue(std::function<void(LocalCacheTable& table)> work) {
        LocalCacheTable::queue()->async([table = table_, work = std::move(work)] { work(*table); });
    }

    const Config config_;
    const std::shared_ptr<LocalCacheTable> table_;  // used on the database queue only
    // Main thread only.
    Items list_;
    int32_t localCount_ = 0;
    uint64_t changes_ = 0;  // counts decisions, for readFromLocal
};

}  // namespace detail
