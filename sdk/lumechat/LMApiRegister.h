#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/NSNotification.h"
#include "platform/foundation/Value.h"

class UIPasteboard;

// Registration of the application with the Lumechat app: a record of the application (app
// id, bundle identifier, name, icon, first and last registration time, optional
// description) on the persistent named pasteboard "lumechat_register", which every
// application using the library shares: one item of type "content", a property list
// mapping each app id to its record. Registering also starts the library's statistics and
// reports each move of the application to the background.
//
// The pasteboard is written by other applications: it is read through the bounded
// property-list reader, and an item that does not read as a dictionary is replaced by one
// holding only this application's record. Records of other app ids are kept as read.
//
// Times are whole seconds of the kit's clock since 1970, truncated to 32 bits, in decimal.
// One shared instance per process, which receives the background notification. Main
// thread.
class LMApiRegister : public std::enable_shared_from_this<LMApiRegister> {
public:
    static constexpr const char* kPasteboardName = "lumechat_register";
    static constexpr const char* kContentType = "content";
    static constexpr size_t kMaxDescriptionLength = 1024;  // UTF-16 units

    static std::shared_ptr<LMApiRegister> shareInstance();

    static bool registerApp(std::string_view appID) { return registerApp(appID, std::nullopt); }
    // YES when the record was written. No app id: NO and nothing happens. The statistics
    // start (and the background observer is added, once more per call) before the
    // pasteboard is touched, so also when writing it fails. A description of 1 to 1024
    // UTF-16 units is kept in the record; any other leaves it out.
    static bool registerApp(std::string_view appID, const std::optional<std::string>& description);

    static std::string getRegisterPasteboardName() { return kPasteboardName; }
    // The dictionary of the pasteboard's "content" item; none when there is no item, it is
    // no property list or its root is no dictionary.
    static std::optional<Value> getRegisterDictionary(
        const std::shared_ptr<UIPasteboard>& pasteboard);
    // The application's record, keeping "firstLaunchTime" of the previous one.
    static Value buildAppDictionary(std::string_view appID, const Value* oldAppDictionary);
    // The full path of the application's icon file; none without an information dictionary.
    static std::optional<std::string> getIconString();

    // Starts the statistics for the app id and observes the background notification.
    void startLMStat(std::string_view appID);
    void DidEnterBackground(const NSNotification& notification);
};
