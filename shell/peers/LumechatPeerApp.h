#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/device/SpringBoard.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/Value.h"

class PeerShareScreen;

// The Lumechat app on the simulated phone, run in this process: by the shell beside the
// app (vesk --peer-apps), and by tests of the Lumechat library and of the app's logins.
//
// Installed through SpringBoard as kBundleIdentifier with the scheme "lumechat" (so
// "lumechat://" opens) and running while the object lives. It speaks the pasteboard
// exchange from the wire format itself, through pasteboard handles of its own and not
// through the library's classes, so a library that drifts from the format fails
// against it:
//   from system 7   the general pasteboard, one item whose "content" is a binary
//                   property list {app id: message dictionary}, the bytes inside the
//                   message as "fileData";
//   before 7        "lumechat_data" with {app id: message dictionary} for every addressee,
//                   and "lumechat_file" with the bytes of the last message that had any.
// The system version is the simulated device's.
//
// Logins: once approveLoginsAs() has named an account, a login request
// ("lumechat://app/<app id>/auth/?scope=…&state=…", as the library sends it from system
// 7 on) is approved as that account: the app asks its service (the login service under
// "<server>/lumechat") for a code for the requesting app id and opens
// "<app id>://oauth?code=<code>&state=<state>". declineLogins() answers "code=authdeny"
// instead; a code the service refuses comes back as an answer without a code.
//
// Shares: once showSharesOnScreen() is on, a share request ("lumechat://app/<app id>/
// sendreq/?" with a message of command 1010, a picture or a link, or 1020, a text, on the
// pasteboards) takes over the phone's screen as the Lumechat app comes to the front: it
// shows what it received (the picture, the title, description and link, or the text) with
// "发送给朋友" or "分享到动态" by the message's scene, and 发送 and 取消 (PeerShareScreen).
// Either answers as the Lumechat app does: a message of command 2020 with result 0 (sent)
// or -2 (the user cancelled) left for the app id, and "<app id>://platformId=lumechat"
// opened, which brings the app back. A later share replaces one still showing, unanswered.
// Other URLs are only noted. Main thread.
class LumechatPeerApp {
public:
    static constexpr const char* kBundleIdentifier = "com.lumechat.app";

    // A message as it lies on the pasteboards: the dictionary, and (before 7) the bytes of
    // the file slot.
    struct Message {
        Value dictionary;
        std::optional<Data> fileBytes;
    };

    LumechatPeerApp();
    ~LumechatPeerApp();
    LumechatPeerApp(const LumechatPeerApp&) = delete;
    LumechatPeerApp& operator=(const LumechatPeerApp&) = delete;

    // Whether the app got installed and runs (false when another app holds its scheme).
    bool isRunning() const { return running_ != nullptr; }

    // Approves login requests as the account (a name the service knows, "lin") at the
    // service of the server ("http://127.0.0.1:8080", or any address on it).
    void approveLoginsAs(std::string_view serverAddress, std::string_view account);
    // Answers login requests as a user who says no.
    void declineLogins();

    // Shows share requests on the phone's screen and answers them as the user chooses (see
    // above); off, they are only noted.
    void showSharesOnScreen(bool show = true) { state_->sharesOnScreen = show; }
    // The share showing now, or nullptr.
    std::shared_ptr<PeerShareScreen> shareScreen() const;
    // Leaves the answer to a share for the app id (result 0 when sent, -2 when cancelled) and
    // opens the app's answer URL; false when either fails.
    static bool answerShare(std::string_view appID, bool sent);

    // What the pasteboards hold for the app id, left in place; none when nothing is there.
    static std::optional<Message> peekMessage(std::string_view appID);
    // Leaves a message for the app id as the Lumechat app answers: from 7 the general
    // pasteboard holds only it (fileBytes inside as "fileData"); before 7 it joins the
    // messages on "lumechat_data" and its bytes (or empty bytes) fill "lumechat_file".
    // False when it cannot be encoded or written.
    static bool leaveMessage(std::string_view appID, Value dictionary,
                             std::optional<Data> fileBytes = std::nullopt);
    // Publishes the app's interface version on "lumechat_sdk_infomation".
    static bool publishSDKVersion(std::string_view version);

    // The raw "content" of a pasteboard (the general one for an empty name); none when the
    // pasteboard or the type is missing.
    static std::optional<Data> content(std::string_view pasteboardName);
    static bool setContent(std::string_view pasteboardName, const Data& bytes);
    static std::optional<Value> decodedContent(std::string_view pasteboardName);

    static bool fromSystem7();

    // The URLs opened into the app so far, in order (they arrive on the main queue after
    // the opener's turn).
    const std::vector<std::string>& openedURLs() const { return state_->opened; }
    // Runs for each URL opened into the app, after it is noted, in place of the login
    // handling: how the app answers.
    void setAnswer(std::function<void(const NSURL& url)> answer) {
        state_->answer = std::move(answer);
    }
    // Opens the URL as the Lumechat app does (into the app whose scheme it is).
    static bool openURL(std::string_view url);

private:
    struct State {
        std::vector<std::string> opened;
        std::function<void(const NSURL& url)> answer;
        std::string serviceURL;  // "<origin>/lumechat"; empty: login requests go unanswered
        std::string account;
        bool decline = false;
        bool sharesOnScreen = false;
        std::shared_ptr<PeerShareScreen> shareScreen;
    };
    // Answers a login request URL; false when the URL is no login request.
    static bool answerLogin(const State& state, const NSURL& url);
    // Shows a share request URL; false when the URL is none or no message waits for it.
    static bool showShare(const std::shared_ptr<State>& state, const NSURL& url,
                          const std::string& sourceApplication);

    std::shared_ptr<State> state_ = std::make_shared<State>();
    std::shared_ptr<SpringBoard::RunningApplication> running_;
};
