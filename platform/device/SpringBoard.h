#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Data.h"
#include "platform/foundation/NSError.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/Value.h"

inline constexpr const char* SpringBoardErrorDomain = "SpringBoardErrorDomain";
enum SpringBoardError : int64_t {
    SpringBoardErrorInvalidApplication = 1,  // bundle identifier or URL scheme malformed
    SpringBoardErrorSchemeClaimed = 2,       // another installed app owns the URL scheme
    SpringBoardErrorNotInstalled = 3,        // no installed app by that identifier or token
    SpringBoardErrorNotRunning = 4,          // the app is installed but not running here
    SpringBoardErrorNotRegistered = 5,       // the app has not registered for pushes
    SpringBoardErrorInvalidPayload = 6,      // a push payload that is no small JSON object
};

// The simulated phone's launcher: the apps installed on the device with their URL
// schemes, the apps running in this process, and the opening of URLs between them.
//
// Installed apps are settings of the device folder, one file per app under
// <device>/installed-apps/, so every process on the device agrees on them; a new
// device starts with Safari ("com.apple.mobilesafari": http, https). Each URL scheme
// belongs to at most one installed app; schemes compare without regard to case.
//
// Running apps are in-process: the app under test (UIApplication launches it) and the
// test doubles of other apps each hand in their hooks with launchApplication() and
// keep the handle it answers; dropping the handle ends the app.
//
// Opening a URL: canOpenURL answers whether an installed app owns the URL's scheme;
// openURL answers the same and hands the URL, with the opener's bundle identifier as
// source application, to the owner's openURL hook on the main queue after the call
// has returned (as the platform switches apps after the current turn). An owner that
// is installed but not running gets its URLs, in order, when it is launched (at most
// kMaxPendingURLs are kept per app, oldest dropped). A URL whose scheme nobody owns
// goes nowhere and answers NO, so callers take their web fallbacks.
//
// Thread: every member may be called from any thread; hooks run on the main thread,
// with no lock held.
class SpringBoard {
public:
    static constexpr size_t kMaxPendingURLs = 16;
    static constexpr const char* kSafariBundleIdentifier = "com.apple.mobilesafari";

    struct Application {
        std::string bundleIdentifier;
        std::string displayName;
        std::vector<std::string> urlSchemes;  // lower case
        bool operator==(const Application&) const = default;
    };

    // What a running app hands in; every hook is optional and runs on the main queue.
    struct ApplicationHooks {
        std::function<void(const NSURL& url, const std::string& sourceApplication)> openURL;
        std::function<void(const Data& deviceToken)> didRegisterForRemoteNotifications;
        std::function<void(const NSError& error)> didFailToRegisterForRemoteNotifications;
        std::function<void(const Value& payload)> didReceiveRemoteNotification;
    };

    // An app running in this process. Ending it (dropping the last handle) removes its
    // non-persistent pasteboards, as the platform does when an app quits.
    class RunningApplication {
    public:
        ~RunningApplication();
        RunningApplication(const RunningApplication&) = delete;
        RunningApplication& operator=(const RunningApplication&) = delete;

        const std::string& bundleIdentifier() const { return bundleIdentifier_; }
        const ApplicationHooks& hooks() const { return hooks_; }

    private:
        friend class SpringBoard;
        RunningApplication(std::string bundleIdentifier, ApplicationHooks hooks)
            : bundleIdentifier_(std::move(bundleIdentifier)), hooks_(std::move(hooks)) {}
        std::string bundleIdentifier_;
        ApplicationHooks hooks_;
    };

    // The app an information dictionary describes: "CFBundleIdentifier", the display
    // name ("CFBundleDisplayName", else "CFBundleName") and the schemes of every
    // "CFBundleURLTypes" entry's "CFBundleURLSchemes".
    static Application applicationWithInfoDictionary(const Value& info);

    // Installs the app, or updates an installed one (its device token and push
    // registration are kept, as across an app update). False with an error for a
    // malformed identifier or scheme, a scheme another app owns, or a failed write.
    static bool installApplication(const Application& application, NSError* error = nullptr);
    // Removes the app and what belongs to the install (its device token). False when
    // it was not installed.
    static bool uninstallApplication(std::string_view bundleIdentifier);
    // The installed apps, by bundle identifier.
    static std::vector<Application> installedApplications();
    static std::optional<Application> applicationWithBundleIdentifier(
        std::string_view bundleIdentifier);
    static std::optional<Application> applicationForURLScheme(std::string_view scheme);

    // Runs an installed app in this process: its hooks receive URLs (those waiting
    // first), push registrations and pushes. A later launch of the same app replaces
    // the earlier one. nullptr (and an error) when the app is not installed.
    static std::shared_ptr<RunningApplication> launchApplication(std::string_view bundleIdentifier,
                                                                 ApplicationHooks hooks,
                                                                 NSError* error = nullptr);
    // The running app by that identifier, or nullptr.
    static std::shared_ptr<RunningApplication> runningApplication(
        std::string_view bundleIdentifier);

    static bool canOpenURL(const NSURL& url);
    static bool openURL(const NSURL& url, std::string_view sourceApplication);
};
