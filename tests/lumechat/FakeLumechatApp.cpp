/*
 * Plays the Lumechat app for tests by installing and launching it on the simulated phone and
 * reading and writing the pasteboards directly. Messages are property lists keyed by app id, and
 * the system version decides on each call which pasteboards carry them. URLs opened into the app
 * arrive through a launch hook, which notes them and then runs the test's answer. The hook and the
 * object share one state, which the object alone keeps alive.
 */
#include "tests/lumechat/FakeLumechatApp.h"

#include <gtest/gtest.h>

#include "platform/device/DeviceFacts.h"
#include "platform/device/UIPasteboard.h"
#include "platform/foundation/NSPropertyListSerialization.h"
#include "platform/foundation/NSString.h"

namespace {

// Without create the result may be null, which readers take as no content. Only a named board
// opened for writing is made persistent.
std::shared_ptr<UIPasteboard> fakeLumechatBoard(std::string_view name, bool create) {
    if (name.empty()) return UIPasteboard::generalPasteboard();
    auto board = UIPasteboard::pasteboardWithName(name, create);
    if (board && create) board->setPersistent(true);
    return board;
}

Data fakeLumechatBinary(const Value& plist) {
    auto bytes = NSPropertyListSerialization::dataWithPropertyList(
        plist, NSPropertyListSerialization::NSPropertyListBinaryFormat_v1_0);
    EXPECT_TRUE(bytes) << "the fake Lumechat app cannot encode " << plist;
    return bytes.value_or(Data());
}

}  // namespace

FakeLumechatApp::FakeLumechatApp() {
    NSError error;
    EXPECT_TRUE(SpringBoard::installApplication({kBundleIdentifier, "Lumechat", {"lumechat"}}, &error))
        << error.localizedDescription();
    SpringBoard::ApplicationHooks hooks;
    // The hook holds the state weakly, so a URL delivered after this object is gone is dropped.
    std::weak_ptr<State> weak = state_;
    hooks.openURL = [weak](const NSURL& url, const std::string&) {
        auto state = weak.lock();
        if (!state) return;
        state->opened.push_back(url.absoluteString());
        // Works on a copy of the function, so an answer may call setAnswer while it runs.
        if (auto answer = state->answer) answer(url);
    };
    running_ = SpringBoard::launchApplication(kBundleIdentifier, hooks);
}

bool FakeLumechatApp::openURL(std::string_view url) {
    const auto parsed = NSURL::URLWithString(url);
    EXPECT_TRUE(parsed) << url;
    return parsed && SpringBoard::openURL(*parsed, kBundleIdentifier);
}

FakeLumechatApp::~FakeLumechatApp() {
    // The app stops running before it is uninstalled, the reverse of the constructor.
    running_.reset();
    SpringBoard::uninstallApplication(kBundleIdentifier);
}

bool FakeLumechatApp::fromSystem7() {
    // Compares the leading whole number: "7.1" gives 7 and "10.2" gives 10, which a text
    // comparison would put before 7.
    return NSString::intValue(DeviceFacts::current().systemVersion) >= 7;
}

std::optional<Data> FakeLumechatApp::content(std::string_view pasteboardName) {
    const auto board = fakeLumechatBoard(pasteboardName, false);
    return board ? board->dataForPasteboardType("content") : std::nullopt;
}

void FakeLumechatApp::setContent(std::string_view pasteboardName, const Data& bytes) {
    ASSERT_TRUE(fakeLumechatBoard(pasteboardName, true)->setData(bytes, "content"));
}

std::optional<Value> FakeLumechatApp::decodedContent(std::string_view pasteboardName) {
    const auto bytes = content(pasteboardName);
    // Empty bytes count as no content and are not handed to the parser.
    if (!bytes || bytes->empty()) return std::nullopt;
    return NSPropertyListSerialization::propertyListWithData(*bytes);
}

std::optional<FakeLumechatApp::Message> FakeLumechatApp::peekMessage(std::string_view appID) {
    const auto all = decodedContent(fromSystem7() ? "" : "lumechat_data");
    const Value* entry = all ? all->find(appID) : nullptr;
    if (!entry) return std::nullopt;
    Message message{*entry, std::nullopt};
    // The file slot is not keyed by app id, so these bytes belong to whichever message was left
    // last, not necessarily to this one.
    if (!fromSystem7()) message.fileBytes = content("lumechat_file");
    return message;
}

void FakeLumechatApp::leaveMessage(std::string_view appID, Value dictionary,
                                   std::optional<Data> fileBytes) {
    if (fromSystem7()) {
        if (fileBytes) dictionary.set("fileData", *fileBytes);
        setContent("", fakeLumechatBinary(Value::dictionary({{std::string(appID), dictionary}})));
        return;
    }
    // Reads, changes and writes back the whole dictionary, so messages for other app ids survive
    // and an earlier one for the same id is replaced.
    Value all = decodedContent("lumechat_data").value_or(Value::emptyDictionary());
    all.set(std::string(appID), std::move(dictionary));
    setContent("lumechat_data", fakeLumechatBinary(all));
    // Written even without a file: empty bytes overwrite those of the previous message, which
    // would otherwise seem to belong to this one.
    setContent("lumechat_file", fileBytes.value_or(Data()));
}

void FakeLumechatApp::publishSDKVersion(std::string_view version) {
    setContent("lumechat_sdk_infomation",
               fakeLumechatBinary(Value::dictionary({{"version", std::string(version)}})));
}
