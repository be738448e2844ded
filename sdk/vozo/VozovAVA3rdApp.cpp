/*
 * Describes the running app, converts such descriptions to and from a dictionary Value, and checks
 * whether an app answers its callback scheme. currentApp reads the name, identifier and icon from
 * the main bundle, then takes the key from the shared facade state, so a description made before
 * registration has no key. Both dictionary operations use the same five keys, which must stay in
 * step.
 */
#include "sdk/vozo/VozovAVA3rdApp.h"

#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSFileContents.h"
#include "platform/foundation/NSLog.h"
#include "platform/foundation/NSPathUtilities.h"
#include "platform/foundation/NSURL.h"
#include "platform/uikit/UIApplication.h"
#include "sdk/vozo/VZAidManager.h"
#include "sdk/vozo/detail/VZDictionaryReader.h"
#include "sdk/vozo/detail/VZFacadeState.h"

namespace {

// Loads the named icon file of the main bundle into the description; true when it did.
bool loadAppIcon(VozovAVA3rdApp& app, const NSBundle& bundle, std::string_view fileName) {
    const auto path =
        bundle.pathForResource(stringByDeletingPathExtension(fileName), pathExtension(fileName));
    if (!path) return false;
    app.iconData = dataWithContentsOfFile(*path);
    // A file that is found but yields no data counts as not loaded, so the caller goes on to its
    // next name.
    return app.iconData.has_value();
}

// A top-level list wins even when it is empty; the nested one is read only when the first is
// missing or no array.
const Value::Array& iconFileList(const NSBundle& bundle) {
    const Value& info = bundle.infoDictionary();
    if (const Value* files = info.find("CFBundleIconFiles"); files && files->isArray())
        return files->asArray();
    return info["CFBundleIcons"]["CFBundlePrimaryIcon"]["CFBundleIconFiles"].asArray();
}

}  // namespace

std::shared_ptr<VozovAVA3rdApp> VozovAVA3rdApp::currentApp() {
    auto app = std::make_shared<VozovAVA3rdApp>();
    const auto bundle = NSBundle::mainBundle();
    const Value& info = bundle->infoDictionary();
    if (const Value* name = info.find("CFBundleDisplayName"); name && name->isString())
        app->name = name->asString();
    if (const std::string id = bundle->bundleIdentifier(); !id.empty()) app->bundleID = id;

    const Value::Array& icons = iconFileList(*bundle);
    // Of three listed files only the second is tried; if it fails, the first and third are passed
    // over and the fallback names follow.
    const Value* chosen = icons.size() >= 2 ? &icons[1] : icons.size() == 1 ? &icons[0] : nullptr;
    bool loaded = chosen && chosen->isString() && loadAppIcon(*app, *bundle, chosen->asString());
    for (const char* fallback : {"icon@2x.png", "Icon@2x.png", "icon.png", "Icon.png"}) {
        // Must come before the load, which overwrites iconData even when it fails.
        if (loaded) break;
        loaded = loadAppIcon(*app, *bundle, fallback);
    }

    app->appKey = VZFacadeState::current()->appKey;
    app->aid = VZAidManager::sharedInstance()->aid();
    return app;
}

Value VozovAVA3rdApp::dictionaryWithApp(const VozovAVA3rdApp& app) {
    Value form = Value::emptyDictionary();
    Value::Dictionary& d = form.mutableDictionary();
    VZDictionaryReader::put(d, "name", app.name);
    VZDictionaryReader::put(d, "appKey", app.appKey);
    VZDictionaryReader::put(d, "bundleID", app.bundleID);
    VZDictionaryReader::put(d, "iconData", app.iconData);
    VZDictionaryReader::put(d, "aid", app.aid);
    return form;
}

// An empty dictionary still gives an object, with every field unset; only a value of another kind
// gives nullptr.
std::shared_ptr<VozovAVA3rdApp> VozovAVA3rdApp::appWithDictionary(const Value& dictionary) {
    if (!dictionary.isDictionary()) return nullptr;
    const Value::Dictionary& d = dictionary.asDictionary();
    auto app = std::make_shared<VozovAVA3rdApp>();
    app->name = VZDictionaryReader::text(d, "name");
    app->appKey = VZDictionaryReader::text(d, "appKey");
    app->bundleID = VZDictionaryReader::text(d, "bundleID");
    app->iconData = VZDictionaryReader::data(d, "iconData");
    app->aid = VZDictionaryReader::text(d, "aid");
    return app;
}

std::string VozovAVA3rdApp::callbackSchemeWithAppKey(std::string_view appKey) {
    return callbackSchemePrefix() + std::string(appKey) + "://";
}

bool VozovAVA3rdApp::isAppInstalled() const {
    if (!appKey) {
        if (VZFacadeState::current()->debug)
            NSLog("VozovAVA3rdApp isAppInstalled appKey 为空，默认返回未安装！");
        return false;
    }
    const auto url = NSURL::URLWithString(callbackScheme());
    return url && UIApplication::sharedApplication()->canOpenURL(*url);
}
