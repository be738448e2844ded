#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Data.h"
#include "platform/foundation/Value.h"

// The app's defaults: a dictionary of property-list values kept in a file.
//
// The standard defaults live in <home>/Library/Preferences/<bundle id>.plist (see
// DeviceFolder.h) as a binary property list readable only by the owner. Every change
// is written through to the file at once, atomically (a temporary file renamed over
// the old one), so nothing set is lost if the process ends without synchronize() and
// a crash mid-write leaves the previous file whole. synchronize() retries a write
// that failed and answers whether the file holds what is in memory.
//
// A missing file is an empty store; a file that cannot be read as a dictionary is
// treated as empty too (the start of the app must not fail on it) and is replaced at
// the next change.
//
// Thread: every member may be called from any thread.
class NSUserDefaults {
public:
    // The shared standard defaults of the app; made again, re-reading the file, after
    // DeviceFolder::resetSharedInstances() or resetStandardUserDefaults().
    static std::shared_ptr<NSUserDefaults> standardUserDefaults();
    static void resetStandardUserDefaults();

    // A store on the given file (read now).
    explicit NSUserDefaults(std::string path);

    const std::string& path() const { return path_; }

    // The value for key; nullopt when absent.
    std::optional<Value> objectForKey(std::string_view key) const;
    // Typed reads; nullopt (or 0 / false) when absent or of another kind. stringForKey
    // gives numbers as text, as the platform does; the number reads accept numbers
    // and numeric text.
    std::optional<Data> dataForKey(std::string_view key) const;
    std::optional<std::string> stringForKey(std::string_view key) const;
    std::optional<Value> arrayForKey(std::string_view key) const;
    std::optional<Value> dictionaryForKey(std::string_view key) const;
    int64_t integerForKey(std::string_view key) const;
    bool boolForKey(std::string_view key) const;
    double doubleForKey(std::string_view key) const;
    // Every entry.
    Value dictionaryRepresentation() const;

    // Sets the value (a copy) for key; a null value removes the key. A value that no
    // property list holds (text that is not UTF-8...) is refused: nothing changes and
    // the refusal is logged.
    void setObject(const Value& value, std::string_view forKey);
    void setBool(bool value, std::string_view forKey) { setObject(Value(value), forKey); }
    void setInteger(int64_t value, std::string_view forKey) { setObject(Value(value), forKey); }
    void setDouble(double value, std::string_view forKey) { setObject(Value(value), forKey); }
    void removeObjectForKey(std::string_view key);

    // Writes what a failed write left unwritten; true when the file is up to date.
    bool synchronize();

private:
    bool writeLocked();

    const std::string path_;
    mutable std::mutex lock_;
    Value::Dictionary values_;
    bool dirty_ = false;
};
