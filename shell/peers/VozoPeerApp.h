#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/device/SpringBoard.h"
#include "platform/foundation/Value.h"

class PeerShareScreen;

// The Vozo app on the simulated phone, run in this process: by the shell beside the app
// (vesk --peer-apps), and by tests of the Vozo library and of the app's logins.
//
// Installed through SpringBoard as kBundleIdentifier with the schemes "rezazorer" and
// "vozovava" (and "vozovava2.5" when it takes payments). Its URL hook takes
// "vozovava://request?id=…&sdkversion=…": it reads the request's items from the
// pasteboard named for the id (the general pasteboard from system 7 on) and keeps what
// it read. Then it answers: with the answer set by setAnswer() when there is one, else a
// login request ("VZAuthorizeRequest") as approveLoginsAs() or declineLogins() say. An
// answer is a response with an id of its own and the request's id in "requestID",
// written the same way under the response's id and announced by opening
// "vz" + app key + "://response?id=…&sdkversion=003133000" (the app key from the
// request's "app" item).
//
// Shares: once showSharesOnScreen() is on, a share request ("VZSendMessageToVozoRequest")
// that no set answer took takes over the phone's screen as the Vozo app comes to the front:
// it shows the message it received (its picture, its text, a media object's title,
// description and address) under "分享到Vozo", with 发送 and 取消 (PeerShareScreen). Either
// answers with a "VZSendMessageToVozoResponse": "statusCode" 0 (sent) or -1 (the user
// cancelled). A later share replaces one still showing, unanswered.
//
// An approved login asks the Vozo service (the login service under "<server>/vozo") for
// a token for the account and the requesting app key, and answers "statusCode" 0 with
// "userID", "accessToken", "expirationDate" and "refreshToken"; a declined one, or one the
// service refuses, answers "statusCode" -1 (the user cancelled) with none of them.
//
// It speaks the exchange from the wire format itself (pasteboard names, keyed archives
// of plain dictionaries), not through the library's classes, so a library that drifts
// from the format fails against it. The system version is the simulated device's.
//
// Lifetime: installed and running while the object lives. Main thread.
class VozoPeerApp {
public:
    static constexpr const char* kBundleIdentifier = "com.vedi.vozo";
    static constexpr const char* kSDKVersion = "003133000";
    static constexpr int kStatusCancelled = -1;

    struct Options {
        bool takesRequests = true;   // declares "vozovava"
        bool takesPayments = false;  // declares "vozovava2.5"
    };

    // One request URL as it arrived, with what the pasteboard held for it.
    struct Request {
        std::string url;
        std::string id;                       // the URL's "id"
        std::string sdkVersionInURL;          // the URL's "sdkversion"
        std::vector<std::string> itemKeys;    // the key of each item, in order
        std::optional<Value> transferObject;  // each decoded from its keyed archive
        std::optional<Value> userInfo;
        std::optional<Value> app;
        std::optional<std::string> sdkVersion;  // the "sdkVersion" item's text
    };

    // The response's transfer dictionary ("__class", "statusCode" and the kind's keys;
    // the ids are filled in), or none for no answer.
    using Answer = std::function<std::optional<Value>(const Request& request)>;

    VozoPeerApp() : VozoPeerApp(Options{}) {}
    explicit VozoPeerApp(Options options);
    ~VozoPeerApp();
    VozoPeerApp(const VozoPeerApp&) = delete;
    VozoPeerApp& operator=(const VozoPeerApp&) = delete;

    // Whether the app got installed and runs (false when another app holds its schemes).
    bool isRunning() const { return running_ != nullptr; }

    // Approves login requests as the account (a name the service knows, "lin") at the
    // service of the server ("http://127.0.0.1:8080", or any address on it).
    void approveLoginsAs(std::string_view serverAddress, std::string_view account);
    // Answers login requests as a user who closes the login.
    void declineLogins();

    // Shows share requests on the phone's screen and answers them as the user chooses (see
    // above); off, they go unanswered.
    void showSharesOnScreen(bool show = true) { shares_->onScreen = show; }
    // The share showing now, or nullptr.
    std::shared_ptr<PeerShareScreen> shareScreen() const;

    const std::vector<Request>& requests() const { return *requests_; }
    // Runs the main run loop until that many requests have arrived (a few real seconds at
    // most); answers whether they did.
    bool waitForRequests(size_t count);
    void setAnswer(Answer answer) { *answer_ = std::move(answer); }

    // Answers the request now (see above); returns the response's id, empty when the
    // response could not be written or announced.
    static std::string respond(const Request& request, Value transferDictionary);

    // The wire format, for tests that play the Vozo app's part by hand.
    // "vozovava_<type>_<MD5 of the id, upper-case hex>".
    static std::string pasteboardName(std::string_view transferType, std::string_view id);
    // The items of an object: the transfer dictionary, then userInfo and the app's
    // description when given, each as a keyed archive, then the version as UTF-8 bytes.
    static std::vector<Value> itemsFor(const Value& transferDictionary,
                                       const std::optional<Value>& userInfo = std::nullopt,
                                       const std::optional<Value>& app = appDescription());
    // Writes items on the pasteboard for the id as the Vozo app does (a persistent named
    // pasteboard before system 7, the general pasteboard from 7 on); false when it fails.
    static bool writeItems(std::string_view transferType, std::string_view id,
                           const std::vector<Value>& items);
    // The items on the pasteboard for the id (none when it does not exist).
    static std::vector<Value> itemsOnPasteboard(std::string_view transferType, std::string_view id);
    // The Vozo app's own description, as it sends it in "app" items.
    static Value appDescription();

private:
    struct Login {
        std::string serviceURL;  // "<origin>/vozo"; empty: login requests go unanswered
        std::string account;
        bool decline = false;
    };
    static Request readRequest(const std::string& url);
    static bool usesGeneralPasteboard();
    // The answer to a login request, or none for another kind of request.
    static std::optional<Value> loginAnswer(const Login& login, const Request& request);
    struct Shares {
        bool onScreen = false;
        std::shared_ptr<PeerShareScreen> screen;
    };
    // Shows a share request; false when the request is none.
    static bool showShare(Shares& shares, const Request& request,
                          const std::string& sourceApplication);

    std::shared_ptr<std::vector<Request>> requests_ = std::make_shared<std::vector<Request>>();
    std::shared_ptr<Answer> answer_ = std::make_shared<Answer>();
    std::shared_ptr<Login> login_ = std::make_shared<Login>();
    std::shared_ptr<Shares> shares_ = std::make_shared<Shares>();
    std::shared_ptr<SpringBoard::RunningApplication> running_;
};
