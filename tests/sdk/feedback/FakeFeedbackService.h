#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "tests/support/RawHTTPServer.h"

// The feedback service as the tests play it: a loopback server that keeps every request
// byte for byte and answers each path ("/api/v2/user/getuid", ...) with its scripted JSON
// reply (default {"status": 200}); a path may be scripted to close without a reply. While
// alive it is the library's service address.
class FakeFeedbackService {
public:
    struct Seen {
        std::string method, path, query, contentType, body;
    };

    FakeFeedbackService();
    ~FakeFeedbackService();

    // The reply to the path from now on: JSON text as it stands.
    void reply(const std::string& path, std::string json);
    void replyJSON(const std::string& path, const Value& json);
    // An HTTP status other than 200 with the JSON body.
    void replyWithStatus(const std::string& path, int status, std::string json);

    std::vector<Seen> requests() const;
    std::vector<Seen> requestsTo(const std::string& path) const;
    // The query's decoded fields.
    static std::map<std::string, std::string> queryFields(const std::string& query);

    RawHTTPServer& server() { return server_; }

private:
    mutable std::mutex lock_;
    std::map<std::string, std::pair<int, std::string>> replies_;
    std::optional<std::string> previousAddress_;
    // Last, so that it is gone (its thread joined) before the replies it reads.
    RawHTTPServer server_;
};
