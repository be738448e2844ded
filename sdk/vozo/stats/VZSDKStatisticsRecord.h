#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/NSDate.h"
#include "platform/foundation/Value.h"
#include "sdk/vozo/stats/VZSDKDBObjectAccessDelgate.h"

// One usage record of the Vozo library's statistics: an application start or end, a
// page view with its duration, or an event. A plain model, shared as
// shared_ptr<VZSDKStatisticsRecord>; the recorder fills it on its queue and hands it
// to the store, after which nobody changes it.
//
// Stored as one row of the table "statistics_records" (VZSDKDBObjectAccessDelgate):
//   uniqueID TEXT NOT NULL UNIQUE   the record's uniqueID() when it was written
//   type INTEGER NOT NULL           recordType
//   time DATE NOT NULL              time, as real seconds since 1970
//   aid TEXT                        aid, or empty text
//   duration LONG                   duration, as a double
//   pageID TEXT, eventID TEXT       the identifiers, or empty text
//   extendPara TEXT                 userInfo as JSON text, or empty text
// A record read back has empty texts where absent ones were written, so its uniqueID()
// may differ from the one stored; rows are found again by their row id.
class VZSDKStatisticsRecord final : public VZSDKDBObjectAccessDelgate {
public:
    enum RecordType : int32_t { AppStart = 0, AppEnd = 1, PageView = 2, Event = 3 };
    static constexpr const char* kTableName = "statistics_records";

    std::optional<std::string> eventID;  // events only
    std::optional<std::string> pageID;   // page views; optional for events
    std::optional<Value> userInfo;       // a dictionary of the caller's extra data (events)
    NSDate time;                         // when it was made (a page view: when it began)
    double duration = 0;                 // a page view's length in seconds, else 0
    int32_t recordType = AppStart;
    std::optional<std::string> aid;  // the device's aid when the record was made
    std::optional<int64_t> rowID;    // the row it was read from; none before that

    VZSDKStatisticsRecord() = default;
    // Sets the four fields, then aid from VozovAVA::getVozoAid() and time to now.
    VZSDKStatisticsRecord(std::optional<std::string> eventID, std::optional<std::string> pageID,
                          std::optional<Value> userInfo, int32_t recordType);
    static std::shared_ptr<VZSDKStatisticsRecord> recordWithEventID(
        std::optional<std::string> eventID, std::optional<std::string> pageID,
        std::optional<Value> userInfo, int32_t recordType);

    // eventID_pageID_time_recordType, with "(null)" for an absent identifier and the
    // time as seconds since 1970 with six decimals: "(null)_(null)_1700000000.250000_0".
    std::string uniqueID() const;
    // "<VZSDKStatisticsRecord: 0x…> eventID:'…' pageID:'…' userInfo:'…' time:'…'
    // duration:'…' recordType:'…'".
    std::string description() const;
    // The platform's description of a date, in UTC: "2015-01-01 00:00:00 +0000".
    static std::string dateDescription(const NSDate& date);

    // The table's statement, exactly:
    // "CREATE TABLE if not exists statistics_records (uniqueID TEXT NOT NULL UNIQUE, …);".
    static std::string createTableStatement();
    // The class side of the record's storage.
    static const VZSDKDBObjectClass& storeClass();

    // Inserts the row. Two records of one kind, event and page made in the same
    // microsecond share a uniqueID: when the insert fails on that UNIQUE constraint it
    // is made once more with "_1", then "_2", appended to the stored uniqueID (which is
    // never uploaded).
    void insertToDataBase(const std::shared_ptr<VZSDKSLDatabase>& db) const override;
    void updateDB(const std::shared_ptr<VZSDKSLDatabase>& db) const override;
    void deleteInDB(const std::shared_ptr<VZSDKSLDatabase>& db) const override;
    // Reads the row by column name; an "extendPara" that is empty or no JSON dictionary
    // gives no userInfo. The row id comes from a "rowid" column when there is one.
    void loadFromRS(const VZSDKSLResultSet& resultSet) override;

    // The class operations, as storeClass() offers them.
    static void createTableIfNeeded(const std::shared_ptr<VZSDKSLDatabase>& db);
    // "delete from statistics_records where (time>=from) and (time<=to)".
    static void deleteInDB(const std::shared_ptr<VZSDKSLDatabase>& db, double fromTime,
                           double toTime);
    static void deleteRowsInDB(const std::shared_ptr<VZSDKSLDatabase>& db,
                               const std::vector<int64_t>& rowIDs);
    // "select rowid, * from statistics_records where (time>=from) and (time<to)".
    static std::shared_ptr<VZSDKSLResultSet> selectDB(const std::shared_ptr<VZSDKSLDatabase>& db,
                                                      double fromTime, double toTime);
    static std::shared_ptr<VZSDKStatisticsRecord> objectFromRS(const VZSDKSLResultSet& resultSet);
};
