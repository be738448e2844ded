/*
 * Decides for each submitted event whether it is sent, stored or dropped, and starts the matching
 * work on the sender or the store. reportEvent settles the strategy and the network state first,
 * then one helper per strategy takes over the event. Sends and stores finish later in callbacks,
 * which hold the shared pointers they need. The store is also the fallback when a send fails,
 * except for the Wi-Fi only strategy.
 */
#include "sdk/lumechat/stats/LMStatReportStrategy.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/NSUserDefaults.h"
#include "sdk/lumechat/stats/LMStatConfig.h"
#include "sdk/lumechat/stats/LMStatDispatcher.h"
#include "sdk/lumechat/stats/LMStatEvent.h"
#include "sdk/lumechat/stats/LMStatLog.h"
#include "sdk/lumechat/stats/LMStatReachability.h"
#include "sdk/lumechat/stats/LMStatStore.h"

void LMStatReportStrategy::reportEvent(std::shared_ptr<LMStatEvent> event) {
    auto config = LMStatConfig::getInstance();
    if (!event || !config->statEnable()) return;
    if (config->debugEnable()) {
        // Written with toJsonString, as a send writes it: with debugging on, the log line
        // moves the event index too.
        const std::string text = event->toJsonString(true);
        LMStatDebugLog("Report event :%s", text.c_str());
    }
    // A real-time event is instant even under strategy 7, so without a network it is stored and
    // not dropped.
    int32_t strategy = event->isRealTime ? 1 : config->reportStrategy();
    auto reachability = LMStatReachability::reachabilityForInternetConnection();
    const bool onWiFi = reachability && reachability->isReachableViaWiFi();
    // Strategy 7 must be handled before the general network check, which would store the event
    // instead of dropping it.
    if (strategy == 7) {
        if (!onWiFi) {
            LMStatDebugLog("Disard event since no active wifi network.");
            return;
        }
    } else if (!reachability || !reachability->isReachable()) {
        store(std::move(event));
        LMStatDebugLog("Store event since no active network.");
        return;
    }
    // With smart reporting on Wi-Fi, strategy 3, for example, becomes 1 and the event is sent at
    // once.
    if (strategy != 7 && config->smartReporting() && onWiFi) strategy = 1;

    switch (strategy) {
        case 1:
            sendInstantly(std::move(event), -1);
            break;
        case 2:
            storeThenSendBatch(std::move(event));
            break;
        // Neither strategy starts a send from here; the event just waits in the store.
        case 3:
        case 6:
            store(std::move(event));
            break;
        case 4:
            if (onWiFi)
                sendInstantly(std::move(event), -1);
            else
                store(std::move(event));
            break;
        case 5:
            storeThenCheckPeriod(std::move(event));
            break;
        case 7:
            sendOnWiFiOnly(std::move(event));
            break;
        // An unknown strategy drops the event with no more than a debug line, unless a missing
        // network or smart reporting has already settled its way above.
        default:
            LMStatDebugLog("Not supported report strategy:%d", strategy);
            break;
    }
}

void LMStatReportStrategy::store(std::shared_ptr<LMStatEvent> event) {
    LMStatStore::getInstance()->storeEvent(std::move(event), [](LMStatStore::Outcome) {});
}

void LMStatReportStrategy::sendInstantly(std::shared_ptr<LMStatEvent> event, int32_t followUp) {
    auto store = LMStatStore::getInstance();
    if (store->storedEventCount() != 0) {
        // Older events go first: the new one joins them and the store sends them in order.
        store->storeEvent(std::move(event),
                          [store](LMStatStore::Outcome) { store->sendCachedEvents(-1); });
        return;
    }
    // Taken before the call because the lambda moves the pointer, and the order in which arguments
    // are evaluated is not fixed. The object itself stays alive inside the callback.
    LMStatEvent& sent = *event;
    LMStatDispatcher::getInstance()->sendEvent(
        sent, [store, event = std::move(event), followUp](LMStatDispatcher::Outcome outcome) {
            switch (outcome) {
                case LMStatDispatcher::Outcome::Delivered:
                    // A delivery shows that the server can be reached, so events stored in the
                    // meantime follow.
                    store->sendCachedEvents(followUp);
                    break;
                case LMStatDispatcher::Outcome::Failed:
                    // Kept for a later send; a rejected event is not stored, so it is not tried
                    // again.
                    store->storeEvent(event, [](LMStatStore::Outcome) {});
                    break;
                case LMStatDispatcher::Outcome::Rejected:
                    break;  // logged by the sender; dropped
            }
        });
}

void LMStatReportStrategy::sendOnWiFiOnly(std::shared_ptr<LMStatEvent> event) {
    LMStatEvent& sent = *event;
    // The callback only keeps the event alive until the post is over; a failed one is lost.
    LMStatDispatcher::getInstance()->sendEvent(
        sent, [event = std::move(event)](LMStatDispatcher::Outcome) {});
}

void LMStatReportStrategy::storeThenSendBatch(std::shared_ptr<LMStatEvent> event) {
    auto store = LMStatStore::getInstance();
    store->storeEvent(std::move(event), [store](LMStatStore::Outcome) {
        // Runs once the store has dealt with the event, so the count can include it. With a batch
        // of 30, the count of 29 is only logged and 30 sends 30 events.
        const uint32_t batch = LMStatConfig::getInstance()->minBatchReportCount();
        const uint32_t stored = store->storedEventCount();
        if (stored >= batch)
            store->sendCachedEvents(static_cast<int32_t>(batch));
        else
            LMStatDebugLog("Stored event count:%u", stored);
    });
}

void LMStatReportStrategy::storeThenCheckPeriod(std::shared_ptr<LMStatEvent> event) {
    auto store = LMStatStore::getInstance();
    // The store's queue is serial: a send queued after this store sees the event in it.
    store->storeEvent(std::move(event), [](LMStatStore::Outcome) {});
    auto defaults = NSUserDefaults::standardUserDefaults();
    const int64_t last = defaults->integerForKey(kSentTimestampKey);
    const auto now = static_cast<int64_t>(Clock::wallTime());
    // The first event only starts the clock; nothing is sent until a full period has passed.
    if (last == 0) {
        defaults->setInteger(now, kSentTimestampKey);
        defaults->synchronize();
        return;
    }
    // Widened to 64 bits before multiplying to avoid overflow; 1440 minutes give 86400 seconds.
    const int64_t period = int64_t{LMStatConfig::getInstance()->sendPeriodMinutes()} * 60;
    if (now - last < period) return;
    store->sendCachedEvents(-1);
    // Recorded when the send is queued, without waiting for its outcome, so the next one is due a
    // full period later either way.
    defaults->setInteger(now, kSentTimestampKey);
    defaults->synchronize();
}
