#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "tests/cards/CardViewTesting.h"
#include "tests/support/RawHTTPServer.h"
#include "tests/support/TemporaryDirectory.h"
#include "tools/devserver/DevServer.h"

class Book;
class User;

namespace cards_test {

// A request as it left the app: method, endpoint (the path after "/vesk/"), the fields of
// its query, form or multipart body, and the multipart file parts by name.
struct SentRequest {
    struct FilePart {
        std::string fileName, contentType, bytes;
    };
    std::string method, endpoint, contentType;
    std::map<std::string, std::string> fields;
    std::map<std::string, FilePart> files;
    bool isMultipart() const { return contentType.starts_with("multipart/form-data"); }
};

}  // namespace cards_test

// A card test against the local application server: the devserver (its seeded users and
// books, password digests made cheap) behind a recording proxy on 127.0.0.1 that the app's
// server client talks to, so the test reads each request exactly as the app sent it.
// Seeded: 1 林间 (lin, an editor; books 1 "山水之间" with a cover and 2 "夜读"), 2 Kestrel
// (kestrel; book 3 "路上" with a cover), 3 南风, 4 Orion.
class CardServerTest : public CardViewTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Signs in as "lin" or "kestrel" through the app's client and makes that user the
    // signed-in one with their books; nothing else is recorded from the sign-in.
    void signInAs(const std::string& who);
    // The user's page as the server shows it to the signed-in user.
    std::pair<std::shared_ptr<User>, std::vector<std::shared_ptr<Book>>> userPage(
        const std::string& uid);
    // The requests to endpoints since the last clear (pictures aside).
    std::vector<cards_test::SentRequest> sent() const;
    void clearSent();
    // Waits (virtual time standing) until count requests were answered.
    bool waitForSent(size_t count);
    // The address of a picture the server keeps ("seed-cover-1.jpg").
    std::string serverPicture(const std::string& name) const {
        return devServer_->baseURL() + "pic/" + name;
    }
    // Answers the next request to endpoint with status 400 and message, without the server.
    void refuseNext(const std::string& endpoint, const std::string& message);
    // While held, the proxy keeps every reply back (requests are still recorded).
    void holdReplies(bool hold);

    struct ProxyControl;
    std::shared_ptr<ProxyControl> control_;
    TemporaryDirectory pictures_;
    std::unique_ptr<DevServer> devServer_;
    RawHTTPServer proxy_;
    std::optional<std::string> previousServer_;
    size_t skipped_ = 0;  // requests recorded before the last clear
};
