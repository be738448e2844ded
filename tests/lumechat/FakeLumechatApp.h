#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>
#include <string>
#include <string_view>

#include "platform/device/SpringBoard.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Value.h"

// A stand-in for the Lumechat app on the simulated phone, for tests of the Lumechat
// library.
//
// Installed through SpringBoard as kBundleIdentifier with the scheme "lumechat" (so
// "lumechat://" opens) and running in this process while the object lives. It speaks the
// pasteboard exchange from the wire format itself, through pasteboard handles of its own
// and not through the library's classes, so a library that drifts from the format fails
// against it:
//   from system 7   the general pasteboard, one item whose "content" is a binary
//                   property list {app id: message dictionary}, the bytes inside the
//                   message as "fileData";
//   before 7        "lumechat_data" with {app id: message dictionary} for every addressee,
//                   and "lumechat_file" with the bytes of the last message that had any.
// The system version is the simulated device's. Main thread.
class FakeLumechatApp {
public:
    static constexpr const char* kBundleIdentifier = "com.lumechat.app";

    // A message as it lies on the pasteboards: the dictionary, and (before 7) the bytes of
    // the file slot.
    struct Message {
        Value dictionary;
        std::optional<Data> fileBytes;
    };

    FakeLumechatApp();
    ~FakeLumechatApp();
    FakeLumechatApp(const FakeLumechatApp&) = delete;
    FakeLumechatApp& operator=(const FakeLumechatApp&) = delete;

    // What the pasteboards hold for the app id, left in place; none when nothing is there.
    static std::optional<Message> peekMessage(std::string_view appID);
    // Leaves a message for the app id as the Lumechat app answers: from 7 the general
    // pasteboard holds only it (fileBytes inside as "fileData"); before 7 it joins the
    // messages on "lumechat_data" and its bytes (or empty bytes) fill "lumechat_file".
    static void leaveMessage(std::string_view appID, Value dictionary,
                             std::optional<Data> fileBytes = std::nullopt);
    // Publishes the app's interface version on "lumechat_sdk_infomation".
    static void publishSDKVersion(std::string_view version);

    // The raw "content" of a pasteboard (the general one for an empty name); none when the
    // pasteboard or the type is missing.
    static std::optional<Data> content(std::string_view pasteboardName);
    static void setContent(std::string_view pasteboardName, const Data& bytes);
    static std::optional<Value> decodedContent(std::string_view pasteboardName);

    static bool fromSystem7();

    // The URLs opened into the app so far, in order (they arrive on the main queue after
    // the opener's turn).
    const std::vector<std::string>& openedURLs() const { return state_->opened; }
    // Runs for each URL opened into the app, after it is noted: how the app answers.
    void setAnswer(std::function<void(const NSURL& url)> answer) { state_->answer = std::move(answer); }
    // Opens the URL as the Lumechat app does (into the app whose scheme it is).
    static bool openURL(std::string_view url);

private:
    struct State {
        std::vector<std::string> opened;
        std::function<void(const NSURL& url)> answer;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
    std::shared_ptr<SpringBoard::RunningApplication> running_;
};
