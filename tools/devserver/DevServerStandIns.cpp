// The server's stand-ins for what the app reaches outside its own server: the web pages it
// opens (DevPages), Vozo's login page for apps without the Vozo app, and the feedback
// service (DevFeedback). Part of DevServer.
#include <httplib.h>

#include <mutex>

#include "platform/foundation/NSJSONSerialization.h"
#include "platform/foundation/NSString.h"
#include "tools/devserver/DevFeedback.h"
#include "tools/devserver/DevPages.h"
#include "tools/devserver/DevServer.h"

namespace {

// The HTML replies of this file go out through here. "no-store" matters because the login page
// lists accounts read from the store at that moment, and a kept copy could show old ones. The
// status is 200 unless the caller gives another.
void sendPage(httplib::Response& response, const std::string& html, int status = 200) {
    response.status = status;
    response.set_header("Cache-Control", "no-store");
    response.set_content(html, "text/html; charset=utf-8");
}

void sendMissingPage(httplib::Response& response) {
    sendPage(response, DevPages::missingPage(), 404);
}

// The request's query, or nullopt when a name or value is not UTF-8.
std::optional<DevPages::Query> pageQuery(const httplib::Request& request) {
    // The parameters come from a multimap, so a name may occur more than once. insert_or_assign
    // keeps the last value: "?a=1&a=2" leaves a = "2".
    DevPages::Query query;
    for (const auto& [key, value] : request.params) {
        // The values are already percent-decoded here, so "%FF" arrives as one byte that is not
        // UTF-8. One bad name or value gives up the whole query; nothing is dropped silently.
        if (!NSString::isValidUTF8(key) || !NSString::isValidUTF8(value)) return std::nullopt;
        query.insert_or_assign(key, value);
    }
    return query;
}

// An absent parameter and an empty one both give "", and serveVozoAuthorize treats the two alike.
std::string queryParam(const DevPages::Query& query, std::string_view key) {
    auto it = query.find(key);
    return it == query.end() ? std::string() : it->second;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> DevServer::appSettings(const std::string& origin) {
    const std::string host =
        origin.substr(origin.find("://") == std::string::npos ? 0 : origin.find("://") + 3);
    // The page addresses below must keep matching the patterns in routeStandIns; change them
    // together. A query such as "?mt=8" takes no part in the matching.
    return {
        {"LumechatAPIBaseURL", origin + "/lumechat"},
        {"VozoAPIBaseURL", origin + "/vozo"},
        {"PrivacyArticleURL", origin + "/pages/privacy.html"},
        {"AboutArticleURL", origin + "/pages/about.html"},
        {"LumechatAccountArticleURL", origin + "/pages/account.html"},
        {"SponsorArticleURL", origin + "/pages/sponsor.html"},
        {"VozoProfileURL", origin + "/vozo/u/5283916472?topnav=1&wvr=6&topsug=1&is_all=1"},
        {"AppStoreURL", origin + "/store/cn/app/vesk/id952531862?mt=8"},
        {"Vozo.AuthorizePageHost", origin + "/vozo"},
        {"Vozo.RegistrationAgreementHost", origin + "/vozo"},
        {"Vozo.PrivacyAgreementHost", origin + "/vozo"},
        {"Vozo.FAQPage", origin + "/vozo/wiki/faq"},
        {"Feedback.ServiceAddress", origin},
        {"Feedback.QuestionsHost", host},
    };
}

// Handlers that need the server's state capture this, so the DevServer must outlive the serving of
// requests.
void DevServer::routeStandIns(httplib::Server& server) {
    server.Get(R"(/pages/([a-z]+)\.html)", [](const httplib::Request& q, httplib::Response& s) {
        if (auto page = DevPages::article(std::string(q.matches[1])))
            sendPage(s, *page);
        else
            sendMissingPage(s);
    });
    server.Get(R"(/vozo/u/([0-9]{1,20}))", [](const httplib::Request& q, httplib::Response& s) {
        sendPage(s, DevPages::vozoProfile(std::string(q.matches[1])));
    });
    // A pattern must match the whole path. "/store/cn/app/vesk/id952531862" gives matches[1] =
    // "vesk" and matches[2] = "952531862"; the country code is checked for its form but not passed
    // on.
    server.Get(
        R"(/store/[a-z]{2}/app/([a-z0-9-]{1,40})/id([0-9]{1,12}))",
        [](const httplib::Request& q, httplib::Response& s) {
            sendPage(s, DevPages::storePage(std::string(q.matches[1]), std::string(q.matches[2])));
        });
    for (const char* path :
         {"/dpool/ttt/h5/regagreement.php", "/reg/privacyagreement", "/wiki/faq"}) {
        // The route carries the "/vozo" prefix but the document is looked up without it:
        // "/vozo/wiki/faq" asks for "/wiki/faq". The handler copies the pointer, which stays valid
        // because it points to a string literal.
        server.Get(std::string("/vozo") + path,
                   [path](const httplib::Request&, httplib::Response& s) {
                       sendPage(s, DevPages::vozoDocument(path).value_or(""));
                   });
    }
    // One handler serves three addresses. The optional group is empty for the login page itself,
    // and "/approve" or "/cancel" for its answers.
    server.Get(
        R"(/vozo/oauth2/authorize(/approve|/cancel)?)",
        [this](const httplib::Request& q, httplib::Response& s) { serveVozoAuthorize(q, s); });
    server.Get("/feedback_sdk_webview/questions.html",
               [](const httplib::Request&, httplib::Response& s) {
                   sendPage(s, DevPages::feedbackQuestions());
               });

    // The post flag picks both the method and whether a body is read. A new call of the service
    // needs only a row here and a DevFeedback method of this signature.
    const struct {
        const char* path;
        bool post;
        DevReply (DevFeedback::*handler)(const DevRequest&);
    } feedbackCalls[] = {
        {"/api/v2/user/getuid", false, &DevFeedback::getUid},
        {"/api/v2/user/update", true, &DevFeedback::updateUser},
        {"/api/v2/feedback/new", true, &DevFeedback::newThread},
        {"/api/v2/feedback/reply/new", true, &DevFeedback::newReply},
        {"/api/v2/feedback/reply/show", false, &DevFeedback::showReplies},
    };
    // The table is local and gone when requests arrive, so each handler below captures its own
    // copy of the member pointer.
    for (const auto& call : feedbackCalls) {
        if (call.post) {
            server.Post(call.path,
                        [this, handler = call.handler](
                            const httplib::Request& q, httplib::Response& s,
                            const httplib::ContentReader& r) { serveFeedback(q, s, &r, handler); });
        } else {
            server.Get(call.path, [this, handler = call.handler](const httplib::Request& q,
                                                                 httplib::Response& s) {
                serveFeedback(q, s, nullptr, handler);
            });
        }
    }
}

// Gathers query and body into one DevRequest, checks the text, runs the handler under the store's
// lock and sends its reply as JSON. A null reader means a GET, for which no body is read.
void DevServer::serveFeedback(const httplib::Request& request, httplib::Response& response,
                              const httplib::ContentReader* reader,
                              DevReply (DevFeedback::*handler)(const DevRequest&)) {
    auto send = [&response](const DevReply& reply) {
        response.status = reply.status;
        response.set_header("Cache-Control", "no-store");
        // When the body cannot be turned into JSON, "{}" is sent with the status unchanged, so the
        // client still gets an object to parse.
        std::optional<Data> body = NSJSONSerialization::dataWithJSONObject(reply.body);
        response.set_content(body ? body->toString() : std::string("{}"),
                             "application/json; charset=utf-8");
    };
    DevRequest call;
    for (const auto& [key, value] : request.params) call.params.insert_or_assign(key, value);
    if (DevReply refusal; reader && !readBody(request, *reader, call, &refusal)) {
        send(refusal);
        return;
    }
    // This runs after readBody so that it covers the body's fields as well as the query's, and
    // before the handler, which therefore sees UTF-8 only.
    for (const auto& [key, value] : call.params) {
        if (!NSString::isValidUTF8(key) || !NSString::isValidUTF8(value)) {
            DevReply refusal;
            refusal.status = 400;
            // Refusals found here use "error_msg" and repeat the status in the body, unlike the
            // "errormsg" of the application's endpoints.
            refusal.body =
                Value::dictionary({{"status", 400}, {"error_msg", "a field is not UTF-8"}});
            send(refusal);
            return;
        }
    }
    DevReply reply;
    {
        // Only the handler runs under the lock. Reading the body and sending the reply stay
        // outside, so a slow client does not hold up other requests.
        std::lock_guard lock(storeMutex_);
        reply = (feedback_.get()->*handler)(call);
    }
    send(reply);
}

void DevServer::serveVozoAuthorize(const httplib::Request& request, httplib::Response& response) {
    const std::optional<DevPages::Query> query = pageQuery(request);
    if (!query) {
        sendPage(response, DevPages::problemPage("Vozo 登录", "请求的参数不是 UTF-8 文字。"), 400);
        return;
    }
    // As an authorization server does: an app it does not know, or a redirect address other
    // than the one registered for the app, gets a page that says so and is sent nowhere.
    // (A request without an app or without a redirect address is named below.)
    const std::string client = queryParam(*query, "client_id");
    const std::string redirect = queryParam(*query, "redirect_uri");
    // Both checks come before the branch on the answer, so they cover the login page, approval and
    // cancelling alike. Empty values pass them and are dealt with further down.
    if (!client.empty() && !outside_->isVozoApp(client)) {
        sendPage(response,
                 DevPages::problemPage("Vozo 登录", "应用 " + client + " 没有在 Vozo 登记。"), 400);
        return;
    }
    if (!client.empty() && !redirect.empty() && !outside_->isVozoRedirect(client, redirect)) {
        sendPage(response,
                 DevPages::problemPage(
                     "Vozo 登录", "这个登录请求的回调地址（redirect_uri）不是应用登记的地址。"),
                 400);
        return;
    }
    const std::string answer = request.matches[1];
    if (answer.empty()) {
        std::vector<DevPages::Account> accounts;
        {
            // The accounts are gathered under the lock, and the page is built from the local list
            // after its release.
            std::lock_guard lock(storeMutex_);
            for (auto& [account, nickname] : outside_->vozoAccounts())
                accounts.push_back({std::move(account), std::move(nickname)});
        }
        std::string problem;
        if (auto page = DevPages::vozoAuthorize(*query, accounts, &problem))
            sendPage(response, *page);
        else
            sendPage(response, DevPages::problemPage("Vozo 登录", problem), 400);
        return;
    }
    // Only "/approve" and "/cancel" get here. An empty client skipped both checks above, so it has
    // to be stopped before anything is redirected.
    if (client.empty() || !DevPages::isRedirectAddress(redirect)) {
        sendPage(response, DevPages::problemPage("Vozo 登录", "这个登录请求不完整。"), 400);
        return;
    }
    // Either outcome fills these pairs, and the one redirect at the end carries them to the app.
    std::vector<std::pair<std::string, std::string>> pairs;
    if (answer == "/cancel") {
        pairs = {{"error", "access_denied"},
                 {"error_code", std::to_string(DevOutsideLogin::kVozoAccessDenied)},
                 {"error_description", "用户取消了登录"}};
    } else {
        DevOutsideLogin::Call call;
        call.params = {{"appkey", client}, {"account", queryParam(*query, "account")}};
        call.origin = origin(request);
        DevReply grant;
        {
            std::lock_guard lock(storeMutex_);
            grant = outside_->vozoAuthorize(call);
        }
        // A failed grant of whatever status becomes a page with status 400, and the browser is not
        // sent back to the app.
        if (grant.status != 200) {
            sendPage(response, DevPages::problemPage("Vozo 登录", "这个账号不能登录。"), 400);
            return;
        }
        // Just these four fields of the grant reach the app, each as text because the redirect's
        // pairs are strings.
        for (const char* key : {"access_token", "expires_in", "refresh_token", "uid"})
            pairs.emplace_back(key, grant.body[key].stringValue());
    }
    // This reply bypasses sendPage, so it sets the header itself. After an approval the redirect
    // address contains the tokens and must not be kept in a cache.
    response.set_header("Cache-Control", "no-store");
    response.set_redirect(DevPages::redirectWith(redirect, pairs));
}
