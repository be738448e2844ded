#pragma once

#include <cstdint>
#include <memory>

class LMStatEvent;

// The decision every submitted event reaches: send it now, store it for later or drop it,
// by the report strategy of the settings (1 instant, 2 batch, 3 at launch and new session,
// 4 Wi-Fi or store, 5 once a period, 6 store only, 7 Wi-Fi only), the event's real-time
// flag (which makes it instant), the network state and smart reporting (instant on Wi-Fi
// for every strategy but 7). Without any network every strategy but 7 stores. With
// debugging on, each event is first logged as toJsonString writes it, which moves the event
// index.
//
// Thread: runs on the facade's serial queue "QuvoAnalysis", one event at a time; sends go
// to the report sender's queue and stores to the store's queue, and their completions run
// there. The time of the last periodic send is kept in the standard user defaults.
class LMStatReportStrategy {
public:
    // Whole seconds since 1970 of the last periodic send (strategy 5).
    static constexpr const char* kSentTimestampKey = "LMSTAT_SDK_DATA_SENT_TS";

    static void reportEvent(std::shared_ptr<LMStatEvent> event);

private:
    // Sends the event after any stored events, or alone; followUp is the count of stored
    // events sent after a delivery (negative: all of them).
    static void sendInstantly(std::shared_ptr<LMStatEvent> event, int32_t followUp);
    static void sendOnWiFiOnly(std::shared_ptr<LMStatEvent> event);
    static void storeThenSendBatch(std::shared_ptr<LMStatEvent> event);
    static void storeThenCheckPeriod(std::shared_ptr<LMStatEvent> event);
    static void store(std::shared_ptr<LMStatEvent> event);
};
