/*
 * Plays the far end of a URL-and-pasteboard exchange inside the test process. The constructor
 * installs an application and launches it with a URL hook; readRequest takes the id from each
 * request URL and decodes the pasteboard items that belong to it. The result is recorded first,
 * and only then is the answer callback, if one is set, asked for a reply. respond runs the other
 * way: it fills in the ids, writes the items and opens the caller's scheme last, so that the items
 * are in place when the URL arrives. The hook shares the record and the callback with the object
 * through shared pointers.
 */
#include "tests/vozo/FakeVozoApp.h"

#include <gtest/gtest.h>

#include "platform/device/DeviceFacts.h"
#include "platform/device/UIPasteboard.h"
#include "platform/foundation/NSKeyedArchiver.h"
#include "platform/foundation/NSKeyedUnarchiver.h"
#include "platform/foundation/NSRunLoop.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/NSUUID.h"
#include "platform/security/CCDigest.h"

namespace {

std::optional<Value> decodedArchive(const Value& value) {
    if (!value.isData()) return std::nullopt;
    return NSKeyedUnarchiver::unarchiveObjectWithData(value.asData());
}

// A failed archive is reported as a test failure but still gives an item, with empty data under
// the key, so the caller's list keeps its shape.
Value archived(const char* key, const Value& value) {
    const auto archive = NSKeyedArchiver::archivedDataWithRootObject(value);
    EXPECT_TRUE(archive) << "the fake Vozo app cannot archive " << value;
    return Value::dictionary({{key, archive.value_or(Data())}});
}

// The value of a query parameter, as written.
std::string queryValue(const NSURL& url, std::string_view name) {
    // The first match wins, and the value is not percent-decoded.
    for (const std::string& pair :
         NSString::componentsSeparatedByString(url.query().value_or(""), "&")) {
        const size_t eq = pair.find('=');
        // Compares everything before "=" with the whole name, so "idx=1" does not match "id". For
        // "sdkversion=003133000" eq is 10 and the value starts at 11.
        if (eq != std::string::npos && pair.compare(0, eq, name) == 0) return pair.substr(eq + 1);
    }
    return {};
}

}  // namespace

FakeVozoApp::FakeVozoApp(Options options) {
    std::vector<std::string> schemes{"rezazorer"};
    if (options.takesRequests) schemes.push_back("vozovava");
    if (options.takesPayments) schemes.push_back("vozovava2.5");
    NSError error;
    // EXPECT and not ASSERT, because a gtest ASSERT returns from the function and cannot be used
    // in a constructor.
    EXPECT_TRUE(
        SpringBoard::installApplication({kBundleIdentifier, "Vozo", std::move(schemes)}, &error))
        << error.localizedDescription();

    SpringBoard::ApplicationHooks hooks;
    // Captures the shared pointers and not this. The callback is looked up through its pointer at
    // each call, so an answer set after construction still takes effect.
    hooks.openURL = [requests = requests_, answer = answer_](const NSURL& url, const std::string&) {
        if (url.host() != "request") return;
        Request request = readRequest(url.absoluteString());
        requests->push_back(request);
        if (!*answer) return;
        if (auto dictionary = (*answer)(request)) respond(request, std::move(*dictionary));
    };
    running_ = SpringBoard::launchApplication(kBundleIdentifier, std::move(hooks));
}

FakeVozoApp::~FakeVozoApp() {
    // Ends the running application before its installation is removed.
    running_.reset();
    SpringBoard::uninstallApplication(kBundleIdentifier);
}

// The count covers all requests since construction, not those since the last wait: a test that has
// seen one must wait for 2 to see the next.
bool FakeVozoApp::waitForRequests(size_t count) {
    return NSRunLoop::mainRunLoop()->runUntil([&] { return requests_->size() >= count; }, 5);
}

// The text must parse as a URL, since the result is dereferenced unchecked. Items that are absent
// leave their optional fields empty.
FakeVozoApp::Request FakeVozoApp::readRequest(const std::string& text) {
    Request request;
    request.url = text;
    const NSURL url = *NSURL::URLWithString(text);
    request.id = queryValue(url, "id");
    request.sdkVersionInURL = queryValue(url, "sdkversion");
    for (const Value& item : itemsOnPasteboard("request", request.id)) {
        for (const auto& [key, value] : item.asDictionary()) {
            request.itemKeys.push_back(key);
            if (key == "transferObject") request.transferObject = decodedArchive(value);
            if (key == "userInfo") request.userInfo = decodedArchive(value);
            if (key == "app") request.app = decodedArchive(value);
            // This item holds the text's raw bytes, not a keyed archive, so it bypasses
            // decodedArchive.
            if (key == "sdkVersion" && value.isData())
                request.sdkVersion = value.asData().toString();
        }
    }
    return request;
}

// Works on its own copy of the dictionary. Both ids overwrite whatever the caller put there, while
// a statusCode is kept and becomes 0 only when missing.
std::string FakeVozoApp::respond(const Request& request, Value transferDictionary) {
    const std::string responseID = NSUUID().UUIDString();
    transferDictionary.set("responseID", responseID);
    transferDictionary.set("requestID", request.id);
    if (!transferDictionary.find("statusCode")) transferDictionary.set("statusCode", 0);
    writeItems("response", responseID, itemsFor(transferDictionary));

    const std::string appKey = request.app ? (*request.app)["appKey"].stringValue() : "";
    const std::string url =
        "vz" + appKey + "://response?id=" + responseID + "&sdkversion=" + kSDKVersion;
    EXPECT_TRUE(SpringBoard::openURL(*NSURL::URLWithString(url), kBundleIdentifier)) << url;
    return responseID;
}

// Hashing gives a name of fixed form whatever characters the id holds: 32 hex digits after the
// type. Writer and reader must derive it identically, upper case included, to meet on one board.
std::string FakeVozoApp::pasteboardName(std::string_view transferType, std::string_view id) {
    return "vozovava_" + std::string(transferType) + "_" +
           NSString::uppercaseString(CCDigest::md5(id).hexString());
}

// The order is visible to readers, as readRequest records the keys in sequence. With the default
// arguments it is transferObject, app, sdkVersion.
std::vector<Value> FakeVozoApp::itemsFor(const Value& transferDictionary,
                                         const std::optional<Value>& userInfo,
                                         const std::optional<Value>& app) {
    std::vector<Value> items{archived("transferObject", transferDictionary)};
    if (userInfo) items.push_back(archived("userInfo", *userInfo));
    if (app) items.push_back(archived("app", *app));
    items.push_back(Value::dictionary({{"sdkVersion", Data::fromString(kSDKVersion)}}));
    return items;
}

// Compares the leading number and not the text: "10.0" gives 10, which is at least 7, while as a
// string it would sort before "7".
bool FakeVozoApp::usesGeneralPasteboard() {
    return NSString::intValue(DeviceFacts::current().systemVersion) >= 7;
}

// On the general pasteboard the type and id play no part in where the items go, so a later write
// takes the place of an earlier one.
void FakeVozoApp::writeItems(std::string_view transferType, std::string_view id,
                             const std::vector<Value>& items) {
    std::shared_ptr<UIPasteboard> board = UIPasteboard::generalPasteboard();
    if (!usesGeneralPasteboard()) {
        board = UIPasteboard::pasteboardWithName(pasteboardName(transferType, id), true);
        ASSERT_TRUE(board && board->setPersistent(true));
    }
    ASSERT_TRUE(board->setItems(items));
}

std::vector<Value> FakeVozoApp::itemsOnPasteboard(std::string_view transferType,
                                                  std::string_view id) {
    // The false asks for an existing board without creating one, so looking up an unknown id
    // leaves nothing behind. The general pasteboard is returned as it stands, whichever id was
    // asked for.
    const auto board = usesGeneralPasteboard() ? UIPasteboard::generalPasteboard()
                                               : UIPasteboard::pasteboardWithName(
                                                     pasteboardName(transferType, id), false);
    return board ? board->items() : std::vector<Value>();
}

Value FakeVozoApp::appDescription() {
    return Value::dictionary({{"name", "Vozo"}, {"bundleID", kBundleIdentifier}});
}
