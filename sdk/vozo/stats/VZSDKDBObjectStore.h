#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/NSDate.h"
#include "platform/foundation/NSNotification.h"
#include "sdk/vozo/stats/VZSDKDBObjectAccessDelgate.h"

class VZSDKDBManager;

// A buffered store of objects in the statistics database, one per class name. New
// objects wait in a small buffer and are written together, in one transaction, when
// an object arrives while the buffer is full; before every read and range deletion;
// and when the app moves to the background or back to the foreground. Objects still
// in the buffer when the process ends are lost.
//
// Every store keeps VZSDKStatisticsRecord objects (storeObjectClass()), whatever class
// name it was asked for under, so stores of two names share one table.
//
// Order: the buffer's write is enqueued on the database queue (VZSDKDBManager) before
// the read or deletion that caused it, so a read sees every object added before it was
// asked for. Reads answer on the database queue; callers move to their own queue.
//
// One store per class name and device folder generation (the app's life).
// Thread: any; the buffer is guarded by the store's lock.
class VZSDKDBObjectStore : public std::enable_shared_from_this<VZSDKDBObjectStore> {
    struct Private {
        explicit Private() = default;
    };

public:
    using Object = std::shared_ptr<VZSDKDBObjectAccessDelgate>;
    using ResultBlock = std::function<void(std::vector<Object> objects)>;

    static constexpr size_t kDefaultBufferSize = 10;

    // The store for the class name, made (with the table) on first use.
    static std::shared_ptr<VZSDKDBObjectStore> sharedStore(std::string_view className);

    explicit VZSDKDBObjectStore(Private);
    ~VZSDKDBObjectStore();
    VZSDKDBObjectStore(const VZSDKDBObjectStore&) = delete;
    VZSDKDBObjectStore& operator=(const VZSDKDBObjectStore&) = delete;

    // How many objects the buffer holds before a write; 0 means unset, and reading an
    // unset size stores and answers 10.
    size_t bufferSize();
    void setBufferSize(size_t size) { bufferSize_.store(size); }
    const VZSDKDBObjectClass& storeObjectClass() const { return storeObjectClass_; }
    // A copy of the objects waiting in the buffer.
    std::vector<Object> recordBuffers() const;

    // Appends the object to the buffer, writing the buffer out first when it is full.
    void addObject(Object object);
    void addObjects(const std::vector<Object>& objects);
    // Writes the buffer out, then deletes the object's rows.
    void deleteObject(Object object);
    // Writes the buffer out, then deletes the rows whose time lies from start to end,
    // both included. Nothing happens unless end is after start.
    void deleteObjectsFromDate(NSDate from, NSDate to);
    void deleteObjectsFromTime(double fromTime, double toTime);
    // Writes the buffer out, then deletes the rows of these row ids (as read).
    void deleteObjectsWithRowIDs(std::vector<int64_t> rowIDs);
    // Writes the buffer out, then reads the objects whose time lies from start
    // (included) to end (excluded) and hands them, in table order, to the block on the
    // database queue. Nothing happens, and the block is not called, unless end is after
    // start.
    void objectsFromDate(NSDate from, NSDate to, ResultBlock block);
    void objectsFromTime(double fromTime, double toTime, ResultBlock block);
    // Enqueues one write of every buffered object, in buffer order, and empties the
    // buffer at once.
    void flushBuffers();

private:
    void flushBuffersLocked();  // lock_ held
    void applicationDidEnterBackground(const NSNotification&) { flushBuffers(); }
    void applicationWillEnterForeground(const NSNotification&) { flushBuffers(); }

    const std::shared_ptr<VZSDKDBManager> manager_;
    const VZSDKDBObjectClass& storeObjectClass_;
    std::atomic<size_t> bufferSize_{0};
    mutable std::mutex lock_;
    std::vector<Object> recordBuffers_;
};
