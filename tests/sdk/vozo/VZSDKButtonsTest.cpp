// The follow and comment buttons against the fake service on loopback HTTPS, the pages in
// the real browser engine. Groups: the relation query (the look it gives, and back); the
// follow page (its parameters, a result "1", the handler's success flag); the comment
// page's parameters; a released button hearing nothing; pictures of both looks.
#include <gtest/gtest.h>

#include "platform/graphics/UIColor.h"
#include "platform/uikit/UILabel.h"
#include "sdk/vozo/VZHttpRequest+VozoAPI.h"
#include "sdk/vozo/VZSDKNormalWebRequest.h"
#include "sdk/vozo/ui/VZSDKBasicButton.h"
#include "sdk/vozo/ui/VZSDKNormalWebViewController.h"
#include "tests/sdk/vozo/VozoWebScreenTest.h"
#include "tests/support/PictureFiles.h"

namespace {

// Holds one call of a button's completion handler, as the tests below record it. The settings are
// pointed at the fake service before a button exists; a follow button made by followButton() then
// asks for the relation unprompted, and its look follows the answer without a handler call. A tap
// opens a new web page, and the handler is called once that page has been given values and has
// closed. The relation is a number throughout: 0 means followed (已关注) and 1 means not followed
// (关注).
struct ButtonAnswer {
    bool success = false;
    std::optional<Value> userInfo;
    std::shared_ptr<VZSDKBasicButton> button;
};

class VZSDKButtonsTest : public VozoWebScreenTest {
protected:
    // The base SetUp has to run first, because the server whose address goes into the settings
    // comes from it. The current settings are copied before the host is changed, so the override
    // keeps their other values.
    void SetUp() override {
        VozoWebScreenTest::SetUp();
        VZSDKSettings settings = VZSDKSettings::current();
        settings.openAPIHost = server_->baseURL();
        VZSDKSettings::setOverride(settings);
        server_->setReply(VZSDKRelationshipButton::kFollowPath, page("关注"));
        server_->setReply(VZSDKCommentButton::kCommentsPath, page("热评"));
    }
    void relationReply(const char* json, int status = 200) {
        server_->setReply("/2/friendships/show.json", TestHTTPServer::Reply::json(json, status));
    }
    // The handler writes through a reference, so the vector must outlive every button that holds
    // it; the tests declare it before the button. Each record also keeps its button alive through
    // a strong pointer.
    VZSDKBasicButton::CompletionHandler recordInto(std::vector<ButtonAnswer>& answers) {
        return [&answers](const std::shared_ptr<VZSDKBasicButton>& button, bool success,
                          const std::optional<Value>& info) {
            answers.push_back({success, info, button});
        };
    }
    // The first ID is the current user and the second the user to follow. The follow page later
    // gets 2002 as "fuid".
    std::shared_ptr<VZSDKRelationshipButton> followButton(std::vector<ButtonAnswer>& answers) {
        auto button = VZSDKRelationshipButton::make(CGRect::make(20, 100, 90, 30), "2.00T", "1001",
                                                    "2002", recordInto(answers));
        window_->addSubview(button);
        return button;
    }
    // The page the button opened: its query as the server saw it.
    Value::Dictionary openedQuery(VZSDKNormalWebViewController& page, const char* path) {
        EXPECT_TRUE(pageLoaded(*page.webView(), 1));
        // Looked up by path and not by position, because a follow button's relation query stands
        // in the same list ahead of the page.
        for (const auto& request : server_->requests())
            if (request.path == path)
                return VozovAVA::queryDictionaryOfURLQuery(request.query, NSUTF8StringEncoding);
        ADD_FAILURE() << "no request for " << path;
        return {};
    }
    // The open page hands over values and is closed by its button; the answer comes after.
    void finishPage(VZSDKNormalWebViewController& page, Value::Dictionary values) {
        // The handler is called on closing and reports these values, so they have to be in the
        // page before the close button is pressed.
        page.didReceiveWithResponseInfo(values);
        page.closeBtnClicked();
        finishLeaving();
    }
};

}  // namespace

TEST_F(VZSDKButtonsTest, TheRelationQueryGivesTheLookAndCanTurnItBack) {
    struct Case {
        const char* name;
        const char* reply;
        int status;
        uint64_t before;  // the relation when the answer comes
        uint64_t after;
    };
    // The query names the current user as target and the other as source, so "followed_by" under
    // "source" says whether the current user follows the other. A missing "followed_by" leaves the
    // look alone, while a missing "source" or a refused query sets 1. Those rows start at 0 so
    // that a kept look and a reset one can be told apart.
    const Case cases[] = {
        {"follows", R"({"source":{"followed_by":true},"target":{"following":true}})", 200, 1, 0},
        {"does not follow", R"({"source":{"followed_by":false}})", 200, 1, 1},
        {"no followed_by keeps the look", R"({"source":{}})", 200, 0, 0},
        {"no source turns it back", R"({"target":{}})", 200, 0, 1},
        {"a refused query shows 关注", R"({"error":"token_out_of_date","error_code":36104})", 400,
         0, 1},
    };
    std::vector<ButtonAnswer> answers;
    // The server's list is not cleared between cases, so the expected count grows by one with each
    // query.
    size_t requests = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        relationReply(c.reply, c.status);
        auto button = std::make_shared<VZSDKRelationshipButton>(CGRect::make(0, 0, 90, 30));
        button->accessToken = "2.00T";
        button->currentUserID = "1001";
        button->followUserID = "2002";
        // Set before the query starts, so that the value read afterwards is the work of the answer
        // alone.
        button->setCurrentRelationShip(c.before);
        button->checkCurrentRelationship();
        EXPECT_GT(button.use_count(), 1);  // the query keeps it until its answer
        ++requests;
        ASSERT_TRUE(
            clock_.runUntil([&] { return server_->requestCount() >= requests; }, kEngineWait));
        // Answered once the query lets it go (an answer that keeps the look changes nothing
        // to wait for).
        ASSERT_TRUE(clock_.runUntil([&] { return button.use_count() == 1; }, kEngineWait));
        EXPECT_EQ(button->currentRelationShip(), c.after);
        const char* title = c.after == 0 ? "已关注" : "关注";
        EXPECT_EQ(button->currentTitle(), title);
        EXPECT_EQ(button->accessibilityLabel(), title);
    }
    // A button its owner let go of lives until the answer comes, then goes.
    relationReply(cases[0].reply, cases[0].status);
    auto button = std::make_shared<VZSDKRelationshipButton>(CGRect::make(0, 0, 90, 30));
    button->accessToken = "2.00T";
    button->currentUserID = "1001";
    button->followUserID = "2002";
    button->checkCurrentRelationship();
    // The weak pointer watches the button without adding to its count. After reset() the pending
    // query holds the only strong pointer, so expiry marks the moment the query lets go.
    std::weak_ptr<VZSDKRelationshipButton> watch = button;
    button.reset();
    EXPECT_FALSE(watch.expired());
    ++requests;
    ASSERT_TRUE(clock_.runUntil([&] { return server_->requestCount() >= requests; }, kEngineWait));
    ASSERT_TRUE(clock_.runUntil([&] { return watch.expired(); }, kEngineWait));
    // What the query asked: the current user as target, the other as source.
    const auto q =
        VozovAVA::queryDictionaryOfURLQuery(server_->requests().at(0).query, NSUTF8StringEncoding);
    EXPECT_EQ(q.find("target_id")->stringValue(), "1001");
    EXPECT_EQ(q.find("source_id")->stringValue(), "2002");
    EXPECT_EQ(q.find("access_token")->stringValue(), "2.00T");
    EXPECT_TRUE(answers.empty());  // the query never calls the handler
}

TEST_F(VZSDKButtonsTest, AFollowButtonShowsFollowFirstAndFollowedOnceTheAnswerComes) {
    relationReply(R"({"source":{"followed_by":true}})");
    std::vector<ButtonAnswer> answers;
    auto button = followButton(answers);
    // The clock has not run since the button was made, so no answer can have been taken in yet and
    // this is the starting look.
    EXPECT_EQ(button->currentTitle(), "关注");
    EXPECT_EQ(button->currentRelationShip(), 1u);
    ASSERT_TRUE(clock_.runUntil([&] { return button->currentRelationShip() == 0; }, kEngineWait));
    EXPECT_EQ(button->currentTitle(), "已关注");
    // The handler is connected here, so the empty list shows that a change of look through the
    // query is not reported.
    EXPECT_TRUE(answers.empty());
}

TEST_F(VZSDKButtonsTest, TheFollowPageOpensWithTokenAndUserAndItsResultTurnsTheButton) {
    relationReply(R"({"source":{"followed_by":false}})");
    std::vector<ButtonAnswer> answers;
    auto button = followButton(answers);
    // The relation query is let through before the tap; otherwise its answer could arrive later
    // and change the look that the page's result is meant to decide.
    ASSERT_TRUE(clock_.runUntil([&] { return server_->requestCount() >= 1; }, kEngineWait));
    settle();

    button->sendActionsForControlEvents(UIControlEventTouchUpInside);
    // Nothing is leaving yet; the call gives the page just presented time to arrive.
    finishLeaving();
    auto page = presented<VZSDKNormalWebViewController>();
    ASSERT_TRUE(page);
    EXPECT_EQ(page, button->webVC());
    EXPECT_EQ(page->navigationBarTitle(), "Vozo关注");
    const auto q = openedQuery(*page, VZSDKRelationshipButton::kFollowPath);
    EXPECT_EQ(q.find("access_token")->stringValue(), "2.00T");
    EXPECT_EQ(q.find("fuid")->stringValue(), "2002");

    // An answer with an error: success NO, the look stays.
    finishPage(*page, {{"error", "denied"}});
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_FALSE(answers[0].success);
    EXPECT_EQ(answers[0].button, button);
    EXPECT_EQ(button->currentTitle(), "关注");

    // A new page each tap; "result" "1" without an error: followed, success YES.
    button->sendActionsForControlEvents(UIControlEventTouchUpInside);
    finishLeaving();
    auto second = presented<VZSDKNormalWebViewController>();
    ASSERT_TRUE(second);
    // The first page is still held by this test, so its address cannot be reused and unequal
    // pointers really mean a new page.
    EXPECT_NE(second, page);
    // The third request: the relation query, the first page and this one.
    EXPECT_TRUE(pageLoaded(*second->webView(), 3));
    finishPage(*second, {{"result", "1"}, {"code", "0"}});
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_TRUE(answers[1].success);
    EXPECT_EQ(answers[1].userInfo, Value(Value::Dictionary{{"result", "1"}, {"code", "0"}}));
    // The server would still answer "followed_by" false, so the change from 1 to 0 comes from the
    // page's "result" and not from another query.
    EXPECT_EQ(button->currentRelationShip(), 0u);
    EXPECT_EQ(button->currentTitle(), "已关注");
}

TEST_F(VZSDKButtonsTest, ACommentButtonWithOnlyAKeywordSendsTokenAndKeywordAlone) {
    std::vector<ButtonAnswer> answers;
    auto button = VZSDKCommentButton::make(CGRect::make(20, 100, 120, 30), "2.00T", "书摘",
                                           std::nullopt, std::nullopt, recordInto(answers));
    window_->addSubview(button);
    EXPECT_EQ(button->currentTitle(), "Vozo热评");
    settle();
    // settle() gives a stray request time to show itself. Unlike the follow button, this one has
    // no state to ask for when it appears.
    EXPECT_EQ(server_->requestCount(), 0u);  // nothing until it is tapped

    button->sendActionsForControlEvents(UIControlEventTouchUpInside);
    finishLeaving();
    auto page = presented<VZSDKNormalWebViewController>();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->navigationBarTitle(), "Vozo热评");
    const auto q = openedQuery(*page, VZSDKCommentButton::kCommentsPath);
    EXPECT_EQ(q.find("access_token")->stringValue(), "2.00T");
    EXPECT_EQ(q.find("q")->stringValue(), "书摘");
    // An absent value leaves its parameter out altogether; it is not sent as an empty one.
    EXPECT_FALSE(q.contains("url"));
    EXPECT_FALSE(q.contains("category"));

    finishPage(*page, {{"code", "0"}});
    ASSERT_EQ(answers.size(), 1u);
    // Success needs no "result" here: values without an "error" are enough.
    EXPECT_TRUE(answers[0].success);
}

TEST_F(VZSDKButtonsTest, AReleasedButtonHearsNothingFromItsOpenPage) {
    std::vector<ButtonAnswer> answers;
    auto button = VZSDKCommentButton::make(CGRect::make(0, 0, 120, 30), "2.00T", "书摘",
                                           std::nullopt, std::nullopt, recordInto(answers));
    // The button was not added to the window, which would hold a strong pointer and keep it alive
    // past the reset() below.
    button->sendActionsForControlEvents(UIControlEventTouchUpInside);
    finishLeaving();
    auto page = presented<VZSDKNormalWebViewController>();
    ASSERT_TRUE(page);
    ASSERT_TRUE(pageLoaded(*page->webView(), 1));
    std::weak_ptr<VZSDKCommentButton> watch = button;
    button.reset();
    EXPECT_TRUE(watch.expired());  // the open page does not keep it
    // The page still takes values and closes after its button has gone; the handler went with the
    // button, so nothing is recorded.
    finishPage(*page, {{"code", "0"}});
    EXPECT_TRUE(answers.empty());
}

TEST_F(VZSDKButtonsTest, PicturesOfBothFollowLooksAndTheCommentButton) {
    relationReply(R"({"target":{}})");
    auto follow = std::make_shared<VZSDKRelationshipButton>(CGRect::make(40, 120, 90, 30));
    auto followed = std::make_shared<VZSDKRelationshipButton>(CGRect::make(40, 170, 90, 30));
    followed->setCurrentRelationShip(0);
    auto comment = std::make_shared<VZSDKCommentButton>(CGRect::make(40, 220, 120, 30));
    auto backdrop = std::make_shared<UIView>(CGRect::make(0, 0, 375, 667));
    backdrop->setBackgroundColor(UIColor::colorWithWhite(0.95, 1));
    // Added first so that it lies beneath the buttons; added last it would cover them in the
    // picture.
    window_->addSubview(backdrop);
    for (const auto& b :
         {std::static_pointer_cast<UIView>(follow), std::static_pointer_cast<UIView>(followed),
          std::static_pointer_cast<UIView>(comment)})
        window_->addSubview(b);
    // The labels need their final frames both for the picture and for the rectangles that inkOf
    // reads from it.
    window_->layoutIfNeeded();
    auto image = window_->renderImage();
    writePicture(*image, "vozo_follow_and_comment_buttons.png");
    // The follow title in orange, the followed one in grey, the comment title in red-orange.
    auto inkOf = [&](const std::shared_ptr<VZSDKBasicButton>& b, uint32_t color) {
        // pixelAt is given window coordinates, so the label's bounds are converted from its own
        // space first.
        const CGRect label = b->titleLabel()->convertRectToView(b->titleLabel()->bounds(), nullptr);
        int hits = 0;
        // Half-point steps take four samples per square point, so a label of 20 by 10 gives 800.
        for (CGFloat y = label.minY(); y < label.maxY(); y += 0.5)
            for (CGFloat x = label.minX(); x < label.maxX(); x += 0.5)
                if (colorsNear(pixelAt(*image, x, y), color, 40)) ++hits;
        return hits;
    };
    // Letter edges blend with the background, hence the tolerance of 40 and a threshold of a few
    // samples instead of an exact count. The two oranges differ by 48 in green (0x82 against
    // 0x52), so full ink of one does not pass for the other.
    EXPECT_GT(inkOf(follow, 0xFFFF8200), 10);
    EXPECT_GT(inkOf(followed, 0xFF787878), 10);
    EXPECT_GT(inkOf(comment, 0xFFFF5200), 10);
}
