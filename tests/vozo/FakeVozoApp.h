#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/device/SpringBoard.h"
#include "platform/foundation/Value.h"

// A stand-in for the Vozo app on the simulated phone, for tests of the Vozo library.
//
// Installed through SpringBoard as kBundleIdentifier with the schemes "rezazorer" and
// "vozovava" (and "vozovava2.5" when it takes payments), and run in this process. Its
// URL hook takes "vozovava://request?id=…&sdkversion=…": it reads the request's items
// from the pasteboard named for the id (the general pasteboard from system 7 on) and
// keeps what it read. When an answer is set it then answers at once: a response with an
// id of its own and the request's id in "requestID", written the same way under the
// response's id and announced by opening "vz" + app key + "://response?id=…&sdkversion=
// 003133000" (the app key from the request's "app" item).
//
// It speaks the exchange from the wire format itself (pasteboard names, keyed archives
// of plain dictionaries), not through the library's classes, so a library that drifts
// from the format fails against it. The system version is the simulated device's.
//
// Lifetime: installed and running while the object lives. Main thread.
class FakeVozoApp {
public:
    static constexpr const char* kBundleIdentifier = "com.vedi.vozo";
    static constexpr const char* kSDKVersion = "003133000";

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

    FakeVozoApp() : FakeVozoApp(Options{}) {}
    explicit FakeVozoApp(Options options);
    ~FakeVozoApp();
    FakeVozoApp(const FakeVozoApp&) = delete;
    FakeVozoApp& operator=(const FakeVozoApp&) = delete;

    const std::vector<Request>& requests() const { return *requests_; }
    // Runs the main run loop until that many requests have arrived (a few real seconds at
    // most); answers whether they did.
    bool waitForRequests(size_t count);
    void setAnswer(Answer answer) { *answer_ = std::move(answer); }

    // Answers the request now (see above); returns the response's id.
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
    // pasteboard before system 7, the general pasteboard from 7 on).
    static void writeItems(std::string_view transferType, std::string_view id,
                           const std::vector<Value>& items);
    // The items on the pasteboard for the id (none when it does not exist).
    static std::vector<Value> itemsOnPasteboard(std::string_view transferType, std::string_view id);
    // The Vozo app's own description, as it sends it in "app" items.
    static Value appDescription();

private:
    static Request readRequest(const std::string& url);
    static bool usesGeneralPasteboard();

    std::shared_ptr<std::vector<Request>> requests_ = std::make_shared<std::vector<Request>>();
    std::shared_ptr<Answer> answer_ = std::make_shared<Answer>();
    std::shared_ptr<SpringBoard::RunningApplication> running_;
};
