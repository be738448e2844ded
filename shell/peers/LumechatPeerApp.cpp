/*
 * Plays the receiving side of an exchange made of URLs and pasteboard messages. A URL that reaches
 * the openURL hook is noted, then goes to the installed answer callback if there is one, else to
 * answerLogin and last to showShare. A login is answered by a URL alone, a share by a message on
 * the pasteboards followed by a URL. The static functions know two pasteboard layouts and ask
 * fromSystem7() at each call which one applies, so what is written is found again as long as the
 * device's system version stays the same.
 */
#include "shell/peers/LumechatPeerApp.h"

#include "platform/device/DeviceFacts.h"
#include "platform/device/UIPasteboard.h"
#include "platform/foundation/NSCharacterSet.h"
#include "platform/foundation/NSLog.h"
#include "platform/foundation/NSPropertyListSerialization.h"
#include "platform/foundation/NSString.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIImage.h"
#include "shell/peers/detail/PeerServiceCall.h"
#include "shell/peers/detail/PeerShareScreen.h"

namespace {

// An empty name means the general pasteboard. Writers pass create and get a persistent named
// board; readers do not, so that looking for a message leaves no new board behind.
std::shared_ptr<UIPasteboard> lumechatPeerBoard(std::string_view name, bool create) {
    if (name.empty()) return UIPasteboard::generalPasteboard();
    auto board = UIPasteboard::pasteboardWithName(name, create);
    if (board && create) board->setPersistent(true);
    return board;
}

// Messages and the published version are all encoded here. When encoding fails the callers stop
// before they touch a pasteboard.
std::optional<Data> lumechatPeerBinary(const Value& plist) {
    return NSPropertyListSerialization::dataWithPropertyList(
        plist, NSPropertyListSerialization::NSPropertyListBinaryFormat_v1_0);
}

// The decoded value of a query parameter, or nullopt when absent.
std::optional<std::string> lumechatPeerQueryValue(const NSURL& url, std::string_view name) {
    for (const std::string& pair :
         NSString::componentsSeparatedByString(url.query().value_or(""), "&")) {
        // Without an "=" the whole pair is the name, so a bare "state" counts as present with an
        // empty value. The split is at the first "=": "state=a=b" gives "a=b".
        const size_t equals = pair.find('=');
        if (pair.substr(0, equals) != name) continue;
        const std::string raw = equals == std::string::npos ? "" : pair.substr(equals + 1);
        // Text with broken percent escapes cannot be decoded and is returned as it came. The first
        // parameter of the name wins.
        return NSString::stringByRemovingPercentEncoding(raw).value_or(raw);
    }
    return std::nullopt;
}

// An app id can stand as a URL scheme only when it is letters and digits, starting
// with a letter.
bool isPlainAppID(std::string_view appID) {
    // The cast matters: bytes above 0x7F may be negative as char, and passing those to isalpha is
    // undefined. An id of 64 characters passes, one of 65 does not.
    if (appID.empty() || appID.size() > 64 || !std::isalpha(static_cast<unsigned char>(appID[0])))
        return false;
    for (char c : appID)
        if (!std::isalnum(static_cast<unsigned char>(c))) return false;
    return true;
}

// The app id of a request URL "lumechat://app/<app id>/<verb>/...", or empty when the URL
// is not one for that verb.
std::string lumechatPeerRequestAppID(const NSURL& url, std::string_view verb) {
    if (url.host() != "app") return {};
    std::vector<std::string> parts;
    for (const std::string& part :
         NSString::componentsSeparatedByString(url.percentEncodedPath(), "/"))
        if (!part.empty()) parts.push_back(part);
    // The id becomes the scheme of the answer URL, so a form that cannot be a scheme is refused
    // here, before a service or pasteboard is asked.
    if (parts.size() != 2 || parts[1] != verb || !isPlainAppID(parts[0])) return {};
    return parts[0];
}

// The name the phone shows for an installed app, else its bundle identifier.
std::string lumechatPeerAppName(const std::string& bundleIdentifier) {
    const auto app = SpringBoard::applicationWithBundleIdentifier(bundleIdentifier);
    return app && !app->displayName.empty() ? app->displayName : bundleIdentifier;
}

// Keeps "&", "=" and "#" in a value from splitting the answer URL: "a&b" becomes "a%26b".
std::string lumechatPeerEscaped(std::string_view text) {
    static const NSCharacterSet kUnreserved = NSCharacterSet::characterSetWithCharactersInString(
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-._~");
    return NSString::stringByAddingPercentEncodingWithAllowedCharacters(text, kUnreserved);
}

}  // namespace

// When the install fails running_ stays null, which isRunning() reports and the destructor reads
// as nothing to remove.
LumechatPeerApp::LumechatPeerApp() {
    NSError error;
    if (!SpringBoard::installApplication({kBundleIdentifier, "Lumechat", {"lumechat"}}, &error)) {
        NSLog("Lumechat app not installed: %s", error.localizedDescription().c_str());
        return;
    }
    SpringBoard::ApplicationHooks hooks;
    // The hook holds the state weakly, so a URL delivered after the object is gone is dropped.
    std::weak_ptr<State> weak = state_;
    hooks.openURL = [weak](const NSURL& url, const std::string& source) {
        auto state = weak.lock();
        if (!state) return;
        state->opened.push_back(url.absoluteString());
        // Works on a copy, so a callback that calls setAnswer() does not destroy the function that
        // is running.
        if (auto answer = state->answer) {
            answer(url);
            return;
        }
        if (answerLogin(*state, url)) return;
        if (state->sharesOnScreen) showShare(state, url, source);
    };
    running_ = SpringBoard::launchApplication(kBundleIdentifier, hooks);
}

// The app is stopped before it is uninstalled. After a failed install the early return keeps this
// object from removing a registration it did not make.
LumechatPeerApp::~LumechatPeerApp() {
    if (state_->shareScreen) state_->shareScreen->dismiss();
    if (!running_) return;
    running_.reset();
    SpringBoard::uninstallApplication(kBundleIdentifier);
}

// Only the origin of the address is kept. Without one serviceURL is emptied and login requests go
// unanswered. A call also takes back an earlier declineLogins().
void LumechatPeerApp::approveLoginsAs(std::string_view serverAddress, std::string_view account) {
    const std::string origin = PeerServiceCall::origin(serverAddress);
    state_->serviceURL = origin.empty() ? std::string() : origin + "/lumechat";
    state_->account = std::string(account);
    state_->decline = false;
}

// Outranks an approval already given, and needs no server: answerLogin tests this flag before it
// calls the service.
void LumechatPeerApp::declineLogins() { state_->decline = true; }

// True means the request was consumed, also when the service gave no code or the answer URL did
// not open; the hook then does not try it as a share.
bool LumechatPeerApp::answerLogin(const State& state, const NSURL& url) {
    // "lumechat://app/<app id>/auth/?scope=…&state=…"
    const std::string appID = lumechatPeerRequestAppID(url, "auth");
    if (appID.empty()) return false;
    if (!state.decline && state.serviceURL.empty()) return false;  // nobody to sign in as

    std::string answer = appID + "://oauth?";
    if (state.decline) {
        answer += "code=authdeny";
    } else {
        std::optional<Value> reply = PeerServiceCall::post(
            state.serviceURL + "/app/authorize", {{"appid", appID}, {"account", state.account}});
        const Value* code = reply ? reply->find("code") : nullptr;
        // No reply, no code, a code that is no string and an empty one all end the same way, with
        // "reason=no%20code" in the answer.
        if (code && code->isString() && !code->asString().empty()) {
            answer += "code=" + lumechatPeerEscaped(code->asString());
        } else {
            NSLog("Lumechat app: the service gave no code (%s)",
                  reply ? (*reply)["errmsg"].stringValue().c_str() : "no answer");
            answer += "reason=" + lumechatPeerEscaped("no code");
        }
    }
    // The state is decoded and escaped anew, so "a%2Fb" goes back as "a%2Fb". A request without a
    // state gets an answer without one.
    if (std::optional<std::string> given = lumechatPeerQueryValue(url, "state"))
        answer += "&state=" + lumechatPeerEscaped(*given);
    openURL(answer);
    return true;
}

std::shared_ptr<PeerShareScreen> LumechatPeerApp::shareScreen() const {
    const auto& screen = state_->shareScreen;
    return screen && screen->isShowing() ? screen : nullptr;
}

// The URL, the message and its command are checked before the screen changes, so a request that
// fails a check leaves an earlier share showing.
bool LumechatPeerApp::showShare(const std::shared_ptr<State>& state, const NSURL& url,
                                const std::string& sourceApplication) {
    // "lumechat://app/<app id>/sendreq/?"
    const std::string appID = lumechatPeerRequestAppID(url, "sendreq");
    if (appID.empty()) return false;
    const std::optional<Message> message = peekMessage(appID);
    if (!message || !message->dictionary.isDictionary()) return false;
    const Value& d = message->dictionary;
    const std::string command = d["command"].stringValue();
    if (command != "1010" && command != "1020") return false;

    PeerShareScreen::Content content;
    content.appName = "Lumechat";
    content.tint = UIColor::colorWithRed(0.15, 0.62, 0.33, 1);
    content.action = d["scene"].stringValue() == "1" ? "分享到动态" : "发送给朋友";
    content.sender = lumechatPeerAppName(sourceApplication);
    if (command == "1020") {
        content.texts = {d["title"].stringValue()};
    } else {
        // A picture's bytes; a link's thumbnail stands for it.
        const Value& inside = d["fileData"];
        // Looking inside the message first and in the file slot second serves both pasteboard
        // layouts without a version test.
        std::optional<Data> bytes =
            inside.isData() ? std::optional(inside.asData()) : message->fileBytes;
        // Bytes are shown in full only for objectType "2". A link, or a picture whose file slot is
        // empty, falls back to the thumbnail, and without one to no picture.
        if (d["objectType"].stringValue() != "2" || !bytes || bytes->empty())
            bytes = d["thumbData"].isData() ? std::optional(d["thumbData"].asData()) : std::nullopt;
        if (bytes) content.picture = UIImage::imageWithData(*bytes);
        content.texts = {d["title"].stringValue(), d["description"].stringValue(),
                         d["mediaUrl"].stringValue()};
    }
    if (state->shareScreen) state->shareScreen->dismiss();
    // The callback captures the app id alone, as answerShare is static and needs nothing from the
    // state.
    state->shareScreen = PeerShareScreen::show(
        std::move(content), [appID](bool sent) { return answerShare(appID, sent); });
    return true;
}

// The message has to lie on the pasteboard before the URL opens, because the URL does not say how
// the share ended. If the write fails the URL is not opened.
bool LumechatPeerApp::answerShare(std::string_view appID, bool sent) {
    const Value answer = Value::dictionary({{"command", "2020"},
                                            {"returnFromApp", "1"},
                                            {"result", sent ? "0" : "-2"},
                                            {"sdkver", "1.5"},
                                            {"language", "zh_CN"},
                                            {"country", "CN"}});
    return leaveMessage(appID, answer) && openURL(std::string(appID) + "://platformId=lumechat");
}

bool LumechatPeerApp::openURL(std::string_view url) {
    const auto parsed = NSURL::URLWithString(url);
    return parsed && SpringBoard::openURL(*parsed, kBundleIdentifier);
}

// Compares numbers, not text: "6.1.3" reads as 6 and "10.2" as 10, which as text would sort before
// "7".
bool LumechatPeerApp::fromSystem7() {
    return NSString::intValue(DeviceFacts::current().systemVersion) >= 7;
}

std::optional<Data> LumechatPeerApp::content(std::string_view pasteboardName) {
    const auto board = lumechatPeerBoard(pasteboardName, false);
    return board ? board->dataForPasteboardType("content") : std::nullopt;
}

bool LumechatPeerApp::setContent(std::string_view pasteboardName, const Data& bytes) {
    const auto board = lumechatPeerBoard(pasteboardName, true);
    return board && board->setData(bytes, "content");
}

// Missing and empty content both give nullopt before the parser is asked.
std::optional<Value> LumechatPeerApp::decodedContent(std::string_view pasteboardName) {
    const auto bytes = content(pasteboardName);
    if (!bytes || bytes->empty()) return std::nullopt;
    return NSPropertyListSerialization::propertyListWithData(*bytes);
}

// A message addressed to another app id counts as none. Before system 7 the file slot is shared by
// all addressees, so fileBytes are those written last, whoever they were for.
std::optional<LumechatPeerApp::Message> LumechatPeerApp::peekMessage(std::string_view appID) {
    const auto all = decodedContent(fromSystem7() ? "" : "lumechat_data");
    const Value* entry = all ? all->find(appID) : nullptr;
    if (!entry) return std::nullopt;
    Message message{*entry, std::nullopt};
    if (!fromSystem7()) message.fileBytes = content("lumechat_file");
    return message;
}

bool LumechatPeerApp::leaveMessage(std::string_view appID, Value dictionary,
                                   std::optional<Data> fileBytes) {
    if (fromSystem7()) {
        if (fileBytes) dictionary.set("fileData", *fileBytes);
        std::optional<Data> bytes =
            lumechatPeerBinary(Value::dictionary({{std::string(appID), dictionary}}));
        return bytes && setContent("", *bytes);
    }
    // Reads, changes and writes back the whole dictionary, so messages waiting for other app ids
    // survive while one for the same id is replaced.
    Value all = decodedContent("lumechat_data").value_or(Value::emptyDictionary());
    all.set(std::string(appID), std::move(dictionary));
    std::optional<Data> bytes = lumechatPeerBinary(all);
    // Without bytes the slot is overwritten with empty data; otherwise the bytes of an earlier
    // message would pass for this one's.
    return bytes && setContent("lumechat_data", *bytes) &&
           setContent("lumechat_file", fileBytes.value_or(Data()));
}

// Has a named board of its own on all system versions, so publishing does not displace a waiting
// message.
bool LumechatPeerApp::publishSDKVersion(std::string_view version) {
    std::optional<Data> bytes =
        lumechatPeerBinary(Value::dictionary({{"version", std::string(version)}}));
    return bytes && setContent("lumechat_sdk_infomation", *bytes);
}
