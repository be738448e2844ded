#pragma once

#include <optional>
#include <string>

#include "platform/foundation/Value.h"

// The statistics entry points of the Vozo facade (the category Statistics of VozovAVA):
// switching the usage statistics on and off, tuning them, and recording page views and
// events.
//
// The five setters write the standard user defaults (keys of
// VZSDKStatisticsRecordManager) and synchronize them, whatever the switch says. The
// recording calls go to VZSDKStatisticsRecordManager::sharedManager() at the moment of
// the call, so they do nothing while statistics are off.
//
// Thread: the main thread, as every entry point of the facade.
class VozovAVAStatistics {
public:
    static constexpr const char* kFrequencyRefusal =
        "Can't not be set below 30 seconds or above 8 hours";

    static void setStatisticsEnabled(bool enabled);
    static void setStatisticsLogEnabled(bool enabled);
    // A missing text changes nothing; empty text is stored (and read as "AppStore").
    static void setChannelID(const std::optional<std::string>& channelID);
    // A missing text changes nothing.
    static void setVersion(const std::optional<std::string>& version);
    // Seconds between timer uploads, from 30 to 28,800 (else refused with
    // kFrequencyRefusal logged). Every accepted value is stored and posted as
    // "VZSDKStatisticsManagerFrquencyDidChangeNotification", which restarts the timer.
    static void setUploadFrequecy(double seconds);

    static void beginLogPageView(const std::optional<std::string>& pageID);
    static void endLogPageView(const std::optional<std::string>& pageID);
    // Timed events are not recorded: these reach the manager, which does nothing.
    static void beginLogEvent(const std::optional<std::string>& eventID);
    static void endLogEvent(const std::optional<std::string>& eventID);
    static void beginLogEvent(const std::optional<std::string>& eventID,
                              const std::optional<std::string>& pageID,
                              const std::optional<Value>& userInfo);
    static void endLogEvent(const std::optional<std::string>& eventID,
                            const std::optional<std::string>& pageID,
                            const std::optional<Value>& userInfo);
    // One event record.
    static void event(const std::optional<std::string>& eventID);
    static void event(const std::optional<std::string>& eventID,
                      const std::optional<std::string>& pageID,
                      const std::optional<Value>& userInfo);
    // Uploads now, subject to the manager's gate.
    static void forceUploadRecords();
};
