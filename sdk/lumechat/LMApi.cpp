/*
 * Sends requests and responses to the Lumechat app and hands its answers to a delegate. Logins
 * from system 7, payments, profile, web view and card requests travel wholly inside a URL; other
 * records are stored on a pasteboard, and a short URL tells the app to fetch them. Incoming URLs
 * go through handleOpenURL, which tries the answers carried in the URL first and the pasteboard
 * message last. Both directions share the app id and the saved conversation account, so
 * registerApp has to come before the rest.
 */
#include "sdk/lumechat/LMApi.h"

#include <cinttypes>
#include <cstdio>

#include "platform/foundation/DeviceFolder.h"
#include "platform/foundation/NSJSONSerialization.h"
#include "platform/foundation/NSString.h"
#include "platform/uikit/UIApplication.h"
#include "sdk/lumechat/AppCommunicate.h"
#include "sdk/lumechat/AppCommunicateData.h"
#include "sdk/lumechat/LMApiRegister.h"
#include "sdk/lumechat/LMApiSettings.h"
#include "sdk/lumechat/LumechatApiUtil.h"
#include "sdk/lumechat/NSString+LMApiNSStringURLArgumentsAdditions.h"
#include "sdk/lumechat/WapAuthHandler.h"

namespace {

// The process's state: one per running app (a new device folder starts afresh).
struct LMApiState {
    // Empty until registerApp. While it is empty nothing is packed, and the login, payment and
    // card answers are not recognized.
    std::string appID;
    // Taken from the latest pasteboard message received and copied into the next one packed. It is
    // dropped once a message is stored, a login or payment URL is built, or openLMApp is called;
    // profile, web view and card requests leave it alone.
    std::optional<std::string> conversationAccount;
};

std::shared_ptr<LMApiState> lmApiState() {
    static auto* shared = new PerDeviceInstance<LMApiState>();  // lives for the process
    return shared->get([] { return std::make_shared<LMApiState>(); });
}

bool openLumechatURL(const std::optional<NSURL>& url) {
    return url && UIApplication::sharedApplication()->openURL(*url);
}

// "lumechat://app/<app id>/" + tail; nullopt before registration.
std::optional<NSURL> lumechatURLWithTail(std::string_view tail) {
    return LumechatApiUtil::getLumechatUrl(lmApiState()->appID, tail);
}

// Missing text becomes an empty argument, so the key still appears in the URL with nothing after
// its equals sign.
std::string escapedArgument(const std::optional<std::string>& text) {
    return lmApi_stringByEscapingForURLArgument(text.value_or(""));
}

bool isPresent(const std::optional<std::string>& text) { return text && !text->empty(); }

// Limits are compared in NSString units, not in bytes of the stored text; missing text counts as 0
// and so passes a length check.
size_t unitLength(const std::optional<std::string>& text) {
    return text ? NSString::length(*text) : 0;
}

// The text of the URL begins with prefix and (when longer) has more after it.
bool beginsWith(const NSURL& url, const std::string& prefix, bool needsMore) {
    const std::string text = url.absoluteString();
    if (!text.starts_with(prefix)) return false;
    return !needsMore || text.size() > prefix.size();
}

// Keeps an absent key (nullopt) apart from a key with an empty value.
std::optional<std::string> paramOf(const std::map<std::string, std::string>& params,
                                   const char* key) {
    const auto it = params.find(key);
    if (it == params.end()) return std::nullopt;
    return it->second;
}

// An absent key reads as 0, the same as a key holding "0".
int32_t intParam(const std::map<std::string, std::string>& params, const char* key) {
    const auto value = paramOf(params, key);
    return value ? NSString::intValue(*value) : 0;
}

// Writes the message (a request or a response), stores it for the app id and answers the
// URL that tells the Lumechat app to read it.
std::optional<NSURL> packMessage(AppCommunicateData& message, bool written, const char* tail) {
    const auto state = lmApiState();
    // A writer that failed may have left half a dictionary, so this test has to come before
    // anything is stored.
    if (!written || state->appID.empty()) return std::nullopt;
    if (!AppCommunicate::setAppCommunicateData(message, state->appID)) return std::nullopt;
    // The account is already inside the stored message. Clearing it only now keeps it for another
    // try when writing or storing fails.
    state->conversationAccount.reset();
    return LumechatApiUtil::getLumechatUrl(state->appID, tail);
}

// Opens the URL of a message just stored; when nothing opens it, the message is taken off
// the pasteboard again (reading consumes it), so no other app finds the share there.
bool openStoredMessage(const std::optional<NSURL>& url) {
    if (!url) return false;
    if (UIApplication::sharedApplication()->openURL(*url)) return true;
    AppCommunicate::appCommunicateDataForAppID(lmApiState()->appID);
    return false;
}

// Answers nullptr for an entry that is not a dictionary or has no non-empty text under "card_id";
// the caller skips such entries and keeps the others.
std::shared_ptr<LMCardItem> cardItemOf(const Value& entry) {
    if (!entry.isDictionary()) return nullptr;
    auto item = std::make_shared<LMCardItem>();
    const Value* cardId = entry.find("card_id");
    if (!cardId || !cardId->isString() || cardId->asString().empty()) return nullptr;
    item->cardId = cardId->asString();
    if (const Value* ext = entry.find("card_ext"); ext && ext->isString())
        item->extMsg = ext->asString();
    // The state may arrive as text or as a number: "1" and 1 both give cardState 1. Without the
    // key the item keeps its default.
    if (const Value* succ = entry.find("is_succ"))
        item->cardState = uint32_t(succ->isString() ? NSString::intValue(succ->asString())
                                                    : succ->integerValue());
    return item;
}

}  // namespace

bool LMApi::registerApp(std::string_view appID) { return registerApp(appID, std::nullopt); }

bool LMApi::registerApp(std::string_view appID, const std::optional<std::string>& description) {
    if (appID.empty()) return false;
    // The id is kept whatever LMApiRegister answers, and a later call with another id replaces it.
    lmApiState()->appID = std::string(appID);
    return LMApiRegister::registerApp(appID, description);
}

std::string LMApi::registeredAppID() { return lmApiState()->appID; }

std::optional<std::string> LMApi::savedConversationAccount() {
    return lmApiState()->conversationAccount;
}

bool LMApi::isLMAppInstalled() {
    // The empty tail gives the plain address of the app, enough to ask whether anything can open
    // it. Before registration there is no URL and the answer is false.
    const auto url = lumechatURLWithTail("");
    return url && UIApplication::sharedApplication()->canOpenURL(*url);
}

bool LMApi::isLMAppSupportApi() { return LumechatApiUtil::isLMAppSupportApi(); }

std::string LMApi::getLMAppInstallUrl() {
    return LMApiSettings::appStoreHost() + "/cn/app/id" + LMApiSettings::appStoreIdentifier() +
           "?mt=8";
}

bool LMApi::openLMApp() {
    // Cleared before the URL is opened, so the account is gone even when opening fails.
    lmApiState()->conversationAccount.reset();
    return openLumechatURL(lumechatURLWithTail(""));
}

bool LMApi::sendReq(const std::shared_ptr<BaseReq>& req) {
    if (!req) return false;
    // The run-time type picks the route. The types tested here have senders of their own; whatever
    // is left falls through to the pasteboard at the end.
    if (auto login = std::dynamic_pointer_cast<SendAuthReq>(req)) return auth(login);
    if (auto payment = std::dynamic_pointer_cast<PayReq>(req)) return pay(payment);
    if (auto profile = std::dynamic_pointer_cast<JumpToBizProfileReq>(req))
        return openProfile(profile);
    if (auto web = std::dynamic_pointer_cast<JumpToBizWebviewReq>(req))
        return jumpToBizWebview(web);
    if (auto cards = std::dynamic_pointer_cast<AddCardToLMCardPackageReq>(req))
        return addCardToLMCardPackageReq(cards);
    return openStoredMessage(packReq(req));
}

bool LMApi::sendResp(const std::shared_ptr<BaseResp>& resp) {
    if (!resp) return false;
    return openStoredMessage(packResp(resp));
}

bool LMApi::sendAuthReq(const std::shared_ptr<SendAuthReq>& req,
                        const std::shared_ptr<UIViewController>& viewController,
                        const std::shared_ptr<LMApiDelegate>& delegate) {
    if (!req) return false;
    // Without the app the login runs on a web page shown from viewController, and the delegate is
    // handed over now. With the app installed neither is used here: the answer reaches the
    // delegate given to handleOpenURL.
    if (isLMAppInstalled()) return sendReq(req);
    return WapAuthHandler::shareWapAuthHandlerInstance()->beginWapAuth(
        req, viewController, lmApiState()->appID, delegate);
}

std::optional<NSURL> LMApi::packReq(const std::shared_ptr<BaseReq>& req) {
    if (!req) return std::nullopt;
    AppCommunicateData message;
    // Has to be set before ReqToData, which writes the account among the common keys when it
    // starts the dictionary.
    message.conversationAccount = lmApiState()->conversationAccount;
    const bool written = message.ReqToData(req);
    return packMessage(message, written, "sendreq/?");
}

std::optional<NSURL> LMApi::packResp(const std::shared_ptr<BaseResp>& resp) {
    if (!resp) return std::nullopt;
    AppCommunicateData message;
    message.conversationAccount = lmApiState()->conversationAccount;
    // The response mark and the result are common keys as well, so both must be in place before
    // RespToData runs. An errCode of -2, for example, travels as the text "-2" under "result".
    message.returnFromApp = true;
    message.result = resp->errCode;
    const bool written = message.RespToData(resp);
    return packMessage(message, written, "sendresp/?");
}

bool LMApi::auth(const std::shared_ptr<SendAuthReq>& req) {
    if (!req) return false;
    // Before system 7 the login goes over the pasteboard like other records; from 7 on, scope and
    // state fit in the URL itself.
    if (!LumechatApiUtil::isiOS7plus()) return openStoredMessage(packReq(req));
    if (!isPresent(req->scope)) return false;
    // Scope "login" without a state gives "auth/?scope=login&state=".
    const std::string tail =
        "auth/?scope=" + escapedArgument(req->scope) + "&state=" + escapedArgument(req->state);
    const auto url = lumechatURLWithTail(tail);
    if (!url) return false;
    lmApiState()->conversationAccount.reset();
    return openLumechatURL(url);
}

bool LMApi::pay(const std::shared_ptr<PayReq>& req) {
    if (!req) return false;
    // These five texts are required, and one that is missing or empty stops the payment before a
    // URL is built. The list holds pointers so that the texts are not copied.
    for (const auto* text :
         {&req->package, &req->partnerId, &req->prepayId, &req->sign, &req->nonceStr})
        if (!isPresent(*text)) return false;
    // The texts are escaped so that a separator inside one can't start a new argument; timeStamp
    // is a number and needs no escaping. The signature type is fixed.
    const std::string tail = "pay/?nonceStr=" + escapedArgument(req->nonceStr) +
                             "&package=" + escapedArgument(req->package) +
                             "&partnerId=" + escapedArgument(req->partnerId) +
                             "&prepayId=" + escapedArgument(req->prepayId) +
                             "&timeStamp=" + std::to_string(req->timeStamp) +
                             "&sign=" + escapedArgument(req->sign) + "&signType=SHA1";
    const auto url = lumechatURLWithTail(tail);
    if (!url) return false;
    lmApiState()->conversationAccount.reset();
    return openLumechatURL(url);
}

bool LMApi::openProfile(const std::shared_ptr<JumpToBizProfileReq>& req) {
    if (!req) return false;
    if (unitLength(req->username) > kMaxBizNameLength) return false;
    if (unitLength(req->extMsg) > kMaxBizExtMsgLength) return false;
    // A missing name has length 0 and passes the limit above, so it needs this test of its own.
    if (!isPresent(req->username)) return false;
    std::string tail = "openprofile/?username=" + escapedArgument(req->username) +
                       "&profiletype=" + std::to_string(req->profileType);
    // Unlike the state of a login, an empty message is left out together with its key.
    if (isPresent(req->extMsg)) tail += "&extmsg=" + escapedArgument(req->extMsg);
    return openLumechatURL(lumechatURLWithTail(tail));
}

bool LMApi::jumpToBizWebview(const std::shared_ptr<JumpToBizWebviewReq>& req) {
    if (!req) return false;
    // Only type 0 is accepted, so the URL built below carries "webtype=0".
    if (req->webType != 0) return false;
    if (unitLength(req->tousrname) > kMaxBizNameLength) return false;
    if (unitLength(req->extMsg) > kMaxBizExtMsgLength) return false;
    if (!isPresent(req->tousrname)) return false;
    std::string tail = "jumptobizwebview/?webtype=" + std::to_string(req->webType) +
                       "&tousername=" + escapedArgument(req->tousrname);
    if (isPresent(req->extMsg)) tail += "&extmsg=" + escapedArgument(req->extMsg);
    return openLumechatURL(lumechatURLWithTail(tail));
}

bool LMApi::addCardToLMCardPackageReq(const std::shared_ptr<AddCardToLMCardPackageReq>& req) {
    if (!req) return false;
    if (req->cardAry.empty() || req->cardAry.size() > kMaxCardCount) return false;
    Value cards = Value::emptyDictionary();
    for (size_t index = 0; index < req->cardAry.size(); ++index) {
        const auto& card = req->cardAry[index];
        // One unusable card refuses the whole request; nothing is sent for the others.
        if (!card) return false;
        if (unitLength(card->cardId) > kMaxCardIdLength || !isPresent(card->cardId)) return false;
        if (unitLength(card->extMsg) > kMaxCardExtMsgLength) return false;
        // Makes the dereference below valid for a card without a message. It changes the caller's
        // own card object, which afterwards holds an empty text instead of none.
        if (!isPresent(card->extMsg)) card->extMsg = std::string();
        // The list is flattened into numbered keys. Card "A" with message "x" followed by card "B"
        // without one gives id0 "A", ext0 "x", id1 "B" and ext1 "".
        cards.set("id" + std::to_string(index), *card->cardId);
        cards.set("ext" + std::to_string(index), *card->extMsg);
    }
    if (!NSJSONSerialization::isValidJSONObject(cards)) return false;
    const auto json = NSJSONSerialization::dataWithJSONObject(
        cards, NSJSONSerialization::NSJSONWritingPrettyPrinted);
    if (!json) return false;
    return openLumechatURL(lumechatURLWithTail(
        lmApi_stringByEscapingForURLArgument("cardpackage/?" + json->toString())));
}

bool LMApi::handleOpenURL(const NSURL& url, const std::shared_ptr<LMApiDelegate>& delegate) {
    // Leaves before anything is read, so without a delegate a waiting pasteboard message is not
    // consumed.
    if (!delegate) return false;
    if (handleAuthOpenUrl(url, delegate)) return true;
    if (handlePayOpenUrl(url, delegate)) return true;
    if (WapAuthHandler::shareWapAuthHandlerInstance()->handleWapOAuthOpenUrl(url)) return true;
    if (handleAddCardOpenUrl(url, delegate)) return true;

    const auto state = lmApiState();
    // Tested before the pasteboard is read, because reading consumes the message and a URL meant
    // for something else must not use it up.
    if (!LumechatApiUtil::isAppOpenUrl(url, state->appID)) return false;
    const auto message = AppCommunicate::appCommunicateDataForAppID(state->appID);
    if (!message) return false;
    // Replaces the saved account even when the message has none, so an account from an earlier
    // conversation can't slip into the next reply.
    state->conversationAccount = message->conversationAccount;

    switch (message->command()) {
        case AppCommunicateData::kCommandMediaMessage: {
            // DataToReq gives nothing for a media message without an app-extend object. The answer
            // is then false, although the message has already been taken off the pasteboard.
            auto req = std::dynamic_pointer_cast<ShowMessageFromLMReq>(message->DataToReq());
            if (!req) return false;
            delegate->onReq(req);
            return true;
        }
        case AppCommunicateData::kCommandGetMessageReq: {
            auto req = std::dynamic_pointer_cast<GetMessageFromLMReq>(message->DataToReq());
            if (!req) return false;
            delegate->onReq(req);
            return true;
        }
        case AppCommunicateData::kCommandLaunchReq: {
            auto req = std::dynamic_pointer_cast<LaunchFromLMReq>(message->DataToReq());
            if (!req) return false;
            delegate->onReq(req);
            return true;
        }
        // Both commands give the same record; 2010 also fills in its locale.
        case AppCommunicateData::kCommandSendMessageRespWithLocale:
        case AppCommunicateData::kCommandSendMessageResp: {
            auto resp = std::dynamic_pointer_cast<SendMessageToLMResp>(message->DataToResp());
            if (!resp) return false;
            delegate->onResp(resp);
            return true;
        }
        case AppCommunicateData::kCommandAuthResp: {
            auto resp = std::dynamic_pointer_cast<SendAuthResp>(message->DataToResp());
            if (!resp) return false;
            delegate->onResp(resp);
            return true;
        }
        // Commands such as 1020, 1030 and 1070 end here: the URL counts as handled, but the
        // delegate is not called.
        default:
            return true;  // consumed, nothing to hand over
    }
}

bool LMApi::handleAuthOpenUrl(const NSURL& url, const std::shared_ptr<LMApiDelegate>& delegate) {
    const auto state = lmApiState();
    if (state->appID.empty() || !beginsWith(url, state->appID + "://oauth", false)) return false;
    const auto params = parseURLParams(url.query().value_or(""));
    auto resp = std::make_shared<SendAuthResp>();
    const auto code = paramOf(params, "code");
    // The code alone decides the result: none gives LMErrCodeNoCode, "authdeny" gives
    // LMErrCodeAuthDeny, and other values are passed on as the login code. The "reason" text is
    // only copied.
    if (!code) {
        resp->errCode = LMErrCodeNoCode;
    } else if (*code == "authdeny") {
        resp->errCode = LMErrCodeAuthDeny;
    } else {
        resp->errCode = LMErrCodeSuccess;
        resp->code = code;
    }
    resp->errStr = paramOf(params, "reason");
    resp->state = paramOf(params, "state");
    resp->lang = paramOf(params, "lang");
    resp->country = paramOf(params, "country");
    // Ended before the delegate is called, so that a web login started from within onResp is not
    // ended by this line.
    WapAuthHandler::shareWapAuthHandlerInstance()->endWapAuth();
    if (delegate) delegate->onResp(resp);
    return true;
}

bool LMApi::handlePayOpenUrl(const NSURL& url, const std::shared_ptr<LMApiDelegate>& delegate) {
    const auto state = lmApiState();
    if (state->appID.empty() || !beginsWith(url, state->appID + "://pay/", true)) return false;
    const auto params = parseURLParams(url.query().value_or(""));
    auto resp = std::make_shared<PayResp>();
    resp->returnKey = paramOf(params, "returnKey");
    resp->errCode = intParam(params, "ret");
    resp->errStr = paramOf(params, "notifyStr");
    if (delegate) delegate->onResp(resp);
    return true;
}

bool LMApi::handleAddCardOpenUrl(const NSURL& url, const std::shared_ptr<LMApiDelegate>& delegate) {
    const auto state = lmApiState();
    if (state->appID.empty() || !beginsWith(url, state->appID + "://cardPackage/", true))
        return false;
    const auto params = parseURLParams(url.query().value_or(""));
    auto resp = std::make_shared<AddCardToLMCardPackageResp>();
    resp->errCode = intParam(params, "errCode");
    const auto info = paramOf(params, "addCardInfo");
    // The list is a JSON array escaped into one argument. If it is missing, can't be unescaped or
    // is not an array, cardAry stays empty and the delegate still gets the response with its
    // errCode.
    if (info && !info->empty()) {
        const auto text = lmApi_stringByUnescapingFromURLArgument(*info);
        const auto json = text ? NSJSONSerialization::JSONObjectWithData(*text) : std::nullopt;
        if (json && json->isArray()) {
            for (const Value& entry : json->asArray())
                if (auto item = cardItemOf(entry)) resp->cardAry.push_back(std::move(item));
        }
    }
    if (delegate) delegate->onResp(resp);
    return true;
}

// Splits at "&" and keeps values as they stand, leaving unescaping to the caller.
// "a=1&b&c=2=3&a=4" gives a "4" and c "2": a piece without an equals sign is skipped, and a
// repeated key keeps its last value.
std::map<std::string, std::string> LMApi::parseURLParams(std::string_view query) {
    std::map<std::string, std::string> params;
    size_t start = 0;
    // With start equal to the size the piece is empty and gets skipped, which covers an empty
    // query and a trailing "&". The next step moves start past the size and ends the loop.
    while (start <= query.size()) {
        size_t end = query.find('&', start);
        if (end == std::string_view::npos) end = query.size();
        const std::string_view piece = query.substr(start, end - start);
        const size_t equals = piece.find('=');
        if (equals != std::string_view::npos) {
            std::string_view value = piece.substr(equals + 1);
            // Cuts the value at a second equals sign; without one, find answers npos and the whole
            // value stays.
            value = value.substr(0, value.find('='));
            params[std::string(piece.substr(0, equals))] = std::string(value);
        }
        start = end + 1;
    }
    return params;
}
