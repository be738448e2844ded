#pragma once

#include <optional>
#include <string>

// The Vozo library's built-in configuration: the service's hosts and pages, the cookie
// domain, the Vozo app's bundle identifier, the library's key hash and its two salts.
//
// Each field has its documented value compiled in as the default. The main bundle's
// "Settings.plist" may replace any of them under its "Vozo" dictionary (a dictionary of
// strings, keyed by the names below); a key the file does not hold, or holds as
// something other than text, keeps its default. Every host is an https base URL
// (scheme, host and port, no path): the calls carry tokens, phone numbers and codes.
//
// Launch settings of the "Vozo" section (BundleSettings::setLaunchSetting, the shell's
// --setting Vozo.KEY=VALUE) replace fields above the file. Tests replace the whole record
// in memory with setOverride(), above both.
//
// Thread: any. Some fields are secrets: never log them.
struct VZSDKSettings {
    // The OAuth2 API ("/oauth2/revokeoauth2", "/oauth2/getaid.json", "/oauth2/access_token").
    std::string oauth2APIHost = "https://api.vozo.com";
    // The open API (paths under "/2/").
    std::string openAPIHost = "https://api.vozo.com";
    // The picture upload of the open API ("/2/statuses/upload.json").
    std::string pictureUploadHost = "https://upload.api.vozo.com";
    // The messaging API ("/2/messages/invite.json").
    std::string messagesAPIHost = "https://m.api.vozo.com";
    // The mobile OAuth2 pages ("/oauth2/authorize").
    std::string authorizePageHost = "https://open.vozo.com";
    // The follow and comment widgets ("/relationship/followsdk.php",
    // "/distribution/socail_comments_sdk.php").
    std::string widgetHost = "https://widget.vozo.com";
    // The web share composer and its picture upload ("/share/mobilesdk.php",
    // "/share/mobilesdk_uppic.php").
    std::string shareHost = "https://service.vozo.com";
    // The invitation pages ("/invitation/app.php?", "/invitation/appinfo.php?").
    std::string invitationHost = "https://service.vozo.com";
    // The statistics upload ("/2/proxy/sdk/statistic.json").
    std::string statisticsHost = "https://api.vozo.com";
    // The Vozo app's page in the store, and its maker's download page
    // ("/appdetail.php?appID=…").
    std::string appStorePage = "https://itunes.apple.com/cn/app/id1047731592?mt=8";
    std::string downloadPage = "https://app.vozo.com/appdetail.php?appID=6";
    // The pages of the phone-number login: the registration agreement
    // ("/dpool/ttt/h5/regagreement.php?from=h5&lang="), the privacy terms
    // ("/reg/privacyagreement?from=h5&wm=" and the tracking value) and the help page named
    // when sending a code fails.
    std::string registrationAgreementHost = "https://m.vozo.com";
    std::string privacyAgreementHost = "https://passport.vozo.com";
    std::string privacyTrackingValue = "5172";
    std::string faqPage = "https://open.vozo.com/wiki/faq";
    // The domain of the service's cookies: it covers every host above.
    std::string cookieDomain = ".vozo.com";
    // The Vozo app, as the source of the answers the library hands back itself.
    std::string vozoAppBundleID = "com.vedi.vozo";
    // The library's key hash, sent as "key_hash": 32 lower-case hex digits.
    std::string hashKey = "5d0e7b39a1c64f28e90b3d7c1a5f8e26";
    // The salt of the request signature, and that of the statistics upload's sign.
    std::string signatureSalt = "rgkc5190ws2b7m4y";
    std::string statisticsSalt = "kzrpa3071mx5q8v2";

    // The record in force: the override when set, else the launch settings over the
    // settings file of the current device generation and main bundle over the defaults.
    static VZSDKSettings current();
    // Replaces the record in memory (nullopt goes back to the file); answers the
    // override that was in force before.
    static std::optional<VZSDKSettings> setOverride(std::optional<VZSDKSettings> settings);
};
