/*
 * Plays the answering side of a request and response exchange carried by URLs and pasteboard
 * items. A URL opened into the app names a request id; readRequest gathers the items that belong
 * to it, and the reply comes from an installed answer callback or from loginAnswer, or else from
 * the user on a share screen. Replies leave through respond, which writes the items first and then
 * opens the requesting app's own scheme. The hook reaches the object's settings through the
 * pointers it captures, so changes made after the launch count for the next request.
 */
#include "shell/peers/VozoPeerApp.h"

#include "platform/device/DeviceFacts.h"
#include "platform/device/UIPasteboard.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NSKeyedArchiver.h"
#include "platform/foundation/NSKeyedUnarchiver.h"
#include "platform/foundation/NSLog.h"
#include "platform/foundation/NSRunLoop.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/NSUUID.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIImage.h"
#include "platform/security/CCDigest.h"
#include "shell/peers/detail/PeerServiceCall.h"
#include "shell/peers/detail/PeerShareScreen.h"

namespace {

// A value that is not Data gives nullopt, so a request with an item of the wrong type merely lacks
// that part.
std::optional<Value> vozoPeerDecodedArchive(const Value& value) {
    if (!value.isData()) return std::nullopt;
    return NSKeyedUnarchiver::unarchiveObjectWithData(value.asData());
}

// One pasteboard item is a dictionary with a single key. If archiving fails the item stays in the
// list with empty data, so the number and order of items hold.
Value vozoPeerArchived(const char* key, const Value& value) {
    const auto archive = NSKeyedArchiver::archivedDataWithRootObject(value);
    if (!archive) NSLog("Vozo app: cannot archive an item \"%s\"", key);
    return Value::dictionary({{key, archive.value_or(Data())}});
}

// The value of a query parameter, as written.
std::string vozoPeerQueryValue(const NSURL& url, std::string_view name) {
    // Nothing is percent-decoded. An absent parameter and an empty value both come back as an
    // empty string.
    for (const std::string& pair :
         NSString::componentsSeparatedByString(url.query().value_or(""), "&")) {
        const size_t eq = pair.find('=');
        // The comparison covers the whole name: for "id", the pair "id=7" matches while "idx=7"
        // and "uuid=7" do not.
        if (eq != std::string::npos && pair.compare(0, eq, name) == 0) return pair.substr(eq + 1);
    }
    return {};
}

// An app key names the scheme of the answer ("vz" + key): digits and letters only.
bool isPlainAppKey(std::string_view key) {
    // A leading digit is allowed, since "vz" goes in front: the key "123" gives the scheme
    // "vz123".
    if (key.empty() || key.size() > 64) return false;
    for (char c : key)
        if (!std::isalnum(static_cast<unsigned char>(c))) return false;
    return true;
}

}  // namespace

// The first scheme is registered whatever the options say, the other two on demand. A failed
// install leaves running_ null.
VozoPeerApp::VozoPeerApp(Options options) {
    std::vector<std::string> schemes{"rezazorer"};
    if (options.takesRequests) schemes.push_back("vozovava");
    if (options.takesPayments) schemes.push_back("vozovava2.5");
    NSError error;
    if (!SpringBoard::installApplication({kBundleIdentifier, "Vozo", std::move(schemes)}, &error)) {
        NSLog("Vozo app not installed: %s", error.localizedDescription().c_str());
        return;
    }

    SpringBoard::ApplicationHooks hooks;
    hooks.openURL = [requests = requests_, answer = answer_, login = login_, shares = shares_](
                        const NSURL& url, const std::string& source) {
        // URLs with another host are dropped without being recorded.
        if (url.host() != "request") return;
        Request request = readRequest(url.absoluteString());
        // Recorded before it is answered, so waitForRequests() also counts requests that get no
        // reply.
        requests->push_back(request);
        // An installed callback replaces the login handling altogether. When it returns nothing
        // the request stays unanswered, and the test further down keeps the share screen away too.
        std::optional<Value> dictionary =
            *answer ? (*answer)(request) : loginAnswer(*login, request);
        if (dictionary) {
            respond(request, std::move(*dictionary));
            return;
        }
        if (!*answer && shares->onScreen) showShare(*shares, request, source);
    };
    running_ = SpringBoard::launchApplication(kBundleIdentifier, std::move(hooks));
}

// Closes a share still on screen, then stops the app before uninstalling it.
VozoPeerApp::~VozoPeerApp() {
    if (shares_->screen) shares_->screen->dismiss();
    if (!running_) return;
    running_.reset();
    SpringBoard::uninstallApplication(kBundleIdentifier);
}

// The path of the address is dropped. With no origin serviceURL becomes empty, and loginAnswer
// then leaves requests alone. Approving also ends an earlier declineLogins().
void VozoPeerApp::approveLoginsAs(std::string_view serverAddress, std::string_view account) {
    const std::string origin = PeerServiceCall::origin(serverAddress);
    login_->serviceURL = origin.empty() ? std::string() : origin + "/vozo";
    login_->account = std::string(account);
    login_->decline = false;
}

// Requests are then answered as cancelled without a call to the service.
void VozoPeerApp::declineLogins() { login_->decline = true; }

// Builds the reply and leaves the sending to respond(). nullopt means that this is no login or
// that there is nobody to sign in as, and lets the hook go on to the share screen.
std::optional<Value> VozoPeerApp::loginAnswer(const Login& login, const Request& request) {
    // The class name in the decoded transferObject tells the kinds of request apart, not the URL.
    if (!request.transferObject ||
        (*request.transferObject)["__class"].stringValue() != "VZAuthorizeRequest")
        return std::nullopt;
    if (!login.decline && login.serviceURL.empty()) return std::nullopt;  // nobody to sign in as
    // Serves two cases: a user who declines and a service that gives no token look the same to the
    // requesting app.
    Value cancelled =
        Value::dictionary({{"__class", "VZAuthorizeResponse"}, {"statusCode", kStatusCancelled}});
    if (login.decline) return cancelled;
    const std::string appKey = request.app ? (*request.app)["appKey"].stringValue() : "";
    std::optional<Value> reply = PeerServiceCall::post(
        login.serviceURL + "/app/authorize", {{"appkey", appKey}, {"account", login.account}});
    // No reply also gives an empty token, so past the test below reply is known to hold a value
    // and can be dereferenced.
    const std::string token = reply ? (*reply)["access_token"].stringValue() : "";
    if (token.empty()) {
        NSLog("Vozo app: the service gave no token (%s)",
              reply ? (*reply)["error"].stringValue().c_str() : "no answer");
        return cancelled;
    }
    // The service states a lifetime and the app expects a date, so expires_in is added to the
    // current time: 3600 gives a date one hour ahead.
    return Value::dictionary(
        {{"__class", "VZAuthorizeResponse"},
         {"statusCode", 0},
         {"userID", (*reply)["uid"].stringValue()},
         {"accessToken", token},
         {"expirationDate",
          Value::date(Clock::wallTime() + double((*reply)["expires_in"].integerValue()))},
         {"refreshToken", (*reply)["refresh_token"].stringValue()}});
}

// A screen that has closed may still be stored, so isShowing() decides.
std::shared_ptr<PeerShareScreen> VozoPeerApp::shareScreen() const {
    const auto& screen = shares_->screen;
    return screen && screen->isShowing() ? screen : nullptr;
}

// Another kind of request returns false before the current screen is touched.
bool VozoPeerApp::showShare(Shares& shares, const Request& request,
                            const std::string& sourceApplication) {
    if (!request.transferObject ||
        (*request.transferObject)["__class"].stringValue() != "VZSendMessageToVozoRequest")
        return false;
    const Value& message = (*request.transferObject)["message"];
    PeerShareScreen::Content content;
    content.appName = "Vozo";
    content.tint = UIColor::colorWithRed(0.91, 0.37, 0.2, 1);
    content.action = "分享到Vozo";
    const auto app = SpringBoard::applicationWithBundleIdentifier(sourceApplication);
    content.sender = app && !app->displayName.empty() ? app->displayName : sourceApplication;
    const Value& image = message["imageObject"]["imageData"];
    const Value& media = message["mediaObject"];
    const Value& thumbnail = media["thumbnailData"];
    // The full image wins over the media object's thumbnail. Empty data counts as no picture, and
    // with neither the texts stand alone.
    if (image.isData() && !image.asData().empty())
        content.picture = UIImage::imageWithData(image.asData());
    else if (thumbnail.isData() && !thumbnail.asData().empty())
        content.picture = UIImage::imageWithData(thumbnail.asData());
    content.texts = {message["text"].stringValue(), media["title"].stringValue(),
                     media["description"].stringValue(), media["webpageUrl"].stringValue()};
    if (shares.screen) shares.screen->dismiss();
    // The callback keeps its own copy of the request, because the user may choose long after the
    // hook has returned and respond() needs the app key and id. A non-empty response id means
    // success.
    shares.screen = PeerShareScreen::show(std::move(content), [request](bool sent) {
        Value answer = Value::dictionary({{"__class", "VZSendMessageToVozoResponse"},
                                          {"statusCode", sent ? 0 : kStatusCancelled}});
        return !respond(request, std::move(answer)).empty();
    });
    return true;
}

// Runs the main loop so that the hook can be called while waiting. The count is that of the whole
// list, not of new arrivals: with two recorded, waiting for the next takes 3.
bool VozoPeerApp::waitForRequests(size_t count) {
    return NSRunLoop::mainRunLoop()->runUntil([&] { return requests_->size() >= count; }, 5);
}

// Fills in what it finds and leaves the rest unset. Text that is no URL still gives a request
// holding that text, so callers must test each optional part.
VozoPeerApp::Request VozoPeerApp::readRequest(const std::string& text) {
    Request request;
    request.url = text;
    const std::optional<NSURL> url = NSURL::URLWithString(text);
    if (!url) return request;
    request.id = vozoPeerQueryValue(*url, "id");
    request.sdkVersionInURL = vozoPeerQueryValue(*url, "sdkversion");
    for (const Value& item : itemsOnPasteboard("request", request.id)) {
        if (!item.isDictionary()) continue;
        for (const auto& [key, value] : item.asDictionary()) {
            // Unknown and repeated keys are listed too. When a key occurs in several items, the
            // later value replaces the earlier one.
            request.itemKeys.push_back(key);
            if (key == "transferObject") request.transferObject = vozoPeerDecodedArchive(value);
            if (key == "userInfo") request.userInfo = vozoPeerDecodedArchive(value);
            if (key == "app") request.app = vozoPeerDecodedArchive(value);
            // The version is plain text bytes and not an archive, matching what itemsFor() writes.
            if (key == "sdkVersion" && value.isData())
                request.sdkVersion = value.asData().toString();
        }
    }
    return request;
}

// The items are written before the URL opens, because the URL carries only the response id and the
// version. Returns that id, or an empty string at the first step that fails.
std::string VozoPeerApp::respond(const Request& request, Value transferDictionary) {
    const std::string appKey = request.app ? (*request.app)["appKey"].stringValue() : "";
    if (!isPlainAppKey(appKey)) {
        NSLog("Vozo app: a request without a usable app key goes unanswered");
        return {};
    }
    const std::string responseID = NSUUID().UUIDString();
    transferDictionary.set("responseID", responseID);
    transferDictionary.set("requestID", request.id);
    // A status set by the caller is kept; 0 is the default. The response has an id of its own, and
    // requestID ties it to the request.
    if (!transferDictionary.find("statusCode")) transferDictionary.set("statusCode", 0);
    if (!writeItems("response", responseID, itemsFor(transferDictionary))) return {};

    const std::string url =
        "vz" + appKey + "://response?id=" + responseID + "&sdkversion=" + kSDKVersion;
    const std::optional<NSURL> parsed = NSURL::URLWithString(url);
    if (!parsed || !SpringBoard::openURL(*parsed, kBundleIdentifier)) return {};
    return responseID;
}

// Writer and reader both build the name here and so meet on the same board. Hashing gives a fixed
// length: "vozovava_request_" is followed by 32 uppercase hex digits, however long the id is.
std::string VozoPeerApp::pasteboardName(std::string_view transferType, std::string_view id) {
    return "vozovava_" + std::string(transferType) + "_" +
           NSString::uppercaseString(CCDigest::md5(id).hexString());
}

// transferObject comes first and sdkVersion last; the optional parts appear between them only when
// given.
std::vector<Value> VozoPeerApp::itemsFor(const Value& transferDictionary,
                                         const std::optional<Value>& userInfo,
                                         const std::optional<Value>& app) {
    std::vector<Value> items{vozoPeerArchived("transferObject", transferDictionary)};
    if (userInfo) items.push_back(vozoPeerArchived("userInfo", *userInfo));
    if (app) items.push_back(vozoPeerArchived("app", *app));
    items.push_back(Value::dictionary({{"sdkVersion", Data::fromString(kSDKVersion)}}));
    return items;
}

// Only the leading number counts: "6.1" uses named boards, "7.0" the general one.
bool VozoPeerApp::usesGeneralPasteboard() {
    return NSString::intValue(DeviceFacts::current().systemVersion) >= 7;
}

bool VozoPeerApp::writeItems(std::string_view transferType, std::string_view id,
                             const std::vector<Value>& items) {
    std::shared_ptr<UIPasteboard> board = UIPasteboard::generalPasteboard();
    if (!usesGeneralPasteboard()) {
        board = UIPasteboard::pasteboardWithName(pasteboardName(transferType, id), true);
        // The board is made persistent before anything is put on it; if that fails, no items are
        // written.
        if (!board || !board->setPersistent(true)) return false;
    }
    return board->setItems(items);
}

// From system 7 on the type and id play no part, and whatever lies on the general pasteboard is
// returned. Before 7 a missing board gives an empty list and is not created by the lookup.
std::vector<Value> VozoPeerApp::itemsOnPasteboard(std::string_view transferType,
                                                  std::string_view id) {
    const auto board = usesGeneralPasteboard() ? UIPasteboard::generalPasteboard()
                                               : UIPasteboard::pasteboardWithName(
                                                     pasteboardName(transferType, id), false);
    return board ? board->items() : std::vector<Value>();
}

Value VozoPeerApp::appDescription() {
    return Value::dictionary({{"name", "Vozo"}, {"bundleID", kBundleIdentifier}});
}
