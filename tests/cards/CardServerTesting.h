#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/cards/CardViewTesting.h"
#include "tests/support/DevServerProxy.h"

class Book;
class User;

// A card test against the local application server behind the recording proxy
// (tests/support/DevServerProxy.h says what is seeded), so the test reads each request
// exactly as the app sent it.
class CardServerTest : public CardViewTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Signs in as "lin" or "kestrel" through the app's client and makes that user the
    // signed-in one with their books; nothing else is recorded from the sign-in.
    void signInAs(const std::string& who) {
        ASSERT_TRUE(server().signInAs(who)) << "signed in as " << who;
    }
    // The user's page as the server shows it to the signed-in user.
    std::pair<std::shared_ptr<User>, std::vector<std::shared_ptr<Book>>> userPage(
        const std::string& uid) {
        return server().userPage(uid);
    }
    // The requests to endpoints since the last clear (pictures aside).
    std::vector<SentRequest> sent() const { return proxy_->sent(); }
    void clearSent() { proxy_->clearSent(); }
    // Waits (virtual time standing) until count requests were recorded.
    bool waitForSent(size_t count) { return proxy_->waitForSent(count); }
    // The address of a picture the server keeps ("seed-cover-1.jpg").
    std::string serverPicture(const std::string& name) const { return proxy_->serverPicture(name); }
    // Answers the next request to endpoint with status 400 and message, without the server.
    void refuseNext(const std::string& endpoint, const std::string& message) {
        proxy_->refuseNext(endpoint, message);
    }
    // While held, the proxy keeps every reply back (requests are still recorded).
    void holdReplies(bool hold) { proxy_->holdReplies(hold); }
    DevServerProxy& server() { return *proxy_; }

    std::unique_ptr<DevServerProxy> proxy_;
};
