#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sdk/lumechat/LMMediaMessage.h"

// The records of an exchange with the Lumechat app: a request answered by a response.
// The application builds requests and hands them to the library's senders; the library
// builds responses (and the Lumechat app's own requests) from what comes back.
//
// Plain value holders shared as shared_ptr, made with std::make_shared: numbers start at
// zero, flags false, everything else empty. They check nothing themselves; the senders
// and the message writer (AppCommunicateData) do. Main thread.

// errCode values of a response.
enum LMErrCode : int32_t {
    LMErrCodeSuccess = 0,
    LMErrCodeNoCode = -1,      // a login answer without a code
    LMErrCodeUserCancel = -2,  // a web login cancelled by the user
    LMErrCodeAuthDeny = -4,    // a login answer refused by the user ("authdeny")
};

class BaseReq {
public:
    virtual ~BaseReq() = default;
    int32_t type = 0;  // carried, never set or read by the library
    std::optional<std::string> openID;
};

class BaseResp {
public:
    virtual ~BaseResp() = default;
    // 0 success, or an LMErrCode, or the Lumechat app's own code unchanged.
    int32_t errCode = 0;
    // A login answer's "reason" or a payment answer's "notifyStr"; otherwise empty.
    std::optional<std::string> errStr;
    int32_t type = 0;
};

// One card of the user's card package; cardState is "is_succ" of an answer.
class LMCardItem {
public:
    std::optional<std::string> cardId;
    std::optional<std::string> extMsg;
    uint32_t cardState = 0;
};

// Scenes of a share.
enum LMScene : int32_t {
    LMSceneChat = 0,
    LMSceneMoments = 1,  // the user's timeline
};

// A share: the plain text when bText, else the media message.
class SendMessageToLMReq : public BaseReq {
public:
    std::optional<std::string> text;
    std::shared_ptr<LMMediaMessage> message;
    bool bText = false;
    int32_t scene = LMSceneChat;
};

// A login. scope names the permission asked for ("snsapi_userinfo"); state is opaque
// text that the answer echoes.
class SendAuthReq : public BaseReq {
public:
    std::optional<std::string> scope;
    std::optional<std::string> state;
};

// A payment order, passed through to the Lumechat app.
class PayReq : public BaseReq {
public:
    std::optional<std::string> partnerId, prepayId, nonceStr;
    uint32_t timeStamp = 0;
    std::optional<std::string> package, sign;
};

// The Lumechat app asks the application for content.
class GetMessageFromLMReq : public BaseReq {
public:
    std::optional<std::string> lang, country;
};

// The Lumechat app asks the application to show content.
class ShowMessageFromLMReq : public BaseReq {
public:
    std::shared_ptr<LMMediaMessage> message;
    std::optional<std::string> lang, country;
};

// The Lumechat app launched the application with a message.
class LaunchFromLMReq : public BaseReq {
public:
    std::shared_ptr<LMMediaMessage> message;
    std::optional<std::string> lang, country;
};

// Opens an official account's profile.
class JumpToBizProfileReq : public BaseReq {
public:
    std::optional<std::string> username;
    std::optional<std::string> extMsg;
    int32_t profileType = 0;
};

// Opens an official account's web view; only webType 0 is sent.
class JumpToBizWebviewReq : public BaseReq {
public:
    int32_t webType = 0;
    std::optional<std::string> tousrname;  // the name is spelled so
    std::optional<std::string> extMsg;
};

// Adds 1 to 40 cards to the user's card package.
class AddCardToLMCardPackageReq : public BaseReq {
public:
    std::vector<std::shared_ptr<LMCardItem>> cardAry;
};

// The answer to a share.
class SendMessageToLMResp : public BaseResp {
public:
    std::optional<std::string> lang, country;
};

// The answer to a login; code is the one-time authorization code when errCode is 0.
class SendAuthResp : public BaseResp {
public:
    std::optional<std::string> code, state, lang, country;
};

class PayResp : public BaseResp {
public:
    std::optional<std::string> returnKey;
};

// The application's content for a GetMessageFromLMReq: text when bText, else the media
// message.
class GetMessageFromLMResp : public BaseResp {
public:
    std::optional<std::string> text;
    std::shared_ptr<LMMediaMessage> message;
    bool bText = false;
};

// Acknowledges a ShowMessageFromLMReq.
class ShowMessageFromLMResp : public BaseResp {};

// The answer to adding cards, one item per card the Lumechat app reported.
class AddCardToLMCardPackageResp : public BaseResp {
public:
    std::vector<std::shared_ptr<LMCardItem>> cardAry;
};
