#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class VZSDKSLDatabase;
class VZSDKSLResultSet;

// What the buffered store (VZSDKDBObjectStore) asks of an object it keeps in SQLite.
// Every call gets an open connection and runs on the statistics database queue, inside
// the transaction of the block that makes it. The writing calls report nothing: a
// failed statement is logged by the database wrapper.
class VZSDKDBObjectAccessDelgate {
public:
    virtual ~VZSDKDBObjectAccessDelgate() = default;

    // Writes the object as a new row.
    virtual void insertToDataBase(const std::shared_ptr<VZSDKSLDatabase>& db) const = 0;
    // Rewrites the row that has the object's key.
    virtual void updateDB(const std::shared_ptr<VZSDKSLDatabase>& db) const = 0;
    // Deletes the rows that have the object's key.
    virtual void deleteInDB(const std::shared_ptr<VZSDKSLDatabase>& db) const = 0;
    // Fills the object from the result set's current row.
    virtual void loadFromRS(const VZSDKSLResultSet& resultSet) = 0;
};

// The class side of a stored kind of object: its table, and the operations on many
// rows at once. One constant instance per kind (VZSDKStatisticsRecord::storeClass()).
// Same queue and transaction rules as above.
class VZSDKDBObjectClass {
public:
    virtual ~VZSDKDBObjectClass() = default;

    // The name the class is known by.
    virtual std::string className() const = 0;
    // Creates the kind's table unless it exists.
    virtual void createTableIfNeeded(const std::shared_ptr<VZSDKSLDatabase>& db) const = 0;
    // Deletes the rows whose time lies from start to end, both included.
    virtual void deleteInDB(const std::shared_ptr<VZSDKSLDatabase>& db, double fromTime,
                            double toTime) const = 0;
    // Deletes the rows with these row ids (as selectDB reads them).
    virtual void deleteRowsInDB(const std::shared_ptr<VZSDKSLDatabase>& db,
                                const std::vector<int64_t>& rowIDs) const = 0;
    // The rows whose time lies from start (included) to end (excluded), with their
    // row ids; the caller steps the result set.
    virtual std::shared_ptr<VZSDKSLResultSet> selectDB(const std::shared_ptr<VZSDKSLDatabase>& db,
                                                       double fromTime, double toTime) const = 0;
    // A new object filled from the current row.
    virtual std::shared_ptr<VZSDKDBObjectAccessDelgate> objectFromRS(
        const VZSDKSLResultSet& resultSet) const = 0;
};
