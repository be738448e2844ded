#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Data.h"
#include "platform/foundation/Value.h"

class AppCommunicateData;
class UIPasteboard;

// Carries messages (AppCommunicateData) between this application and the Lumechat app
// on pasteboards both can read, addressed by app id. Class operations only.
//
// Every pasteboard here holds one item whose value is under the type "content":
//   from system 7   the general pasteboard: a binary property list {app id: message
//                   dictionary}, one entry; the message's bytes inside it as "fileData".
//                   Storing a message replaces whatever the general pasteboard held (the
//                   user's copied content too): that is where the Lumechat app reads it.
//   before 7        "lumechat_data" (named, persistent): a binary property list {app id:
//                   message dictionary}, one entry per addressee;
//                   "lumechat_file" (named, persistent): the bytes of the last message
//                   that had any, one slot for every app id, or empty bytes.
// An emptied item holds empty bytes.
//
// Reading a message consumes it: from system 7 the general pasteboard's item is emptied
// (once it decodes); before 7 only the entry read leaves "lumechat_data", the entries for
// other app ids are written back, and "lumechat_file" is emptied. A "content" that does
// not decode as a property list is left as it is; one that decodes to anything but a
// dictionary is emptied and yields nothing. Property lists are read with the kit's
// bounded reader, since any app can write these pasteboards.
//
// An app id that is empty counts as none. Failures answer false or none. Main thread.
class AppCommunicate {
public:
    static constexpr const char* kContentType = "content";

    static std::string getDataPasteboardName() { return "lumechat_data"; }
    static std::string getFilePasteboardName() { return "lumechat_file"; }

    // The named pasteboards, made when missing and marked persistent; nullptr when the
    // platform gives none.
    static std::shared_ptr<UIPasteboard> getDataPasteboard();
    static std::shared_ptr<UIPasteboard> getFilePasteboard();
    static std::shared_ptr<UIPasteboard> getDataPasteboardForiOS7Plus();

    // The forms without "ForiOS7Plus" work on "lumechat_data", the others on the
    // general pasteboard, whatever the system; only the message forms at the end choose
    // by the system in use.

    // The whole dictionary; the item is emptied once it decodes.
    static std::optional<Value> propertyListForAllApp();
    static std::optional<Value> propertyListForAllAppForiOS7Plus();

    // The message dictionary for the app id, consumed as described above.
    static std::optional<Value> propertyListForAppID(std::string_view appID);
    static std::optional<Value> propertyListForAppIDForiOS7Plus(std::string_view appID);

    // Stores the message dictionary for the app id.
    static bool setPropertyList(const Value& propertyList, std::string_view appID);
    static bool setPropertyListForiOS7Plus(const Value& propertyList, std::string_view appID);

    // The file slot of "lumechat_file": one for every app id. Writing needs an app id and
    // writes empty bytes for none; reading ignores the app id, answers the bytes (none
    // when the slot is empty) and empties the slot.
    static bool setFileData(const std::optional<Data>& data, std::string_view appID);
    static std::optional<Data> fileDataForAppID(std::string_view appID);

    // Stores a written message (one whose dictionary exists) for the system in use /
    // on the general pasteboard. Before 7 its fileData goes to the file slot, and a
    // message without bytes empties the slot.
    static bool setAppCommunicateData(const AppCommunicateData& data, std::string_view appID);
    static bool setAppCommunicateDataForiOS7Plus(const AppCommunicateData& data,
                                                 std::string_view appID);

    // Reads the message for the app id, for the system in use / from the general
    // pasteboard; nullptr when there is none.
    static std::shared_ptr<AppCommunicateData> appCommunicateDataForAppID(std::string_view appID);
    static std::shared_ptr<AppCommunicateData> appCommunicateDataForAppIDForiOS7Plus(
        std::string_view appID);
};
