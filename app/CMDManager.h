#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/foundation/NSNotification.h"
#include "platform/foundation/Value.h"

// The server-driven switches: a small dictionary of flags and texts the application server
// can change without a new release (the like button, rows of the settings screen, the launch
// slogan, the card categories). The last known state lives in Documents/.vesk/"CMD.plist", so
// it is used at start; the server is asked for news once per run and again whenever the app
// becomes active more than an hour after its previous activation.
//
// Every reader names a default; a key the store does not hold yet is stored with that default
// on its first reading (and the file written). The file is the whole dictionary as an XML
// property list, written atomically each time anything changes. A file that is missing or
// cannot be read as a dictionary leaves the store empty (apart from "CMD_CMDVersion" 0), and
// the next change writes a good one.
//
// Lifetime: one shared instance per run of the app (a new device generation makes it again
// from the file). It observes kAppActiveFromBackgroundNotification for as long as it lives.
// Thread: any. Every access to the dictionary, with the file write it causes, holds the
// store's lock; server replies are merged on the main queue.
class CMDManager : public std::enable_shared_from_this<CMDManager> {
public:
    // Known switches and their readers' defaults.
    static constexpr const char* kCMDVersion = "CMD_CMDVersion";          // integer, 0
    static constexpr const char* kShowLikeButton = "CMD_ShowLikeButton";  // integer, 1
    static constexpr const char* kVeskTag = "CMD_VeskTag";  // array of tag dictionaries
    static constexpr const char* kShowOfficalAccountFans = "CMD_ShowOfficalAccountFans";  // 0
    static constexpr const char* kShowLumechat = "CMD_ShowLumechat";  // integer, 0
    static constexpr const char* kShowVozo = "CMD_ShowVozo";          // integer, 1
    static constexpr const char* kShowSponsor = "CMD_ShowSponsor";    // integer, 0
    static constexpr const char* kSplashText = "CMD_SplashText";      // text, kDefaultSplashText
    static constexpr const char* kDefaultSplashText = "「记录字句，发现Brindel」";

    // Posted (no object) after new switches from the server have been merged and written.
    static constexpr const char* kCMDHasGotNewValueNotification = "Noti_CMD_Has_Got_NewValue";
    // Posted by the application delegate on each activation; its object is the number of
    // seconds since the previous activation (NotificationObject::fromValue).
    static constexpr const char* kAppActiveFromBackgroundNotification =
        "Noti_AppActiveFromBackground";
    // An activation longer than this after the previous one asks the server again.
    static constexpr double kRefreshInterval = 3600.0;
    // The file, in the app's hidden folder.
    static constexpr const char* kFileName = "CMD.plist";

    static std::shared_ptr<CMDManager> sharedManager();

    // Reads the file (see the class comment). Use sharedManager(); a store made directly
    // observes nothing.
    CMDManager();
    ~CMDManager();
    CMDManager(const CMDManager&) = delete;
    CMDManager& operator=(const CMDManager&) = delete;

    // GET "getcmd" with {"cmdversion": cmdVersion()}. A reply dictionary with at least one
    // entry: its "veskcmd" dictionary (when there is one) is merged, then
    // kCMDHasGotNewValueNotification is posted; an empty reply changes nothing. A failure is
    // logged and changes nothing.
    void refreshFromServer();

    // Sets every key of the dictionary to its value (keys it does not hold stay as they are)
    // and writes the file. Nothing for an empty dictionary or a value of another kind. A null
    // from the server removes its key (the readers then fall back to their defaults), and
    // nulls inside arrays and dictionaries are dropped: a property list cannot hold them, and
    // one would stop every later write of the file.
    void updateWithDic(const Value& dictionary);

    // The integer value (a number or a numeric text) stored under the key. Absent: the default
    // is stored as a number and returned. A value of another kind gives the default and is
    // left alone.
    int64_t integerValueForCMD(std::string_view key, int64_t defaultValue);
    // The text stored under the key when it is non-empty and not "null"; the default for an
    // empty text, "null" or a value of another kind (nothing stored then). Absent: the
    // default is stored and returned.
    std::string stringValueForCMD(std::string_view key, std::string_view defaultValue);
    // The dictionary (array) stored under the key. Absent, or of another kind: the default
    // is stored under the key, replacing what was there, and returned.
    Value dicValueForCMD(std::string_view key, const Value& defaultValue);
    Value arrayValueForCMD(std::string_view key, const Value& defaultValue);

    // Writes the dictionary to the file atomically; false (logged) when it could not.
    bool writeToFile();

    // The observer of kAppActiveFromBackgroundNotification: refreshFromServer when the
    // notification's number is greater than kRefreshInterval.
    void onAppBecomeActive(const NSNotification& notification);

    // The integer value of "CMD_CMDVersion", read from the dictionary each time.
    int32_t cmdVersion() const;
    // A copy of the switches.
    Value dic() const;
    // Replaces the switches (a dictionary; anything else empties them). The file is written at
    // the next change.
    void setDic(const Value& dictionary);

    // Documents/.vesk/CMD.plist.
    static std::string filePath();

private:
    // A reader's store of the default: sets it and writes the file. Lock held.
    void storeDefaultLocked(std::string_view key, Value value);
    bool writeToFileLocked();

    mutable std::recursive_mutex lock_;
    Value dic_;  // always a dictionary
};
