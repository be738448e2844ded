/*
 * Keeps the installed apps as records and the running ones in a process-wide registry, and carries
 * URLs between them. Installing and looking up apps goes through InstalledApps, while launching,
 * finding and ending a run goes through the registry, whose mutex guards both the running apps and
 * the URLs waiting for a launch. An app has to be installed before it can be launched, and it
 * counts as running as long as somebody holds its handle. Hooks are called from main-queue blocks,
 * after the mutex has been released.
 */
#include "platform/device/SpringBoard.h"

#include <algorithm>
#include <deque>
#include <map>
#include <mutex>

#include "platform/device/UIPasteboard.h"
#include "platform/device/detail/InstalledApps.h"
#include "platform/foundation/DeviceFolder.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NSString.h"

// How URLs travel.
//  (1) openURL decides at once (an owner is installed or not) and hands the delivery to
//      the main queue, so the opener's call returns before the other app sees the URL.
//  (2) A delivery looks up the running owner when it runs, not when it was queued: an
//      app that ended meanwhile gets the URL waiting for its next launch instead.
//  (3) Waiting URLs belong to the device folder they were opened on; pointing the kit at
//      another folder drops them.

namespace {

struct PendingURL {
    NSURL url;
    std::string sourceApplication;
};

// The state shared by all calls in this process. It holds running apps weakly, so the registry by
// itself never keeps an app running; m must be held for every access to the maps.
struct Registry {
    std::mutex m;
    struct Entry {
        std::weak_ptr<SpringBoard::RunningApplication> app;
        // When the destructor runs, the weak pointer has already expired, so this address is what
        // tells the dying app's entry from that of a later launch. It is only compared, never
        // dereferenced.
        const SpringBoard::RunningApplication* raw = nullptr;  // identity, also while dying
    };
    std::map<std::string, Entry, std::less<>> running;
    uint64_t pendingGeneration = 0;
    std::map<std::string, std::deque<PendingURL>, std::less<>> pending;

    // Call with m held. (3)
    std::map<std::string, std::deque<PendingURL>, std::less<>>& pendingForDevice() {
        const uint64_t generation = DeviceFolder::generation();
        // Waiting URLs are dropped lazily, at the first access after the generation has changed,
        // so both adding and collecting URLs must come through here.
        if (pendingGeneration != generation) {
            pending.clear();
            pendingGeneration = generation;
        }
        return pending;
    }
};

Registry& registry() {
    static Registry r;
    return r;
}

SpringBoard::Application applicationOf(const Value& record) {
    SpringBoard::Application app;
    app.bundleIdentifier = record["CFBundleIdentifier"].asString();
    app.displayName = record["CFBundleDisplayName"].asString();
    for (const Value& s : record["URLSchemes"].asArray()) app.urlSchemes.push_back(s.asString());
    return app;
}

void keepPending(const std::string& bundleIdentifier, PendingURL url) {
    Registry& r = registry();
    std::lock_guard guard(r.m);
    auto& queue = r.pendingForDevice()[bundleIdentifier];
    // Appending before trimming means the newest URL always stays: with a limit of 16, a
    // seventeenth pushes out the first.
    queue.push_back(std::move(url));
    while (queue.size() > SpringBoard::kMaxPendingURLs) queue.pop_front();
}

// (1)(2)
void deliverLater(std::string bundleIdentifier, PendingURL url) {
    DispatchQueue::main()->async(
        [bundleIdentifier = std::move(bundleIdentifier), url = std::move(url)] {
            // The handle held here keeps the app and its hooks alive until the hook returns, even
            // if the hook drops the app's last other handle.
            const auto app = SpringBoard::runningApplication(bundleIdentifier);
            if (!app) {
                keepPending(bundleIdentifier, url);
                return;
            }
            // A running app without this hook loses the URL; only URLs for an app that is not
            // running are kept.
            if (app->hooks().openURL) app->hooks().openURL(url.url, url.sourceApplication);
        });
}

}  // namespace

SpringBoard::RunningApplication::~RunningApplication() {
    Registry& r = registry();
    {
        std::lock_guard guard(r.m);
        auto it = r.running.find(bundleIdentifier_);
        // When a later launch has taken the entry, leaving early also skips the pasteboard removal
        // below, since the pasteboards now belong to that newer run.
        if (it == r.running.end() || it->second.raw != this) return;  // replaced by a later launch
        r.running.erase(it);
    }
    // Called after the inner scope has released the mutex, so the registry is not locked during
    // pasteboard work.
    UIPasteboard::removeTransientPasteboards(bundleIdentifier_);
}

SpringBoard::Application SpringBoard::applicationWithInfoDictionary(const Value& info) {
    Application app;
    app.bundleIdentifier = info["CFBundleIdentifier"].stringValue();
    app.displayName = info["CFBundleDisplayName"].stringValue();
    if (app.displayName.empty()) app.displayName = info["CFBundleName"].stringValue();
    for (const Value& type : info["CFBundleURLTypes"].asArray()) {
        for (const Value& scheme : type["CFBundleURLSchemes"].asArray()) {
            // Entries that are not strings are skipped. The spelling is kept as found;
            // installApplication does the lower-casing.
            if (scheme.isString()) app.urlSchemes.push_back(scheme.asString());
        }
    }
    return app;
}

bool SpringBoard::installApplication(const Application& application, NSError* error) {
    // Identifier and schemes are checked before the records are opened, so a malformed application
    // changes nothing.
    if (!InstalledApps::isValidBundleIdentifier(application.bundleIdentifier)) {
        if (error)
            *error =
                NSError::withDescription(SpringBoardErrorDomain, SpringBoardErrorInvalidApplication,
                                         "malformed bundle identifier");
        return false;
    }
    Value::Array schemes;
    for (const std::string& scheme : application.urlSchemes) {
        if (!InstalledApps::isValidScheme(scheme)) {
            if (error)
                *error = NSError::withDescription(SpringBoardErrorDomain,
                                                  SpringBoardErrorInvalidApplication,
                                                  "malformed URL scheme \"" + scheme + "\"");
            return false;
        }
        // Lower-casing comes before the duplicate check, so "HTTP" and "http" in one application
        // end up as a single "http". Stored schemes are therefore lower case, which lets the later
        // comparisons be exact.
        Value lower(NSString::lowercaseString(scheme));
        if (std::find(schemes.begin(), schemes.end(), lower) == schemes.end())
            schemes.push_back(lower);
    }
    const Value id(application.bundleIdentifier);
    return InstalledApps::modify(
        [&](InstalledApps::Records& records, NSError* refusal) {
            for (const Value& other : records) {
                // The app's own record is passed over, otherwise an update that keeps its schemes
                // would be refused as a conflict with itself.
                if (other["CFBundleIdentifier"] == id) continue;
                for (const Value& owned : other["URLSchemes"].asArray()) {
                    if (std::find(schemes.begin(), schemes.end(), owned) == schemes.end()) continue;
                    *refusal = NSError::withDescription(
                        SpringBoardErrorDomain, SpringBoardErrorSchemeClaimed,
                        "the URL scheme \"" + owned.asString() + "\" belongs to " +
                            other["CFBundleIdentifier"].asString());
                    return false;
                }
            }
            auto it = std::find_if(records.begin(), records.end(),
                                   [&](const Value& r) { return r["CFBundleIdentifier"] == id; });
            // Claims have been checked by now, so a refused install leaves no half-filled record
            // behind.
            if (it == records.end()) it = records.insert(records.end(), Value::emptyDictionary());
            // An update keeps what belongs to the install (token, push registration).
            it->set("CFBundleIdentifier", id);
            it->set("CFBundleDisplayName", application.displayName);
            // The list is replaced, not merged: a scheme that an update leaves out becomes free
            // for other apps.
            it->set("URLSchemes", Value(schemes));
            return true;
        },
        error);
}

bool SpringBoard::uninstallApplication(std::string_view bundleIdentifier) {
    bool removed = false;
    InstalledApps::modify(
        [&](InstalledApps::Records& records, NSError*) {
            // The count of erased records becomes the answer. The registry is not touched, so a
            // handle already given out stays valid.
            removed = std::erase_if(records, [&](const Value& r) {
                          return r["CFBundleIdentifier"].asString() == bundleIdentifier;
                      }) > 0;
            return true;
        },
        nullptr);
    return removed;
}

std::vector<SpringBoard::Application> SpringBoard::installedApplications() {
    std::vector<Application> out;
    for (const Value& record : InstalledApps::records()) out.push_back(applicationOf(record));
    return out;
}

std::optional<SpringBoard::Application> SpringBoard::applicationWithBundleIdentifier(
    std::string_view bundleIdentifier) {
    const auto record = InstalledApps::record(bundleIdentifier);
    if (!record) return std::nullopt;
    return applicationOf(*record);
}

std::optional<SpringBoard::Application> SpringBoard::applicationForURLScheme(
    std::string_view scheme) {
    // Stored schemes are lower case, so folding the argument the same way makes "HTTPS" find the
    // owner of "https".
    const Value lower(NSString::lowercaseString(scheme));
    for (const Value& record : InstalledApps::records()) {
        const auto& owned = record["URLSchemes"].asArray();
        if (std::find(owned.begin(), owned.end(), lower) != owned.end())
            return applicationOf(record);
    }
    return std::nullopt;
}

std::shared_ptr<SpringBoard::RunningApplication> SpringBoard::launchApplication(
    std::string_view bundleIdentifier, ApplicationHooks hooks, NSError* error) {
    if (!InstalledApps::record(bundleIdentifier)) {
        if (error)
            *error = NSError::withDescription(SpringBoardErrorDomain, SpringBoardErrorNotInstalled,
                                              "no installed app " + std::string(bundleIdentifier));
        return nullptr;
    }
    // What the app's previous run left behind goes first, as when an app is started anew.
    UIPasteboard::removeTransientPasteboards(bundleIdentifier);

    // The constructor is private, which rules out std::make_shared; as a friend, this class can
    // call new itself.
    std::shared_ptr<RunningApplication> app(
        new RunningApplication(std::string(bundleIdentifier), std::move(hooks)));
    std::deque<PendingURL> waiting;
    {
        Registry& r = registry();
        std::lock_guard guard(r.m);
        // Overwriting the entry makes this run the one that lookups find. An earlier handle stays
        // usable by its holder, and its destructor sees a different address and leaves this entry
        // alone.
        r.running[app->bundleIdentifier()] = Registry::Entry{app, app.get()};
        auto& pending = r.pendingForDevice();
        if (auto it = pending.find(bundleIdentifier); it != pending.end()) {
            // Taken out under the same lock that registers the app, so each waiting URL is
            // collected by one launch only.
            waiting = std::move(it->second);
            pending.erase(it);
        }
    }
    // Queued oldest first and before the handle is returned, so URLs the caller opens afterwards
    // line up behind them. Each goes through the normal delivery, and so waits again if the app
    // ends before its turn.
    for (PendingURL& url : waiting) deliverLater(app->bundleIdentifier(), std::move(url));
    return app;
}

std::shared_ptr<SpringBoard::RunningApplication> SpringBoard::runningApplication(
    std::string_view bundleIdentifier) {
    Registry& r = registry();
    std::lock_guard guard(r.m);
    const auto it = r.running.find(bundleIdentifier);
    // An entry can briefly outlive its app, between the last handle going and the destructor
    // erasing it; lock() then gives nullptr.
    return it == r.running.end() ? nullptr : it->second.app.lock();
}

bool SpringBoard::canOpenURL(const NSURL& url) {
    return !url.scheme().empty() && applicationForURLScheme(url.scheme()).has_value();
}

bool SpringBoard::openURL(const NSURL& url, std::string_view sourceApplication) {
    if (url.scheme().empty()) return false;
    const auto owner = applicationForURLScheme(url.scheme());
    if (!owner) return false;
    // The source is copied into a string because the caller's view may be gone when the block
    // runs. True means an installed owner was found, not that its hook has seen the URL.
    deliverLater(owner->bundleIdentifier, PendingURL{url, std::string(sourceApplication)});
    return true;
}
