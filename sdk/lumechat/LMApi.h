#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/NSURL.h"
#include "sdk/lumechat/LMRecords.h"

class UIViewController;

// What the library hands the application: requests the Lumechat app makes (onReq) and
// answers to the application's requests (onResp). Both optional; the library keeps no
// reference to the delegate beyond the call (the web login keeps a weak one).
class LMApiDelegate {
public:
    virtual ~LMApiDelegate() = default;
    // A GetMessageFromLMReq, ShowMessageFromLMReq or LaunchFromLMReq.
    virtual void onReq(const std::shared_ptr<BaseReq>& /*req*/) {}
    // A SendMessageToLMResp, SendAuthResp, PayResp or AddCardToLMCardPackageResp.
    virtual void onResp(const std::shared_ptr<BaseResp>& /*resp*/) {}
};

// The Lumechat library's entry points, class operations only: registration, whether the
// Lumechat app is installed, requests sent to it and answers to its requests, and the
// URLs it opens into the application turned back into records for the delegate.
//
// Everything crosses by URL: small requests inside the URL itself ("lumechat://app/<app
// id>/..."), the others as a pasteboard message (AppCommunicateData on AppCommunicate's
// pasteboards) followed by "lumechat://app/<app id>/sendreq/?" or ".../sendresp/?". The
// Lumechat app answers on the application's own scheme, which is its app id.
//
// Process state: the registered app id (kept from the last registerApp with one; none
// before, and then every sender answers false and only the web login's URLs are
// recognised), and the saved conversation account (the "account" of the last message
// received, put on the next message packed and then cleared).
//
// Values put into URLs are percent-escaped (lmApi_stringByEscapingForURLArgument). A
// message written to the pasteboard whose URL then does not open is taken off again, so a
// share never stays readable by whichever app looks. Failures answer false or nullopt,
// without logging. Main thread, unlocked.
class LMApi {
public:
    static constexpr const char* kApiVersion = "1.5";
    static constexpr size_t kMaxBizNameLength = 1024;    // UTF-16 units
    static constexpr size_t kMaxBizExtMsgLength = 2048;  // UTF-16 units
    static constexpr size_t kMaxCardCount = 40;
    static constexpr size_t kMaxCardIdLength = 1024;      // UTF-16 units
    static constexpr size_t kMaxCardExtMsgLength = 2048;  // UTF-16 units

    // Keeps the app id (an empty one: false, the kept id unchanged), then answers whether
    // the registration record was written (LMApiRegister); the id stays kept either way.
    static bool registerApp(std::string_view appID);
    static bool registerApp(std::string_view appID, const std::optional<std::string>& description);
    // The kept app id; empty before registration.
    static std::string registeredAppID();

    // Whether the Lumechat app opens "lumechat://app/<app id>/"; false before registration.
    static bool isLMAppInstalled();
    // Whether "lumechat://" opens.
    static bool isLMAppSupportApi();
    // The Lumechat app's page in the app store: <store host>/cn/app/id<identifier>?mt=8
    // (LMApiSettings).
    static std::string getLMAppInstallUrl();
    static std::string getApiVersion() { return kApiVersion; }
    // Clears the saved conversation account and opens the Lumechat app.
    static bool openLMApp();

    // Sends a request: login, payment, official-account profile and web view, and cards
    // go inside their URLs; any other record (a share) as a pasteboard message.
    static bool sendReq(const std::shared_ptr<BaseReq>& req);
    // Answers a request of the Lumechat app through a pasteboard message.
    static bool sendResp(const std::shared_ptr<BaseResp>& resp);
    // A login: through the Lumechat app when it is installed, else the web login
    // (WapAuthHandler) presented from viewController, whose cancel answers the delegate.
    static bool sendAuthReq(const std::shared_ptr<SendAuthReq>& req,
                            const std::shared_ptr<UIViewController>& viewController,
                            const std::shared_ptr<LMApiDelegate>& delegate);

    // Turns a URL opened into the application into a record for the delegate; true when
    // the URL was the library's. No delegate: false, and nothing is read or consumed. In
    // order: a login answer ("<app id>://oauth"), a payment answer ("<app id>://pay/..."),
    // the web login's continue URL, a card answer ("<app id>://cardPackage/..."), then any
    // other "<app id>://" URL, for which the message waiting on the pasteboard is read (and
    // consumed) and handed over by its command.
    static bool handleOpenURL(const NSURL& url, const std::shared_ptr<LMApiDelegate>& delegate);

    // Splits a query at "&" and each piece at "=": the key before the first "=", the value
    // up to the next "=" or the end. A piece without "=" is skipped; a later key replaces
    // an earlier one; nothing is unescaped.
    static std::map<std::string, std::string> parseURLParams(std::string_view query);

    // The steps of the above, open for tests.
    static bool handleAuthOpenUrl(const NSURL& url, const std::shared_ptr<LMApiDelegate>& delegate);
    static bool handlePayOpenUrl(const NSURL& url, const std::shared_ptr<LMApiDelegate>& delegate);
    static bool handleAddCardOpenUrl(const NSURL& url,
                                     const std::shared_ptr<LMApiDelegate>& delegate);
    // Writes the message to the pasteboard and answers its "sendreq/?" ("sendresp/?") URL;
    // nullopt (nothing written) when the record cannot be written or stored.
    static std::optional<NSURL> packReq(const std::shared_ptr<BaseReq>& req);
    static std::optional<NSURL> packResp(const std::shared_ptr<BaseResp>& resp);
    static bool auth(const std::shared_ptr<SendAuthReq>& req);
    static bool pay(const std::shared_ptr<PayReq>& req);
    static bool openProfile(const std::shared_ptr<JumpToBizProfileReq>& req);
    static bool jumpToBizWebview(const std::shared_ptr<JumpToBizWebviewReq>& req);
    static bool addCardToLMCardPackageReq(const std::shared_ptr<AddCardToLMCardPackageReq>& req);

    // The saved conversation account; for tests.
    static std::optional<std::string> savedConversationAccount();
};
