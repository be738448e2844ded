/*
 * Plays an HTTP server from a table of scripted replies keyed by path. Each request is split into
 * its parts on the server's thread, its path is looked up, and the answer is written out as raw
 * HTTP; lock_ guards the table, because a test may change it while requests arrive. Received
 * requests stay raw in server_ and are split again whenever a test asks for them. The constructor
 * points the service address at the server and the destructor puts the earlier address back.
 */
#include "tests/sdk/feedback/FakeFeedbackService.h"

#include "platform/foundation/NSJSONSerialization.h"
#include "platform/foundation/NSString.h"
#include "sdk/feedback/FDFeedbackSettings.h"

namespace {

// For "GET /a?x=1 HTTP/1.1" the spaces are at 3 and 10, the target between them is "/a?x=1", the
// path "/a" and the query "x=1". Without a "?" the whole target is the path.
FakeFeedbackService::Seen fakeServiceParse(const RawHTTPServer::Request& r) {
    FakeFeedbackService::Seen seen;
    const size_t space = r.head.find(' ');
    const size_t end = r.head.find(' ', space + 1);
    seen.method = r.head.substr(0, space);
    const std::string target = r.head.substr(space + 1, end - space - 1);
    const size_t q = target.find('?');
    seen.path = target.substr(0, q);
    seen.query = q == std::string::npos ? "" : target.substr(q + 1);
    seen.contentType = r.header("Content-Type");
    seen.body = r.body;
    return seen;
}

}  // namespace

FakeFeedbackService::FakeFeedbackService() {
    server_.setResponder([this](const RawHTTPServer::Request& r) {
        const Seen seen = fakeServiceParse(r);
        std::pair<int, std::string> answer{200, "{\"status\":200}"};
        {
            // The reply is copied out under the lock, and the response is built after it is
            // released.
            std::lock_guard guard(lock_);
            if (auto it = replies_.find(seen.path); it != replies_.end()) answer = it->second;
        }
        return "HTTP/1.1 " + std::to_string(answer.first) +
               " X\r\nContent-Type: application/json\r\n" +
               "Content-Length: " + std::to_string(answer.second.size()) +
               "\r\nConnection: close\r\n\r\n" + answer.second;
    });
    previousAddress_ =
        FDFeedbackSettings::setOverride(FDFeedbackSettings::kServiceAddress, server_.url(""));
}

FakeFeedbackService::~FakeFeedbackService() {
    server_.setResponder(nullptr);  // a request still coming in no longer reads the replies
    FDFeedbackSettings::setOverride(FDFeedbackSettings::kServiceAddress, previousAddress_);
}

void FakeFeedbackService::reply(const std::string& path, std::string json) {
    std::lock_guard guard(lock_);
    replies_[path] = {200, std::move(json)};
}

void FakeFeedbackService::replyJSON(const std::string& path, const Value& json) {
    reply(path, NSJSONSerialization::dataWithJSONObject(json)->toString());
}

void FakeFeedbackService::replyWithStatus(const std::string& path, int status, std::string json) {
    std::lock_guard guard(lock_);
    replies_[path] = {status, std::move(json)};
}

std::vector<FakeFeedbackService::Seen> FakeFeedbackService::requests() const {
    std::vector<Seen> seen;
    for (const auto& r : server_.requests()) seen.push_back(fakeServiceParse(r));
    return seen;
}

std::vector<FakeFeedbackService::Seen> FakeFeedbackService::requestsTo(
    const std::string& path) const {
    std::vector<Seen> seen;
    for (const auto& s : requests())
        if (s.path == path) seen.push_back(s);
    return seen;
}

// Only values are percent-decoded, not names, and one that cannot be decoded becomes empty.
// "a=1&b&a=2" gives a = "2" and b = "": a repeated name keeps its last value.
std::map<std::string, std::string> FakeFeedbackService::queryFields(const std::string& query) {
    std::map<std::string, std::string> fields;
    size_t start = 0;
    while (start < query.size()) {
        size_t end = query.find('&', start);
        if (end == std::string::npos) end = query.size();
        const std::string piece = query.substr(start, end - start);
        const size_t eq = piece.find('=');
        fields[piece.substr(0, eq)] = NSString::stringByRemovingPercentEncoding(
                                          eq == std::string::npos ? "" : piece.substr(eq + 1))
                                          .value_or("");
        start = end + 1;
    }
    return fields;
}
