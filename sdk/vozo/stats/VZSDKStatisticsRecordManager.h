#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/foundation/NSDate.h"
#include "platform/foundation/NSNotification.h"
#include "platform/foundation/Value.h"

class DispatchQueue;
class NSTimer;
class VZSDKDBObjectStore;
class VZSDKStatisticsRecord;

// Where an upload comes from: the device's aid, the registered app key and the bundle
// identifier, read when the upload starts (the facade's state belongs to the main
// thread) and carried with it.
struct VZSDKStatisticsUploadSource {
    std::optional<std::string> aid;
    std::optional<std::string> appKey;
    std::optional<std::string> bundleID;

    // Read now, on the calling thread (the main thread).
    static VZSDKStatisticsUploadSource current();
};

// The usage recorder of the Vozo library. It turns the app's moves to the foreground
// and background, page views and events into VZSDKStatisticsRecord objects for the
// buffered store, and uploads the records of the last 24 hours to the open API's
// statistics endpoint on a repeating timer or on demand.
//
// Settings live in the standard user defaults (the k…Key names below); the entry points
// of VozovAVAStatistics write them. Nothing is recorded or uploaded while
// "VZSDKStatisticsManagerEnabled" is off: sharedManager() is then nullptr, and an
// instance made earlier ignores the app's notifications and its timer.
//
// Threads: the recording calls may come from any thread; each takes the time and
// enqueues its work for io_queue() (serial), where the open page views are kept and
// records reach the store in call order. A call's work is on io_queue() when the call
// returns, so a later sync() on the queue comes after it. Uploads start on the main
// thread (the timer is on the main run loop), read the store on the database queue,
// post from io_queue() and finish on the main queue. One upload at a time: one asked
// for while another is in flight is skipped.
//
// The upload: a POST of the gzip-compressed JSON document (uploadFormatWithRecords) to
// https <statistics host>/2/proxy/sdk/statistic.json?source=<app key>, with a 20 s
// time-out. It succeeded exactly when the reply has a 2xx status and its body is a JSON
// dictionary whose "result" is "OK";
// then the time is stored and the rows that were sent, and only those, are deleted.
// Otherwise everything stays for the next upload.
//
// One instance per device folder generation (the app's life).
class VZSDKStatisticsRecordManager
    : public std::enable_shared_from_this<VZSDKStatisticsRecordManager> {
    struct Private {
        explicit Private() = default;
    };

public:
    static constexpr const char* kEnabledKey = "VZSDKStatisticsManagerEnabled";
    static constexpr const char* kDebugLogEnabledKey = "VZSDKStatisticsManagerDebugLogEnabled";
    static constexpr const char* kChannelIDKey = "VZSDKStatisticsManagerChannelID";
    static constexpr const char* kVersionStringKey = "VZSDKStatisticsManagerVersionString";
    static constexpr const char* kFrequencyKey = "VZSDKStatisticsManagerFrquency";
    static constexpr const char* kLastUploadSuccessTimestampKey =
        "VZSDKStatisticsManagerLastUploadSuccessTimestamp";
    static constexpr const char* kFrequencyDidChangeNotification =
        "VZSDKStatisticsManagerFrquencyDidChangeNotification";
    static constexpr const char* kQueueLabel = "vzsdk_statistics_io_queue";
    static constexpr const char* kUploadPath = "/2/proxy/sdk/statistic.json";
    static constexpr const char* kUploadGateMessage =
        "Cannot do the upload process, the time from last uploadTime is not above 90 seconds!";

    static constexpr double kUploadTimeout = 20.0;      // seconds without traffic
    static constexpr double kUploadGate = 90.0;         // seconds after the last success
    static constexpr double kUploadWindow = 86'400.0;   // records younger than this go up
    static constexpr double kDefaultFrequency = 180.0;  // seconds between timer uploads
    static constexpr double kMinimumFrequency = 30.0;
    static constexpr double kMaximumFrequency = 28'800.0;

    // The instance while statistics are enabled (made on the first such call), else
    // nullptr.
    static std::shared_ptr<VZSDKStatisticsRecordManager> sharedManager();
    // "VZSDKStatisticsManagerEnabled" (absent: off).
    static bool isEnabled();

    explicit VZSDKStatisticsRecordManager(Private);
    ~VZSDKStatisticsRecordManager();
    VZSDKStatisticsRecordManager(const VZSDKStatisticsRecordManager&) = delete;
    VZSDKStatisticsRecordManager& operator=(const VZSDKStatisticsRecordManager&) = delete;

    // ---- Recording: each takes the time now and returns at once.
    // An application start (type 0) or end (type 1).
    void startApp();
    void endApp();
    // Opens a page view (type 2), replacing an open one of the same page.
    void beginLogPageView(std::optional<std::string> pageID);
    // Stores the page's open view with its duration up to now; without one, nothing.
    void endLogPageView(std::optional<std::string> pageID);
    // An event (type 3); userInfo is a dictionary (or none).
    void event(std::optional<std::string> eventID, std::optional<std::string> pageID,
               std::optional<Value> userInfo);
    // Timed events are not recorded: both do nothing.
    void beginLogEvent(const std::optional<std::string>&, const std::optional<std::string>&,
                       const std::optional<Value>&) {}
    void endLogEvent(const std::optional<std::string>&, const std::optional<std::string>&,
                     const std::optional<Value>&) {}
    // The key of an open page view: "<page>_<event>_<type>", "(null)" for an absent identifier.
    static std::string keyForRecordWithEventID(const std::optional<std::string>& eventID,
                                               const std::optional<std::string>& pageID,
                                               int32_t recordType);

    // ---- Uploading (main thread).
    void forceUpload() { upload(); }
    void uploadTimerFired();
    // Uploads the records of the last 24 hours, unless the gate refuses, another upload
    // is in flight or there are none.
    void upload();
    // Whether more than 90 s passed since the last success (strictly); otherwise logs
    // kUploadGateMessage.
    static bool canUpload(double now);
    bool isUploading() const { return uploading_.load(); }
    // Posts the records; handler(true) on the main queue exactly when the service
    // answered a 2xx status with {"result":"OK"}.
    void postLogsToServerWithRecords(
        const std::vector<std::shared_ptr<VZSDKStatisticsRecord>>& records,
        const VZSDKStatisticsUploadSource& source, std::function<void(bool succeeded)> handler);
    // The upload document: "aid" (when held), "time", "appkey", "platform" ("iOS"),
    // "packagename", "key_hash", "channel", "version", "content" (one JSON text per
    // record that has one, in order), "length" and "sign".
    static std::string uploadFormatWithRecords(
        const std::vector<std::shared_ptr<VZSDKStatisticsRecord>>& records, int64_t timestamp,
        const VZSDKStatisticsUploadSource& source);
    // One record's JSON text: "type", "time", "page_id", "event_id", "extend", and
    // "duration" for a page view; none when it cannot be written.
    static std::optional<std::string> uploadFormatForRecord(const VZSDKStatisticsRecord& record);
    // "key:value|key:value…" in the dictionary's order, nothing escaped; empty for none.
    // An upload's records are read back from the table, so their pairs come in the order
    // of the dictionary decoded from the stored JSON text, not in the caller's order.
    static std::string uploadFormatForRecordUserInfo(const std::optional<Value>& userInfo);
    // The seven hex digits of "sign": of aid + app key + salt + timestamp (the aid only
    // when held).
    static std::string uploadSignature(int64_t timestamp,
                                       const VZSDKStatisticsUploadSource& source);

    // ---- Timer and settings.
    // Replaces the upload timer by one repeating every uploadFrequency() seconds on the
    // main run loop.
    void resetTimer();
    std::shared_ptr<NSTimer> uploadTimer() const;
    // The stored frequency, or 180 when it lies outside 30 to 28,800 (absent reads 0).
    static double uploadFrequency();
    // The stored channel, or "AppStore" when absent or empty.
    static std::string channelID();
    // The stored version, or the main bundle's "CFBundleShortVersionString".
    static std::string versionString();
    static bool enableDebugLog();
    static double lastUploadSuccessTimestamp();
    static void setLastUploadSuccessTimestamp(double timestamp);

    const std::shared_ptr<DispatchQueue>& io_queue() const { return io_queue_; }
    const std::shared_ptr<VZSDKDBObjectStore>& store() const { return store_; }

private:
    // Observers, the clean-up of old records and the timer: after make_shared.
    void start();
    void cleanHistoryUnlessRecord();
    void applicationDidEnterBackground(const NSNotification&);
    void applicationWillEnterForeground(const NSNotification&);
    void uploadFrequencyDidChange(const NSNotification&) { resetTimer(); }
    // One recording call, kept from the call until io_queue runs it.
    struct PendingCall {
        enum class Kind : uint8_t { AppStart, AppEnd, BeginPageView, EndPageView, Event };
        PendingCall(Kind callKind, NSDate callTime, std::optional<std::string>&& event,
                    std::optional<std::string>&& page, std::optional<Value>&& info)
            : kind(callKind),
              time(callTime),
              eventID(std::move(event)),
              pageID(std::move(page)),
              userInfo(std::move(info)) {}
        Kind kind;
        NSDate time;
        std::optional<std::string> eventID;
        std::optional<std::string> pageID;
        std::optional<Value> userInfo;
    };
    // Pending calls in order, a chunk at a time, so that a long backlog is never moved.
    // Slots are raw room: a call is built in place when it is appended and destroyed
    // once it has run, so a chunk is never cleared or filled with empty calls.
    struct PendingChunk {
        static constexpr size_t kCapacity = 64;
        size_t count = 0;
        std::unique_ptr<PendingChunk> next;
        alignas(PendingCall) unsigned char room[kCapacity * sizeof(PendingCall)];
        PendingChunk() = default;
        PendingChunk(const PendingChunk&) = delete;
        PendingChunk& operator=(const PendingChunk&) = delete;
        ~PendingChunk() { clear(); }
        PendingCall* call(size_t index) {
            return std::launder(reinterpret_cast<PendingCall*>(room) + index);
        }
        // Destroys the calls it holds.
        void clear() {
            for (size_t i = 0; i < count; ++i) call(i)->~PendingCall();
            count = 0;
        }
    };
    // Takes the time, appends the call for io_queue and posts a block to run it when none
    // is waiting.
    void enqueueCall(PendingCall::Kind kind, std::optional<std::string>&& eventID,
                     std::optional<std::string>&& pageID, std::optional<Value>&& userInfo);
    // A chunk to append to: the spare one io_queue gave back, else a new one.
    std::unique_ptr<PendingChunk> freshChunk();
    // On io_queue: runs every call appended so far, in call order.
    void runPendingCalls();
    void runCall(PendingCall& call, bool debugLog);

    std::shared_ptr<DispatchQueue> io_queue_;
    std::shared_ptr<VZSDKDBObjectStore> store_;
    std::mutex pendingLock_;
    std::unique_ptr<PendingChunk> pending_;  // guarded by pendingLock_, with pendingTail_
    PendingChunk* pendingTail_ = nullptr;
    // One emptied chunk kept for the next one needed, so that a steady stream of calls
    // allocates nothing: io_queue puts it here, callers take it under pendingLock_.
    std::atomic<PendingChunk*> spareChunk_{nullptr};
    // Open page views by key; touched only on io_queue_.
    std::unordered_map<std::string, std::shared_ptr<VZSDKStatisticsRecord>> recordsDict_;
    mutable std::mutex timerLock_;
    std::shared_ptr<NSTimer> uploadTimer_;
    std::atomic<bool> uploading_{false};
};
