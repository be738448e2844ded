#include "sdk/vozo/stats/VZSDKStatisticsRecord.h"

#include <sqlite3.h>

#include "platform/foundation/NSDateFormatter.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/NSTimeZone.h"
#include "sdk/vozo/VozovAVA.h"
#include "sdk/vozo/db/VZSDKSLDatabase.h"
#include "sdk/vozo/db/VZSDKSLResultSet.h"
#include "sdk/vozo/json/VAZOZAVIRIzo.h"

namespace {

const char* statisticsNullable(const std::optional<std::string>& text) {
    return text ? text->c_str() : "(null)";
}

// The values of the eight columns, in the order of the insert and update statements.
std::vector<Value> statisticsRowValues(const VZSDKStatisticsRecord& record, std::string uniqueID) {
    std::string extend;
    if (record.userInfo) extend = vozovava_VZSDKJSONString(*record.userInfo).value_or("");
    return {Value(std::move(uniqueID)),
            Value(int64_t{record.recordType}),
            Value::date(record.time.timeIntervalSince1970),
            Value(record.aid.value_or("")),
            Value(record.duration),
            Value(record.pageID.value_or("")),
            Value(record.eventID.value_or("")),
            Value(std::move(extend))};
}

// How many times an insert that collides on uniqueID is made again, each with a suffix.
constexpr int kStatisticsUniqueRetries = 2;

class VZSDKStatisticsRecordClass final : public VZSDKDBObjectClass {
public:
    std::string className() const override { return "VZSDKStatisticsRecord"; }
    void createTableIfNeeded(const std::shared_ptr<VZSDKSLDatabase>& db) const override {
        VZSDKStatisticsRecord::createTableIfNeeded(db);
    }
    void deleteInDB(const std::shared_ptr<VZSDKSLDatabase>& db, double fromTime,
                    double toTime) const override {
        VZSDKStatisticsRecord::deleteInDB(db, fromTime, toTime);
    }
    void deleteRowsInDB(const std::shared_ptr<VZSDKSLDatabase>& db,
                        const std::vector<int64_t>& rowIDs) const override {
        VZSDKStatisticsRecord::deleteRowsInDB(db, rowIDs);
    }
    std::shared_ptr<VZSDKSLResultSet> selectDB(const std::shared_ptr<VZSDKSLDatabase>& db,
                                               double fromTime, double toTime) const override {
        return VZSDKStatisticsRecord::selectDB(db, fromTime, toTime);
    }
    std::shared_ptr<VZSDKDBObjectAccessDelgate> objectFromRS(
        const VZSDKSLResultSet& resultSet) const override {
        return VZSDKStatisticsRecord::objectFromRS(resultSet);
    }
};

}  // namespace

VZSDKStatisticsRecord::VZSDKStatisticsRecord(std::optional<std::string> event,
                                             std::optional<std::string> page,
                                             std::optional<Value> info, int32_t type)
    : eventID(std::move(event)),
      pageID(std::move(page)),
      userInfo(std::move(info)),
      time(NSDate::date()),
      recordType(type),
      aid(VozovAVA::getVozoAid()) {}

std::shared_ptr<VZSDKStatisticsRecord> VZSDKStatisticsRecord::recordWithEventID(
    std::optional<std::string> eventID, std::optional<std::string> pageID,
    std::optional<Value> userInfo, int32_t recordType) {
    return std::make_shared<VZSDKStatisticsRecord>(std::move(eventID), std::move(pageID),
                                                   std::move(userInfo), recordType);
}

std::string VZSDKStatisticsRecord::uniqueID() const {
    return NSString::format("%s_%s_%f_%d", statisticsNullable(eventID), statisticsNullable(pageID),
                            time.timeIntervalSince1970, recordType);
}

std::string VZSDKStatisticsRecord::dateDescription(const NSDate& date) {
    static const NSDateFormatter* formatter = [] {
        auto* f = new NSDateFormatter("yyyy-MM-dd HH:mm:ss +0000");  // lives for the process
        f->setTimeZone(NSTimeZone::timeZoneForSecondsFromGMT(0));
        return f;
    }();
    return formatter->stringFromDate(date);
}

std::string VZSDKStatisticsRecord::description() const {
    const std::string info = userInfo ? userInfo->description() : "(null)";
    return NSString::format(
        "<VZSDKStatisticsRecord: %p> eventID:'%s' pageID:'%s' userInfo:'%s' time:'%s' "
        "duration:'%f' recordType:'%d'",
        static_cast<const void*>(this), statisticsNullable(eventID), statisticsNullable(pageID),
        info.c_str(), dateDescription(time).c_str(), duration, recordType);
}

std::string VZSDKStatisticsRecord::createTableStatement() {
    return NSString::format(
        "CREATE TABLE if not exists %s (uniqueID TEXT NOT NULL UNIQUE, type INTEGER NOT NULL, "
        "time DATE NOT NULL, aid TEXT, duration LONG, pageID TEXT, eventID TEXT, extendPara TEXT);",
        kTableName);
}

const VZSDKDBObjectClass& VZSDKStatisticsRecord::storeClass() {
    static const VZSDKStatisticsRecordClass recordClass;
    return recordClass;
}

void VZSDKStatisticsRecord::insertToDataBase(const std::shared_ptr<VZSDKSLDatabase>& db) const {
    static const std::string sql = NSString::format(
        "INSERT INTO %s (uniqueID, type, time,aid, duration, pageID,eventID, extendPara) "
        "VALUES (?, ?, ? ,? ,? ,? ,? ,?)",
        kTableName);
    const std::string base = uniqueID();
    for (int attempt = 0; attempt <= kStatisticsUniqueRetries; ++attempt) {
        const std::string key = attempt == 0 ? base : base + "_" + std::to_string(attempt);
        if (db->executeUpdate(sql, statisticsRowValues(*this, key))) return;
        // Only a collision on uniqueID is worth another try.
        if (!db->sqliteHandle() ||
            sqlite3_extended_errcode(db->sqliteHandle()) != SQLITE_CONSTRAINT_UNIQUE)
            return;
    }
}

void VZSDKStatisticsRecord::updateDB(const std::shared_ptr<VZSDKSLDatabase>& db) const {
    static const std::string sql = NSString::format(
        "UPDATE %s SET uniqueID = ?, type = ?, time = ?, aid = ?, duration = ?, pageID = ?, "
        "eventID = ?, extendPara = ? WHERE uniqueID = ?",
        kTableName);
    const std::string key = uniqueID();
    std::vector<Value> values = statisticsRowValues(*this, key);
    values.emplace_back(key);
    db->executeUpdate(sql, values);
}

void VZSDKStatisticsRecord::deleteInDB(const std::shared_ptr<VZSDKSLDatabase>& db) const {
    static const std::string sql =
        NSString::format("DELETE FROM %s WHERE uniqueID = ?", kTableName);
    db->executeUpdate(sql, {SLArgument(uniqueID())});
}

void VZSDKStatisticsRecord::loadFromRS(const VZSDKSLResultSet& resultSet) {
    aid = resultSet.stringForColumn("aid");
    eventID = resultSet.stringForColumn("eventID");
    pageID = resultSet.stringForColumn("pageID");
    userInfo.reset();
    const std::string extend = resultSet.stringForColumn("extendPara").value_or("");
    if (!extend.empty()) {
        const VZSDKJNObject decoded = vozovava_objectFromVZSDKJSONString(extend);
        if (decoded.isDictionary()) userInfo = decoded.toValue();
    }
    time = resultSet.dateForColumn("time").value_or(NSDate{});
    duration = resultSet.doubleForColumn("duration");
    recordType = resultSet.intForColumn("type");
    rowID.reset();
    const auto& names = resultSet.columnNameToIndexMap();
    if (const auto it = names.find("rowid");
        it != names.end() && !resultSet.columnIndexIsNull(it->second))
        rowID = resultSet.longForColumnIndex(it->second);
}

void VZSDKStatisticsRecord::createTableIfNeeded(const std::shared_ptr<VZSDKSLDatabase>& db) {
    db->executeUpdate(createTableStatement());
}

// The times are bound, never printed into the statement, so a range compares the
// stored reals exactly.
void VZSDKStatisticsRecord::deleteInDB(const std::shared_ptr<VZSDKSLDatabase>& db, double fromTime,
                                       double toTime) {
    static const std::string sql =
        NSString::format("delete from %s where (time>=?) and (time<=?)", kTableName);
    db->executeUpdate(sql, {SLArgument(fromTime), SLArgument(toTime)});
}

void VZSDKStatisticsRecord::deleteRowsInDB(const std::shared_ptr<VZSDKSLDatabase>& db,
                                           const std::vector<int64_t>& rowIDs) {
    static const std::string sql = NSString::format("delete from %s where rowid = ?", kTableName);
    for (const int64_t rowID : rowIDs) db->executeUpdate(sql, {SLArgument(rowID)});
}

std::shared_ptr<VZSDKSLResultSet> VZSDKStatisticsRecord::selectDB(
    const std::shared_ptr<VZSDKSLDatabase>& db, double fromTime, double toTime) {
    static const std::string sql =
        NSString::format("select rowid, * from %s where (time>=?) and (time<?)", kTableName);
    return db->executeQuery(sql, {SLArgument(fromTime), SLArgument(toTime)});
}

std::shared_ptr<VZSDKStatisticsRecord> VZSDKStatisticsRecord::objectFromRS(
    const VZSDKSLResultSet& resultSet) {
    auto record = std::make_shared<VZSDKStatisticsRecord>();
    record->loadFromRS(resultSet);
    return record;
}
