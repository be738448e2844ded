#include "sdk/vozo/stats/VZSDKStatisticsRecordManager.h"

#include <charconv>
#include <cmath>

#include "platform/foundation/Clock.h"
#include "platform/foundation/DeviceFolder.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSLog.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/NSOperationQueue.h"
#include "platform/foundation/NSRunLoop.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/NSTimer.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/NSUserDefaults.h"
#include "platform/uikit/UIApplication.h"
#include "platform/urlloading/NSURLConnection.h"
#include "platform/urlloading/NSURLRequest.h"
#include "sdk/vozo/VZSDKSettings.h"
#include "sdk/vozo/VZSDKSignature.h"
#include "sdk/vozo/VozovAVA.h"
#include "sdk/vozo/json/VAZOZAVIRIzo.h"
#include "sdk/vozo/stats/NSData+VZSDKGZIP.h"
#include "sdk/vozo/stats/NSMutableDictionary+VZSDKStatisticsSetValue.h"
#include "sdk/vozo/stats/VZSDKDBObjectStore.h"
#include "sdk/vozo/stats/VZSDKStatisticsRecord.h"

// How an upload runs, and why it is safe against its neighbours:
//  (1) upload() claims uploading_ before anything else and every path that ends the
//      upload gives it back: no records, a failed post, a finished post. A second
//      upload while one is in flight is skipped, so no record goes up twice at once.
//  (2) The rows to delete after a success are the row ids read with the records that
//      went into the document, so records stored after the read stay for the next one.
//  (3) The deletion is enqueued on the database queue before uploading_ is given back,
//      so the next upload's read comes after it.
//
// How a recording call reaches io_queue. A caller takes the time, appends its call to
// pending_ and returns; io_queue runs the calls in batches. Posting a block per call
// made every call allocate a closure of its own, freed on another thread, and take the
// queue's lock against the thread draining it: under load that cost the callers many
// times the price of the post itself. Calls are kept in chunks of fixed size, so a long
// backlog (the queue's thread is slower than a burst of calls) is never moved.
//  (4) While pending_ is not empty, exactly one block that will run it is on io_queue
//      and has not yet taken it: the call that finds pending_ empty posts the block, and
//      the block takes all of pending_ at once.
//  (5) The block is posted under pendingLock_, so every call returns with its work on
//      io_queue; calls keep their order across threads, as the lock orders them.
//  (6) A call is built in its chunk's room in place (its arguments moved once) and
//      destroyed on io_queue after it ran; the emptied chunk goes back as the spare the
//      next chunk is taken from, so a steady stream of calls neither allocates nor clears.

namespace {

std::shared_ptr<NSUserDefaults> statisticsDefaults() {
    return NSUserDefaults::standardUserDefaults();
}

// A user-info value as the platform's "%@" writes it.
std::string statisticsValueText(const Value& value) {
    switch (value.type()) {
        case Value::Type::String:
            return value.asString();
        case Value::Type::Bool:
            return value.boolValue() ? "1" : "0";
        case Value::Type::Integer:
            return std::to_string(value.integerValue());
        case Value::Type::Real: {
            char buffer[32];
            const auto end = std::to_chars(buffer, buffer + sizeof buffer, value.doubleValue()).ptr;
            return std::string(buffer, end);
        }
        case Value::Type::Null:
            return "<null>";
        default:
            return value.description();
    }
}

const char* statisticsText(const std::optional<std::string>& text) {
    return text ? text->c_str() : "(null)";
}

}  // namespace

VZSDKStatisticsUploadSource VZSDKStatisticsUploadSource::current() {
    VZSDKStatisticsUploadSource source;
    source.aid = VozovAVA::getVozoAid();
    source.appKey = VozovAVA::registeredAppKey();
    const std::string bundleID = NSBundle::mainBundle()->bundleIdentifier();
    if (!bundleID.empty()) source.bundleID = bundleID;
    return source;
}

std::shared_ptr<VZSDKStatisticsRecordManager> VZSDKStatisticsRecordManager::sharedManager() {
    if (!isEnabled()) return nullptr;
    static auto* shared =
        new PerDeviceInstance<VZSDKStatisticsRecordManager>();  // lives for the process
    return shared->get([] {
        auto manager = std::make_shared<VZSDKStatisticsRecordManager>(Private());
        manager->start();
        return manager;
    });
}

bool VZSDKStatisticsRecordManager::isEnabled() {
    return statisticsDefaults()->boolForKey(kEnabledKey);
}

VZSDKStatisticsRecordManager::VZSDKStatisticsRecordManager(Private)
    : io_queue_(DispatchQueue::create(kQueueLabel)),
      store_(VZSDKDBObjectStore::sharedStore("VZSDKStatisticsRecord")) {}

VZSDKStatisticsRecordManager::~VZSDKStatisticsRecordManager() {
    delete spareChunk_.load();
    NSNotificationCenter::defaultCenter()->removeObserver(this);
    std::lock_guard guard(timerLock_);
    if (uploadTimer_) uploadTimer_->invalidate();
}

void VZSDKStatisticsRecordManager::start() {
    auto self = shared_from_this();
    auto center = NSNotificationCenter::defaultCenter();
    center->addObserver(self, &VZSDKStatisticsRecordManager::applicationDidEnterBackground,
                        UIApplicationDidEnterBackgroundNotification);
    center->addObserver(self, &VZSDKStatisticsRecordManager::applicationWillEnterForeground,
                        UIApplicationWillEnterForegroundNotification);
    center->addObserver(self, &VZSDKStatisticsRecordManager::uploadFrequencyDidChange,
                        kFrequencyDidChangeNotification);
    cleanHistoryUnlessRecord();
    resetTimer();
}

void VZSDKStatisticsRecordManager::cleanHistoryUnlessRecord() {
    store_->deleteObjectsFromTime(NSDate::distantPast().timeIntervalSince1970,
                                  Clock::wallTime() - kUploadWindow);
}

// ---- Recording

void VZSDKStatisticsRecordManager::applicationDidEnterBackground(const NSNotification&) {
    if (isEnabled()) endApp();
}

void VZSDKStatisticsRecordManager::applicationWillEnterForeground(const NSNotification&) {
    if (isEnabled()) startApp();
}

void VZSDKStatisticsRecordManager::startApp() {
    enqueueCall(PendingCall::Kind::AppStart, std::nullopt, std::nullopt, std::nullopt);
}

void VZSDKStatisticsRecordManager::endApp() {
    enqueueCall(PendingCall::Kind::AppEnd, std::nullopt, std::nullopt, std::nullopt);
}

void VZSDKStatisticsRecordManager::beginLogPageView(std::optional<std::string> pageID) {
    enqueueCall(PendingCall::Kind::BeginPageView, std::nullopt, std::move(pageID), std::nullopt);
}

void VZSDKStatisticsRecordManager::endLogPageView(std::optional<std::string> pageID) {
    enqueueCall(PendingCall::Kind::EndPageView, std::nullopt, std::move(pageID), std::nullopt);
}

void VZSDKStatisticsRecordManager::event(std::optional<std::string> eventID,
                                         std::optional<std::string> pageID,
                                         std::optional<Value> userInfo) {
    enqueueCall(PendingCall::Kind::Event, std::move(eventID), std::move(pageID),
                std::move(userInfo));
}

void VZSDKStatisticsRecordManager::enqueueCall(PendingCall::Kind kind,
                                               std::optional<std::string>&& eventID,
                                               std::optional<std::string>&& pageID,
                                               std::optional<Value>&& userInfo) {
    const NSDate now = NSDate::date();
    std::lock_guard guard(pendingLock_);
    const bool post = !pending_;  // (4)
    if (!pendingTail_ || pendingTail_->count == PendingChunk::kCapacity) {
        std::unique_ptr<PendingChunk> chunk = freshChunk();
        PendingChunk* added = chunk.get();
        (pendingTail_ ? pendingTail_->next : pending_) = std::move(chunk);
        pendingTail_ = added;
    }
    new (pendingTail_->call(pendingTail_->count))
        PendingCall(kind, now, std::move(eventID), std::move(pageID), std::move(userInfo));
    ++pendingTail_->count;
    if (post) io_queue_->async([self = shared_from_this()] { self->runPendingCalls(); });  // (5)
}

std::unique_ptr<VZSDKStatisticsRecordManager::PendingChunk>
VZSDKStatisticsRecordManager::freshChunk() {
    std::unique_ptr<PendingChunk> chunk(spareChunk_.exchange(nullptr, std::memory_order_acquire));
    if (!chunk) return std::unique_ptr<PendingChunk>(new PendingChunk);  // its room left as it is
    return chunk;  // emptied by runPendingCalls
}

void VZSDKStatisticsRecordManager::runPendingCalls() {
    std::unique_ptr<PendingChunk> batch;
    {
        std::lock_guard guard(pendingLock_);
        batch = std::move(pending_);
        pendingTail_ = nullptr;
    }
    const bool debugLog = enableDebugLog();
    while (batch) {
        for (size_t i = 0; i < batch->count; ++i) runCall(*batch->call(i), debugLog);
        batch->clear();
        std::unique_ptr<PendingChunk> next =
            std::move(batch->next);  // never a chain of destructors
        delete spareChunk_.exchange(batch.release(), std::memory_order_acq_rel);
        batch = std::move(next);
    }
}

void VZSDKStatisticsRecordManager::runCall(PendingCall& call, bool debugLog) {
    const NSDate now = call.time;
    switch (call.kind) {
        case PendingCall::Kind::AppStart:
        case PendingCall::Kind::AppEnd: {
            const bool start = call.kind == PendingCall::Kind::AppStart;
            auto record = VZSDKStatisticsRecord::recordWithEventID(
                std::nullopt, std::nullopt, std::nullopt,
                start ? VZSDKStatisticsRecord::AppStart : VZSDKStatisticsRecord::AppEnd);
            record->time = now;
            store_->addObject(record);
            if (debugLog) {
                NSLog("%s atTime:'%s'", start ? "AppStart" : "AppEnd",
                      VZSDKStatisticsRecord::dateDescription(now).c_str());
            }
            return;
        }
        case PendingCall::Kind::BeginPageView: {
            std::string key =
                keyForRecordWithEventID(std::nullopt, call.pageID, VZSDKStatisticsRecord::PageView);
            auto record = VZSDKStatisticsRecord::recordWithEventID(
                std::nullopt, call.pageID, std::nullopt, VZSDKStatisticsRecord::PageView);
            record->time = now;
            recordsDict_[std::move(key)] = std::move(record);
            if (debugLog) {
                NSLog("Begin PageView:'%s' atTime:'%s'", statisticsText(call.pageID),
                      VZSDKStatisticsRecord::dateDescription(now).c_str());
            }
            return;
        }
        case PendingCall::Kind::EndPageView: {
            const std::string key =
                keyForRecordWithEventID(std::nullopt, call.pageID, VZSDKStatisticsRecord::PageView);
            double duration = 0;
            if (const auto it = recordsDict_.find(key); it != recordsDict_.end()) {
                duration = now.timeIntervalSinceDate(it->second->time);
                it->second->duration = duration;
                store_->addObject(it->second);
                recordsDict_.erase(it);
            }
            if (debugLog) {
                NSLog("End PageView:'%s', atTime:'%s', Duration:'%f'", statisticsText(call.pageID),
                      VZSDKStatisticsRecord::dateDescription(now).c_str(), duration);
            }
            return;
        }
        case PendingCall::Kind::Event: {
            if (debugLog) {
                NSLog("Event:'%s', inPageView:'%s', atTime:'%s', withUserInfo:'%s'",
                      statisticsText(call.eventID), statisticsText(call.pageID),
                      VZSDKStatisticsRecord::dateDescription(now).c_str(),
                      call.userInfo ? call.userInfo->description().c_str() : "(null)");
            }
            auto record = VZSDKStatisticsRecord::recordWithEventID(
                std::move(call.eventID), std::move(call.pageID), std::move(call.userInfo),
                VZSDKStatisticsRecord::Event);
            record->time = now;
            store_->addObject(record);
            return;
        }
    }
}

std::string VZSDKStatisticsRecordManager::keyForRecordWithEventID(
    const std::optional<std::string>& eventID, const std::optional<std::string>& pageID,
    int32_t recordType) {
    return NSString::format("%s_%s_%d", statisticsText(pageID), statisticsText(eventID),
                            recordType);
}

// ---- Uploading

void VZSDKStatisticsRecordManager::uploadTimerFired() {
    if (isEnabled()) upload();
}

bool VZSDKStatisticsRecordManager::canUpload(double now) {
    if (now - lastUploadSuccessTimestamp() > kUploadGate) return true;
    NSLogString(kUploadGateMessage);
    return false;
}

void VZSDKStatisticsRecordManager::upload() {
    const double now = Clock::wallTime();
    if (!canUpload(now)) return;
    if (uploading_.exchange(true)) {  // (1)
        if (enableDebugLog()) NSLog("An upload is in flight: this one is skipped");
        return;
    }
    const VZSDKStatisticsUploadSource source = VZSDKStatisticsUploadSource::current();
    auto self = shared_from_this();
    store_->objectsFromTime(
        now - kUploadWindow, now,
        [self, now, source](std::vector<VZSDKDBObjectStore::Object> objects) {
            self->io_queue_->async([self, now, source, objects = std::move(objects)] {
                std::vector<std::shared_ptr<VZSDKStatisticsRecord>> records;
                std::vector<int64_t> rowIDs;
                for (const auto& object : objects) {
                    auto record = std::dynamic_pointer_cast<VZSDKStatisticsRecord>(object);
                    if (!record || !uploadFormatForRecord(*record))
                        continue;  // not in the document
                    records.push_back(record);
                    if (record->rowID) rowIDs.push_back(*record->rowID);  // (2)
                }
                if (records.empty()) {
                    self->uploading_.store(false);
                    return;
                }
                self->postLogsToServerWithRecords(
                    records, source, [self, now, rowIDs](bool succeeded) {
                        if (succeeded) {
                            setLastUploadSuccessTimestamp(now);
                            self->store_->deleteObjectsWithRowIDs(rowIDs);  // (3)
                        }
                        self->uploading_.store(false);
                    });
            });
        });
}

void VZSDKStatisticsRecordManager::postLogsToServerWithRecords(
    const std::vector<std::shared_ptr<VZSDKStatisticsRecord>>& records,
    const VZSDKStatisticsUploadSource& source, std::function<void(bool succeeded)> handler) {
    const auto timestamp = static_cast<int64_t>(std::trunc(Clock::wallTime()));
    const std::string body = uploadFormatWithRecords(records, timestamp, source);

    Value::Dictionary query;
    vzsdkstatistic_setSafeObject(query, source.appKey ? Value(*source.appKey) : Value(), "source");
    const auto address =
        VozovAVA::serializeURLString(VZSDKSettings::current().statisticsHost + kUploadPath, query);
    const auto url = address ? NSURL::URLWithString(*address) : std::nullopt;
    const auto compressed = vzsdk_gzippedData(Data::fromString(body));
    if (!url || !compressed) {
        DispatchQueue::main()->async([handler = std::move(handler)] { handler(false); });
        return;
    }
    NSMutableURLRequest request(*url, NSURLRequestUseProtocolCachePolicy, kUploadTimeout);
    request.setHTTPMethod("POST");
    request.setValue("gzip", "Accept-Encoding");
    request.setValue("gzip", "Content-Encoding");
    request.setHTTPBody(*compressed);
    NSURLConnection::sendAsynchronousRequest(
        request, NSOperationQueue::mainQueue(),
        [handler = std::move(handler)](std::shared_ptr<const NSURLResponse> response,
                                       std::optional<Data> data, std::optional<NSError>) {
            // An error status is a failure whatever its body says: the records stay.
            const auto* http = dynamic_cast<const NSHTTPURLResponse*>(response.get());
            bool succeeded = false;
            if (data && http && http->statusCode() >= 200 && http->statusCode() < 300) {
                const VZSDKJNObject reply = vozovava_objectFromVZSDKJSONString(data->view());
                const VZSDKJNObject result = reply.objectForKey("result");
                succeeded = result.isString() && result.stringValue() == "OK";
            }
            handler(succeeded);
        });
}

std::string VZSDKStatisticsRecordManager::uploadFormatWithRecords(
    const std::vector<std::shared_ptr<VZSDKStatisticsRecord>>& records, int64_t timestamp,
    const VZSDKStatisticsUploadSource& source) {
    Value::Array content;
    for (const auto& record : records) {
        if (!record) continue;
        if (auto text = uploadFormatForRecord(*record)) content.emplace_back(std::move(*text));
    }
    const auto length = static_cast<int64_t>(content.size());
    const auto text = [](const std::optional<std::string>& t) { return t ? Value(*t) : Value(); };

    Value::Dictionary document;
    vzsdkstatistic_setSafeObject(document, text(source.aid), "aid");
    vzsdkstatistic_setSafeObject(document, Value(timestamp), "time");
    vzsdkstatistic_setSafeObject(document, text(source.appKey), "appkey");
    vzsdkstatistic_setSafeObject(document, Value("iOS"), "platform");
    vzsdkstatistic_setSafeObject(document, text(source.bundleID), "packagename");
    vzsdkstatistic_setSafeObject(document, Value(VozovAVA::hashKey()), "key_hash");
    vzsdkstatistic_setSafeObject(document, Value(channelID()), "channel");
    vzsdkstatistic_setSafeObject(document, Value(versionString()), "version");
    vzsdkstatistic_setSafeObject(document, Value(std::move(content)), "content");
    vzsdkstatistic_setSafeObject(document, Value(length), "length");
    vzsdkstatistic_setSafeObject(document, Value(uploadSignature(timestamp, source)), "sign");
    return vozovava_VZSDKJSONString(Value(std::move(document))).value_or("");
}

std::string VZSDKStatisticsRecordManager::uploadSignature(
    int64_t timestamp, const VZSDKStatisticsUploadSource& source) {
    // An app that never registered signs with "(null)", as the text of a missing key.
    const std::string appKey = source.appKey.value_or("(null)");
    const std::string& salt = VZSDKSettings::current().statisticsSalt;
    const std::string signing =
        source.aid ? NSString::format("%s%s%s%lld", source.aid->c_str(), appKey.c_str(),
                                      salt.c_str(), static_cast<long long>(timestamp))
                   : NSString::format("%s%s%lld", appKey.c_str(), salt.c_str(),
                                      static_cast<long long>(timestamp));
    return VZSDKSignature::signOfText(signing);
}

std::optional<std::string> VZSDKStatisticsRecordManager::uploadFormatForRecord(
    const VZSDKStatisticsRecord& record) {
    const auto text = [](const std::optional<std::string>& t) { return t ? Value(*t) : Value(); };
    Value::Dictionary fields;
    vzsdkstatistic_setSafeObject(fields, Value(int64_t{record.recordType}), "type");
    vzsdkstatistic_setSafeObject(
        fields, Value(static_cast<int64_t>(std::trunc(record.time.timeIntervalSince1970))), "time");
    vzsdkstatistic_setSafeObject(fields, text(record.pageID), "page_id");
    vzsdkstatistic_setSafeObject(fields, text(record.eventID), "event_id");
    vzsdkstatistic_setSafeObject(fields, Value(uploadFormatForRecordUserInfo(record.userInfo)),
                                 "extend");
    if (record.recordType == VZSDKStatisticsRecord::PageView) {
        vzsdkstatistic_setSafeObject(
            fields, Value(static_cast<int64_t>(std::trunc(record.duration))), "duration");
    }
    return vozovava_VZSDKJSONString(Value(std::move(fields)));
}

std::string VZSDKStatisticsRecordManager::uploadFormatForRecordUserInfo(
    const std::optional<Value>& userInfo) {
    std::string extend;
    if (!userInfo || !userInfo->isDictionary()) return extend;
    for (const auto& [key, value] : userInfo->asDictionary()) {
        if (!extend.empty()) extend += '|';
        extend += key;
        extend += ':';
        extend += statisticsValueText(value);
    }
    return extend;
}

// ---- Timer and settings

void VZSDKStatisticsRecordManager::resetTimer() {
    std::weak_ptr<VZSDKStatisticsRecordManager> weak = weak_from_this();
    auto timer = NSTimer::timerWithTimeInterval(uploadFrequency(), true,
                                                [weak](const std::shared_ptr<NSTimer>&) {
                                                    if (auto self = weak.lock())
                                                        self->uploadTimerFired();
                                                });
    {
        std::lock_guard guard(timerLock_);
        if (uploadTimer_) uploadTimer_->invalidate();
        uploadTimer_ = timer;
    }
    NSRunLoop::mainRunLoop()->addTimer(timer, NSDefaultRunLoopMode);
}

std::shared_ptr<NSTimer> VZSDKStatisticsRecordManager::uploadTimer() const {
    std::lock_guard guard(timerLock_);
    return uploadTimer_;
}

double VZSDKStatisticsRecordManager::uploadFrequency() {
    const double stored = statisticsDefaults()->doubleForKey(kFrequencyKey);
    if (stored < kMinimumFrequency || stored > kMaximumFrequency) return kDefaultFrequency;
    return stored;
}

std::string VZSDKStatisticsRecordManager::channelID() {
    const auto stored = statisticsDefaults()->stringForKey(kChannelIDKey);
    return stored && !stored->empty() ? *stored : "AppStore";
}

std::string VZSDKStatisticsRecordManager::versionString() {
    const auto stored = statisticsDefaults()->stringForKey(kVersionStringKey);
    if (stored && !stored->empty()) return *stored;
    return NSBundle::mainBundle()
        ->objectForInfoDictionaryKey("CFBundleShortVersionString")
        .stringValue();
}

bool VZSDKStatisticsRecordManager::enableDebugLog() {
    return statisticsDefaults()->boolForKey(kDebugLogEnabledKey);
}

double VZSDKStatisticsRecordManager::lastUploadSuccessTimestamp() {
    return statisticsDefaults()->doubleForKey(kLastUploadSuccessTimestampKey);
}

void VZSDKStatisticsRecordManager::setLastUploadSuccessTimestamp(double timestamp) {
    auto defaults = statisticsDefaults();
    defaults->setDouble(timestamp, kLastUploadSuccessTimestampKey);
    defaults->synchronize();
}
