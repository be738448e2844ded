#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NSDate.h"
#include "platform/foundation/NSUserDefaults.h"
#include "sdk/vozo/VozovAVA.h"
#include "sdk/vozo/db/VZSDKSLDatabase.h"
#include "sdk/vozo/db/VZSDKSLResultSet.h"
#include "sdk/vozo/stats/VZSDKDBManager.h"
#include "sdk/vozo/stats/VZSDKDBObjectStore.h"
#include "sdk/vozo/stats/VZSDKStatisticsRecord.h"
#include "sdk/vozo/stats/VZSDKStatisticsRecordManager.h"
#include "tests/support/TemporaryDevice.h"
#include "tests/support/VirtualTimeTest.h"

// A statistics test on a fresh device and virtual time: the aid reads as none and
// nothing fetches one, statistics are off until the test switches them on.
class VozoStatisticsTest : public VirtualTimeTest {
protected:
    void SetUp() override {
        VirtualTimeTest::SetUp();
        VozovAVA::hooks().vozoAid = nullptr;
        VozovAVA::hooks().fetchAidIfNeeded = nullptr;
    }
    void TearDown() override {
        // Nothing stays buffered for a store that outlives this device.
        recordStore()->flushBuffers();
        waitForStatisticsDatabase();
        VozovAVA::hooks() = {};
        VirtualTimeTest::TearDown();
    }

    static void setStatisticsOn(bool on) {
        NSUserDefaults::standardUserDefaults()->setBool(on,
                                                        VZSDKStatisticsRecordManager::kEnabledKey);
    }
    static std::shared_ptr<VZSDKDBObjectStore> recordStore() {
        return VZSDKDBObjectStore::sharedStore("VZSDKStatisticsRecord");
    }
    // Waits until every database block asked for so far has run.
    static void waitForStatisticsDatabase() {
        VZSDKDBManager::sharedManager()->io_queue()->barrierSync([] {});
    }
    // Waits for the recorder's queue, then for the database.
    static void waitForRecorder(const std::shared_ptr<VZSDKStatisticsRecordManager>& manager) {
        if (manager) manager->io_queue()->sync([] {});
        waitForStatisticsDatabase();
    }
    // Every stored record (the store's buffer is written out first), in table order;
    // the recorder's queue is drained first when one is given.
    static std::vector<std::shared_ptr<VZSDKStatisticsRecord>> storedRecords(
        const std::shared_ptr<VZSDKStatisticsRecordManager>& manager = nullptr) {
        if (manager) manager->io_queue()->sync([] {});
        std::vector<std::shared_ptr<VZSDKStatisticsRecord>> records;
        recordStore()->objectsFromTime(
            NSDate::distantPast().timeIntervalSince1970,
            NSDate::distantFuture().timeIntervalSince1970,
            [&records](std::vector<VZSDKDBObjectStore::Object> objects) {
                for (auto& object : objects)
                    records.push_back(std::static_pointer_cast<VZSDKStatisticsRecord>(object));
            });
        waitForStatisticsDatabase();
        return records;
    }
    // Rows in the database file, counted on a connection of the test's own once the
    // database queue is idle.
    static int rowsInStatisticsFile() {
        waitForStatisticsDatabase();
        auto db = VZSDKSLDatabase::databaseWithPath(VZSDKDBManager::databasePath());
        if (!db->open()) return -1;
        return db->intForQuery("select count(*) from statistics_records");
    }
    // A record of the kind at a chosen time, for the store.
    static std::shared_ptr<VZSDKStatisticsRecord> statisticsRecordAt(
        double time, std::optional<std::string> eventID,
        int32_t type = VZSDKStatisticsRecord::Event) {
        auto record = VZSDKStatisticsRecord::recordWithEventID(std::move(eventID), std::nullopt,
                                                               std::nullopt, type);
        record->time = NSDate{time};
        return record;
    }

    TemporaryDevice device_;
};
