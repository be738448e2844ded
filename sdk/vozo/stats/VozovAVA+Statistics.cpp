/*
 * Writes the statistics settings to the standard user defaults and forwards recording and upload
 * calls to the shared manager. The two sides meet only in the defaults: the setters hand no value
 * to the manager, which reads the stored keys itself. The forwarding calls ask for the manager
 * anew each time, so a change of the switch takes effect with the next call. Storing a frequency
 * also posts a notification, because a running timer has to be rebuilt to pick it up.
 */
#include "platform/foundation/NSLog.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/NSUserDefaults.h"
#include "sdk/vozo/stats/VZSDKStatisticsRecordManager.h"
#include "sdk/vozo/stats/VozovAVA+Statistics.h"

namespace {

using StatisticsManager = VZSDKStatisticsRecordManager;

// Synchronizes after each write, so that a setting does not wait for a later save of the defaults.
void statisticsStore(const Value& value, const char* key) {
    auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->setObject(value, key);
    defaults->synchronize();
}

}  // namespace

// Changes only the stored switch. Turning it on creates no manager here; the first later call that
// reaches sharedManager() does.
void VozovAVAStatistics::setStatisticsEnabled(bool enabled) {
    statisticsStore(Value(enabled), StatisticsManager::kEnabledKey);
}

void VozovAVAStatistics::setStatisticsLogEnabled(bool enabled) {
    statisticsStore(Value(enabled), StatisticsManager::kDebugLogEnabledKey);
}

void VozovAVAStatistics::setChannelID(const std::optional<std::string>& channelID) {
    if (channelID) statisticsStore(Value(*channelID), StatisticsManager::kChannelIDKey);
}

// Until a version is stored, uploads carry the bundle's short version string.
void VozovAVAStatistics::setVersion(const std::optional<std::string>& version) {
    if (version) statisticsStore(Value(*version), StatisticsManager::kVersionStringKey);
}

void VozovAVAStatistics::setUploadFrequecy(double seconds) {
    // Written as a negated range test so that NaN, which fails both comparisons, is refused too.
    // Both limits are accepted: 30 passes, 29.9 does not.
    if (!(seconds >= StatisticsManager::kMinimumFrequency &&
          seconds <= StatisticsManager::kMaximumFrequency)) {
        NSLogString(kFrequencyRefusal);
        return;
    }
    // Must be stored before the notification goes out: the manager's observer resets the timer,
    // and that reads the frequency back from the defaults.
    statisticsStore(Value(seconds), StatisticsManager::kFrequencyKey);
    // Every accepted value restarts the timer, a lower one included.
    NSNotificationCenter::defaultCenter()->postNotificationName(
        StatisticsManager::kFrequencyDidChangeNotification);
}

void VozovAVAStatistics::beginLogPageView(const std::optional<std::string>& pageID) {
    if (auto manager = StatisticsManager::sharedManager()) manager->beginLogPageView(pageID);
}

void VozovAVAStatistics::endLogPageView(const std::optional<std::string>& pageID) {
    if (auto manager = StatisticsManager::sharedManager()) manager->endLogPageView(pageID);
}

void VozovAVAStatistics::beginLogEvent(const std::optional<std::string>& eventID) {
    beginLogEvent(eventID, std::nullopt, std::nullopt);
}

void VozovAVAStatistics::endLogEvent(const std::optional<std::string>& eventID) {
    endLogEvent(eventID, std::nullopt, std::nullopt);
}

void VozovAVAStatistics::beginLogEvent(const std::optional<std::string>& eventID,
                                       const std::optional<std::string>& pageID,
                                       const std::optional<Value>& userInfo) {
    // The manager's method is empty, but sharedManager() may still create the instance when
    // statistics are on.
    if (auto manager = StatisticsManager::sharedManager())
        manager->beginLogEvent(eventID, pageID, userInfo);
}

void VozovAVAStatistics::endLogEvent(const std::optional<std::string>& eventID,
                                     const std::optional<std::string>& pageID,
                                     const std::optional<Value>& userInfo) {
    if (auto manager = StatisticsManager::sharedManager())
        manager->endLogEvent(eventID, pageID, userInfo);
}

void VozovAVAStatistics::event(const std::optional<std::string>& eventID) {
    event(eventID, std::nullopt, std::nullopt);
}

void VozovAVAStatistics::event(const std::optional<std::string>& eventID,
                               const std::optional<std::string>& pageID,
                               const std::optional<Value>& userInfo) {
    // The manager takes its arguments by value, so the caller's texts need not outlive the call.
    if (auto manager = StatisticsManager::sharedManager())
        manager->event(eventID, pageID, userInfo);
}

// Does not bypass the manager's checks: nothing is sent within 90 seconds of the last success or
// while another upload is in flight.
void VozovAVAStatistics::forceUploadRecords() {
    if (auto manager = StatisticsManager::sharedManager()) manager->forceUpload();
}
