#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"

struct sqlite3;

// One versioned configuration from the statistics service: type 1 steers the library
// (strategy, hibernation, kill switch), type 2 is the application's free dictionary of
// properties.
struct LMStatDataConfig {
    uint32_t type = 0;
    std::string content;  // the configuration dictionary as JSON text
    std::string md5;      // the digest the service sent; kept, never compared
    uint32_t version = 0;

    // Reads a reply's entry {"c": dictionary, "v": number, "m": text} (type is left as it
    // is); false when one is missing or of another kind (logged under debug).
    bool decode(const Value& entry);
    // Sets "v" to the version in the dictionary; nothing for none (or another kind).
    void encodeWithNoContent(Value* json) const;
};

// The online configuration in force: the records of both types and the application
// properties, which callers read through LMStatConfig::getCustomProperty.
//
// Applying a type-1 record: "rs" above 0 sets the report strategy; "__HIBERNATE__" at or
// above "1.4.1" switches the library off (statEnable); "__LMSTAT_KILL__" whose "sv", "md"
// or "av" equals the environment's SDK version, model or app version clears the helper's
// enable flag. Values of other kinds are ignored with a log line; the two switches log
// whenever they switch off. Both switches only ever switch off within a process.
//
// Replies: a reply without "mid" may carry "cfg": {"1": entry, "2": entry}; an entry is
// taken when its version is above that of the record in force (0 when none), then put in
// force and written to the store, so that it governs the next launches too.
//
// One shared instance per device folder generation, made by initSingleton(), which puts
// the stored records in force first; getInstance() is nullptr before that. Thread: any;
// the records sit under one lock.
class LMStatDataConfigHolder {
public:
    // Reports a configuration that cannot be read (the facade connects its error tracking).
    using ErrorReporter = std::function<void(const std::string& text)>;

    // The reporter, when given, is connected before the stored records are put in force, so
    // that a stored record that cannot be read is reported too.
    static std::shared_ptr<LMStatDataConfigHolder> initSingleton(ErrorReporter reporter = {});
    static std::shared_ptr<LMStatDataConfigHolder> getInstance();

    // Reads the service's reply (above); anything malformed changes nothing.
    void updateOnlineConfig(const Value& reply);
    // Decodes an entry as a record of the type and takes it when it is newer.
    void updateConfig(const Value& entry, uint32_t type);

    // Puts a record in force and applies it; content that is not a JSON dictionary is
    // reported and changes nothing.
    void setConfig(const LMStatDataConfig& record);
    std::optional<LMStatDataConfig> getConfig(uint32_t type) const;

    // The application configuration's value for the key; nullopt while none is in force
    // or it has no such key.
    std::optional<Value> getAppProperty(std::string_view key) const;

    // Adds "cfg": {"1": {"v": version}, "2": {"v": version}} to json, an inner object
    // empty while no record of that type is in force.
    void encode(Value& json) const;
    // encode() of the shared holder, or both inner objects empty when there is none.
    static void encodeInForce(Value& json);

    void setErrorReporter(ErrorReporter reporter);

    // A handle of the holder's own on the statistics database file, opened as the store
    // opens it (LMStatStore::openDatabaseFile) on first use and kept; nullptr when it does
    // not open. Nothing in the library uses it. deleteDB closes it and removes the file;
    // closeDB closes it.
    sqlite3* getDB();
    void deleteDB();
    void closeDB();

    LMStatDataConfigHolder() = default;
    ~LMStatDataConfigHolder();
    LMStatDataConfigHolder(const LMStatDataConfigHolder&) = delete;
    LMStatDataConfigHolder& operator=(const LMStatDataConfigHolder&) = delete;

private:
    void applySDKConfig(const Value& content);
    void reportError(const std::string& text) const;

    mutable std::mutex lock_;
    std::optional<LMStatDataConfig> sdkCfg_, appCfg_;
    std::optional<Value> appProperties_;
    ErrorReporter reporter_;
    std::mutex dbLock_;
    sqlite3* db_ = nullptr;  // under dbLock_
};
