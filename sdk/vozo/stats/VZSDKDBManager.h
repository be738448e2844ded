#pragma once

#include <functional>
#include <memory>
#include <string>

class DispatchQueue;
class VZSDKSLDatabase;

// The statistics database: the file "VZSDKStatistics.db" in the app's Caches folder,
// its one connection, and the queue on which every use of that connection runs.
//
// Opening: when Caches holds no such file, the main bundle's file of that name is
// copied there (a bundle without one is no error); then the connection opens the path,
// which makes an empty file when nothing was copied.
//
// Queue: "vzsdk_statistics_io_queue", a concurrent queue on which read and write blocks
// alike run as barrier blocks, so that the one connection has one user at a time and
// blocks run in the order they were asked for. Each block runs inside one exclusive
// transaction, committed after it, whatever its statements did.
//
// One instance per device folder generation (the app's life). Thread: any.
class VZSDKDBManager : public std::enable_shared_from_this<VZSDKDBManager> {
    struct Private {
        explicit Private() = default;
    };

public:
    using Block = std::function<void(const std::shared_ptr<VZSDKSLDatabase>& db)>;

    static constexpr const char* kDatabaseName = "VZSDKStatistics.db";
    static constexpr const char* kQueueLabel = "vzsdk_statistics_io_queue";
    // Busy retries (20 µs apart) before a statement on a locked file gives up.
    static constexpr int kBusyRetryTimeout = 100'000;

    static std::shared_ptr<VZSDKDBManager> sharedManager();

    explicit VZSDKDBManager(Private);
    ~VZSDKDBManager();
    VZSDKDBManager(const VZSDKDBManager&) = delete;
    VZSDKDBManager& operator=(const VZSDKDBManager&) = delete;

    // The connection; use it only inside a block.
    const std::shared_ptr<VZSDKSLDatabase>& db() const { return db_; }
    const std::shared_ptr<DispatchQueue>& io_queue() const { return io_queue_; }

    // The file's path in Caches.
    static std::string databasePath();

    // Runs block(db) later on the queue inside a transaction.
    void readDatabaseBlockInTransaction(Block block);
    void writeDatabaseBlockInTransaction(Block block);

private:
    void openDataBase();
    void closeDataBase();
    void enqueue(Block block);

    std::shared_ptr<VZSDKSLDatabase> db_;
    std::shared_ptr<DispatchQueue> io_queue_;
};
