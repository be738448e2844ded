#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Data.h"
#include "platform/foundation/Value.h"
#include "sdk/lumechat/LMMediaMessage.h"
#include "sdk/lumechat/LMRecords.h"

// The flat media message of show and launch requests: one field per message key.
class LMMediaInternalMessage {
public:
    static std::shared_ptr<LMMediaInternalMessage> message() {
        return std::make_shared<LMMediaInternalMessage>();
    }
    std::optional<std::string> title, description;
    std::optional<Data> thumbData;
    std::optional<std::string> mediaTagName, messageExt, messageAction;
    uint64_t objectType = 0;
    std::optional<std::string> mediaUrl, mediaLowBandUrl, mediaDataUrl, mediaLowBandDataUrl;
    std::optional<std::string> extInfo, fileExt;
    std::optional<Data> fileData;
};

// A login request as the reader gives it.
class LMAuthInternal {
public:
    std::optional<std::string> scope, state;
};

// The message that carries a request or a response between this application and the
// Lumechat app: one property-list dictionary, stored by AppCommunicate on a pasteboard.
//
// The dictionary: string keys; every value is text except "thumbData" and "fileData"
// (bytes). Numbers are decimal text. Every message carries the common keys "command",
// "returnFromApp" ("1" for a response, else "0"), "result" (a response's errCode;
// requests carry "1"), "account" (only when conversationAccount is set) and "sdkver"
// ("1.5"); the rest depends on the command:
//
//   record                          command  body
//   SendAuthReq                     1030     "scope", "state"
//   SendMessageToLMReq, text        1020     "title" (the text), "scene", "openID"
//   SendMessageToLMReq, media       1010     media keys, "scene", "openID"
//   GetMessageFromLMReq             2000     "openID", "language", "country"
//   ShowMessageFromLMReq            1010     flat media keys, "openID", "language", "country"
//   LaunchFromLMReq                 2040     flat media keys, "openID", "language", "country"
//   SendAuthResp                    2030     "state"
//   GetMessageFromLMResp, text      1020     "title"
//   GetMessageFromLMResp, media     1010     media keys
//   ShowMessageFromLMResp           1070     -
//   SendMessageToLMResp             2020     "language", "country"
//
// Media keys: "title", "description", "thumbData", "mediaTagName", "messageExt",
// "messageAction", then the object's "objectType" (2 image, 3 music, 4 video, 5 web page,
// 6 file, 7 app data, 8 emoticon), "mediaUrl", "mediaLowBandUrl", "mediaDataUrl",
// "mediaLowBandDataUrl", "extInfo", "fileExt" and its bytes. From system 7 the bytes are
// "fileData" in the dictionary; before, they travel beside it in fileData, which the
// transport keeps on a pasteboard of its own.
//
// Writing checks the limits of LMMediaMessage (and 10240 units of plain text, 1024 of
// scope and state); a writer that answers false may leave a partly written dictionary,
// and the caller then sends nothing.
//
// Reading: the dictionary comes from whatever app wrote the pasteboard. The readers apply
// the writers' limits (a thumbnail need not decode, though) and a dictionary over one
// yields no record. A number must be decimal text, whole and in range (no sign for the
// unsigned ones, no spaces); anything else under a number's key is malformed and also
// yields no record. A text or bytes key holding a value of another kind counts as absent.
//
// Main thread.
class AppCommunicateData {
public:
    enum Command : uint64_t {
        kCommandMediaMessage = 1010,  // a media share, or the show request
        kCommandTextMessage = 1020,
        kCommandAuthRequest = 1030,
        kCommandShowMessageResp = 1070,
        kCommandGetMessageReq = 2000,
        kCommandSendMessageRespWithLocale = 2010,  // read only: a share answer with its locale
        kCommandSendMessageResp = 2020,
        kCommandAuthResp = 2030,
        kCommandLaunchReq = 2040,
    };
    static constexpr const char* kSDKVersion = "1.5";
    static constexpr size_t kMaxTextLength = 10240;
    static constexpr size_t kMaxScopeLength = 1024;
    static constexpr size_t kMaxStateLength = 1024;

    // Command 0, no dictionary, result 1, everything else empty.
    AppCommunicateData() = default;
    // The message a received dictionary holds. Without a "command" (or with one of its
    // numbers malformed, or not a dictionary at all) the message stays as made: command
    // 0 and no dictionary.
    static std::shared_ptr<AppCommunicateData> initWithPropertList(const Value& dictionary);

    uint64_t command() const { return command_; }

    std::optional<Value::Dictionary> propertList;
    // Bytes that travel beside the dictionary (before system 7).
    std::optional<Data> fileData;
    std::optional<std::string> conversationAccount;  // "account"
    bool returnFromApp = false;
    int32_t result = 1;
    int32_t scene = 0;
    std::optional<std::string> openID, sdkVer, lang, country;

    // Writing. Set conversationAccount (and, for a response, returnFromApp and result)
    // first.
    // Sets the command and starts a new dictionary holding the common keys.
    void initCommonField(uint64_t command);
    bool MakeCommand(uint64_t command);
    bool ReqToData(const std::shared_ptr<BaseReq>& req);
    // Show and launch requests write the flat message (when given) in place of their
    // own message.
    bool ReqToData(const std::shared_ptr<BaseReq>& req,
                   const std::shared_ptr<LMMediaInternalMessage>& mediaInternalMessage);
    bool RespToData(const std::shared_ptr<BaseResp>& resp);
    // The body writers. Called on a message without a dictionary, each starts the
    // common fields with the command it writes for.
    bool MakeAuthRequest(const std::shared_ptr<SendAuthReq>& req);
    bool MakeAuthResp(const std::shared_ptr<SendAuthResp>& resp);
    bool MakeTextMessage(const std::optional<std::string>& text);
    bool MakeMediaMessage(const std::shared_ptr<LMMediaMessage>& message);
    bool MakeLinkObject(const std::shared_ptr<LMMediaObject>& object);
    // Writes the flat message as it is; checks no lengths.
    bool MakeMediaInternalMessage(const std::shared_ptr<LMMediaInternalMessage>& message);

    // Reading, by command: 2040 LaunchFromLMReq, 2000 GetMessageFromLMReq, 1010
    // ShowMessageFromLMReq (only with an app-extend object); nullptr otherwise.
    std::shared_ptr<BaseReq> DataToReq() const;
    // 2030 SendAuthResp, 2020 and 2010 SendMessageToLMResp (2010 with its locale), with
    // errCode = result; nullptr otherwise.
    std::shared_ptr<BaseResp> DataToResp() const;
    // 1010: the message and its object (bytes from fileData); 2040: only messageExt and
    // messageAction. nullptr otherwise.
    std::shared_ptr<LMMediaMessage> mediaMessage() const;
    // 1020: "title".
    std::optional<std::string> textMessage() const;
    // 1030: "scope" (required) and "state".
    std::shared_ptr<LMAuthInternal> authRequest() const;
    // 2030: a SendAuthResp with "state".
    std::shared_ptr<SendAuthResp> authResp() const;
    // 1010: every flat field (bytes from fileData); "objectType" required.
    std::shared_ptr<LMMediaInternalMessage> mediaInternalMessage() const;

private:
    // The object's bytes: into the dictionary from system 7, else into fileData.
    void putFileBytes(std::optional<Data> bytes);

    uint64_t command_ = 0;
};
