#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The web pages the app opens from outside hosts, stood in for by plain pages of our own
// (HTML with its style inline: no scripts, fonts or pictures from anywhere), which the
// server serves over HTTP:
//   "/pages/about.html", "/pages/privacy.html", "/pages/account.html", "/pages/sponsor.html":
//     the articles of the settings and login screens (关于Vesk, the privacy terms, the
//     public account, sponsoring);
//   "/vozo/u/<number>": the maker's Vozo profile;
//   "/store/<country>/app/<name>/id<number>": the app's page in the phone's app store, which
//     the settings screen's 给「Vesk」好评 opens in the phone's browser;
//   "/vozo/oauth2/authorize": Vozo's login page for apps without the Vozo app: it lists the
//     Vozo accounts to sign in as; choosing one (".../authorize/approve") sends the browser
//     to the app's redirect address with a token, "取消" (".../authorize/cancel") with an
//     error (see DevServer);
//   "/vozo/dpool/ttt/h5/regagreement.php", "/vozo/reg/privacyagreement", "/vozo/wiki/faq":
//     the pages of Vozo's phone-number login;
//   "/feedback_sdk_webview/questions.html": the feedback library's questions page.
// Every page is a whole document in UTF-8. Thread: any (no state).
class DevPages {
public:
    using Query = std::map<std::string, std::string, std::less<>>;
    struct Account {
        std::string account;   // the name the login page signs in as
        std::string nickname;  // what the page shows
    };

    // The article of the name ("about", ...), or nullopt for a name there is none of.
    static std::optional<std::string> article(std::string_view name);
    static std::string vozoProfile(std::string_view number);
    // The app store's page of the app with the store name and number.
    static std::string storePage(std::string_view name, std::string_view number);
    // The page of Vozo's phone-number login at the path (below "/vozo"), or nullopt.
    static std::optional<std::string> vozoDocument(std::string_view path);
    static std::string feedbackQuestions();

    // The login page for the authorize call's query ("client_id", "redirect_uri", ...):
    // the accounts, each a link to approve as it, and a link to cancel; nullopt with the
    // reason in problem when the query names no app or no http(s) redirect address.
    static std::optional<std::string> vozoAuthorize(const Query& query,
                                                    const std::vector<Account>& accounts,
                                                    std::string* problem);
    // Whether the text is an http or https address a login may be sent back to.
    static bool isRedirectAddress(std::string_view address);
    // The redirect address with the pairs added to its query.
    static std::string redirectWith(const std::string& address,
                                    const std::vector<std::pair<std::string, std::string>>& pairs);

    // A page that says what went wrong (a missing page, a login that cannot go on).
    static std::string problemPage(std::string_view title, std::string_view text);
    // The page for an address the server has no page at.
    static std::string missingPage();

    // The text escaped for HTML (text and attribute values).
    static std::string escape(std::string_view text);
    // The text percent-escaped for a query value.
    static std::string queryValue(std::string_view text);
};
