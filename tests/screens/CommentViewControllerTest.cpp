// Groups: card mode (title, "getcommentbycard", the end rule, the next page's numeric "ltid",
// the hint once); input (200 units sent, 201 and blanks refused, the toast in the middle while
// the keyboard is up; the reply header neither counted nor sent; a header edited away sends no
// "receiverid"; success clears, puts the comment on top, counts and tells); the menu by who
// looks; deleting through the confirming sheet; a fresh comment without id offers no "删除";
// row heights kept by id and measured anew as comments change; own mode (title,
// "getcommentbyuser", own avatars, swipe to delete, the one-card pager); the pager's comment
// button; a picture with the keyboard up and a reply header; on each phone screen, the input
// bar and its send button above the keyboard while typing, and a refusal clear of them.
#include <gtest/gtest.h>

#include "app/AccountManager.h"
#include "app/MainViewController.h"
#include "app/SystemConfigManager.h"
#include "app/TextCard.h"
#include "app/User.h"
#include "app/VeskComment.h"
#include "cards/CommentTableViewCell.h"
#include "cards/LoadMoreTableViewCell.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/NSString.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/uikit/KeyboardDriver.h"
#include "platform/uikit/TouchDriver.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIKeyboard.h"
#include "platform/uikit/UINavigationItem.h"
#include "platform/uikit/UITabBar.h"
#include "platform/uikit/UITableView.h"
#include "screens/CommentViewController.h"
#include "screens/DetailTextCardViewController.h"
#include "screens/UserInfoViewController.h"
#include "tests/screens/ListScreenTesting.h"
#include "tests/support/PhoneScreens.h"
#include "tests/support/PictureFiles.h"
#include "ui/QVActioinSheetItem.h"
#include "ui/QVActionSheet.h"
#include "ui/QVHint.h"

namespace {

class CommentViewControllerTest : public ListScreenTest {
protected:
    void SetUp() override {
        ListScreenTest::SetUp();
        // The one-time hints cover the window; tests of them clear their flag.
        auto config = SystemConfigManager::sharedManager();
        config->setConfig(SystemConfigManager::kHasShowHintClickComment, Value(1));
        config->setConfig(SystemConfigManager::kHasShowHintSwipeDeleteComment, Value(1));
    }
    static std::shared_ptr<TextCard> commentCard(const std::string& id, int comments) {
        auto card = std::make_shared<TextCard>();
        card->textCardId = id;
        card->commentCount = comments;
        return card;
    }
    // The screen as the pager (card) or the user page (own mode) opens it, refreshed.
    std::shared_ptr<CommentViewController> openComments(std::shared_ptr<TextCard> card,
                                                        size_t requests = 1) {
        auto screen = std::make_shared<CommentViewController>();
        screen->isMyComment = !card;
        screen->textCard = std::move(card);
        screen->shouldRefresh = true;
        push(screen);
        waitForComments(*screen, requests);
        return screen;
    }
    void waitForComments(CommentViewController& screen, size_t requests) {
        const char* endpoint = screen.isMyComment ? "getcommentbyuser" : "getcommentbycard";
        ASSERT_TRUE(waitFor([&] { return proxy_->sentTo(endpoint).size() >= requests; }));
        ASSERT_TRUE(waitFor([&] { return screen.refreshCount() > 0 && !screen.isLoadingMore(); }));
        advance(1.5);
    }
    static std::vector<std::string> commentTexts(const CommentViewController& screen) {
        std::vector<std::string> texts;
        for (const auto& comment : screen.commentList()) texts.push_back(comment->content);
        return texts;
    }
    std::shared_ptr<QVActionSheet> commentSheet() const {
        std::shared_ptr<QVActionSheet> found;
        std::function<void(const std::shared_ptr<UIView>&)> walk = [&](const auto& view) {
            if (auto sheet = std::dynamic_pointer_cast<QVActionSheet>(view)) found = sheet;
            for (const auto& child : view->subviews()) walk(child);
        };
        walk(window_);
        return found;
    }
    static std::vector<std::string> sheetTitles(const QVActionSheet& sheet) {
        std::vector<std::string> titles;
        for (const auto& item : sheet.items)
            if (auto row = std::dynamic_pointer_cast<QVActioinSheetItem>(item))
                titles.push_back(row->titleForState(UIControlStateNormal).value_or(""));
        return titles;
    }
    // Taps the comment at row and answers the menu's titles; the sheet stays open.
    std::vector<std::string> menuOf(CommentViewController& screen, NSInteger row) {
        auto table = screen.mainTableView.lock();
        auto cell = std::dynamic_pointer_cast<CommentTableViewCell>(
            table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(row, 0)));
        if (!cell) return {"(no cell)"};
        tapView(cell->contentLabel.lock());
        advance(0.5);
        auto sheet = commentSheet();
        return sheet ? sheetTitles(*sheet) : std::vector<std::string>{"(no sheet)"};
    }
    void chooseInSheet(const std::string& title) {
        auto sheet = commentSheet();
        ASSERT_TRUE(sheet);
        for (const auto& item : sheet->items)
            if (auto row = std::dynamic_pointer_cast<QVActioinSheetItem>(item))
                if (row->titleForState(UIControlStateNormal).value_or("") == title) {
                    row->sendActionsForControlEvents(UIControlEventTouchUpInside);
                    advance(0.5);
                    return;
                }
        FAIL() << "no row " << title;
    }
    void closeSheet() {
        if (auto sheet = commentSheet()) sheet->onTapCancel();
        advance(0.5);
    }
    void tapView(const std::shared_ptr<UIView>& view) {
        ASSERT_TRUE(view);
        const CGRect box = view->convertRectToView(view->bounds(), nullptr);
        touch_.tap(CGPoint::make(box.midX(), box.midY()));
        settle();
    }
    void send(CommentViewController& screen) {
        screen.sendButton.lock()->sendActionsForControlEvents(UIControlEventTouchUpInside);
        settle();
    }
    // The notification standing in the window, with its position.
    std::vector<std::pair<std::string, int64_t>> commentToasts() const {
        std::vector<std::pair<std::string, int64_t>> toasts;
        for (const auto& view : window_->subviews())
            if (auto notice = std::dynamic_pointer_cast<QVTextNotificationView>(view))
                if (auto label = notice->messageLabel.lock())
                    toasts.emplace_back(label->text(), notice->position);
        return toasts;
    }

    TouchDriver touch_;
};

}  // namespace

TEST_F(CommentViewControllerTest, CardModeRefreshesPagesByNumericIdAndHintsOnce) {
    SystemConfigManager::sharedManager()->setConfig(SystemConfigManager::kHasShowHintClickComment,
                                                    Value(0));
    auto screen = openComments(commentCard("1", 2));
    EXPECT_EQ(screen->title(), "感悟(2)");
    // Card 1: Kestrel's comment and lin's reply, newest first; two is fewer than a page.
    EXPECT_EQ(commentTexts(*screen),
              (std::vector<std::string>{"谢谢，one of my favourites。", "好一个坐看云起。"}));
    auto sent = proxy_->sentTo("getcommentbycard");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, "POST");
    EXPECT_EQ(sent[0].fields, (std::map<std::string, std::string>{{"cardid", "1"}, {"v", "2"}}));
    EXPECT_TRUE(screen->noMoreData());
    auto hint =
        std::find_if(window_->subviews().begin(), window_->subviews().end(),
                     [](const auto& v) { return std::dynamic_pointer_cast<QVHint>(v) != nullptr; });
    EXPECT_NE(hint, window_->subviews().end());
    EXPECT_EQ(SystemConfigManager::sharedManager()
                  ->getConfig(SystemConfigManager::kHasShowHintClickComment)
                  ->integerValue(0),
              1);

    // A full page of 20 leaves the list open; its footer asks for the next page by the last
    // id as a number; an empty page ends it.
    Value page = Value::emptyArray();
    for (int i = 0; i < 20; ++i)
        page.push_back(Value::dictionary(
            {{"commentid", 500 - i},
             {"content", "第" + std::to_string(i + 1) + "条"},
             {"creator", Value::dictionary({{"uid", "2"}, {"username", "Kestrel"}})}}));
    proxy_->answerNext("getcommentbycard",
                       DevServerProxy::Reply::json(Value::dictionary({{"commentlist", page}})));
    proxy_->clearSent();
    screen->onRefresh();
    ASSERT_TRUE(waitFor([&] { return screen->commentList().size() == 20; }));
    EXPECT_FALSE(screen->noMoreData());
    auto table = screen->mainTableView.lock();
    table->setContentOffset(CGPoint{0, table->contentSize().height - 600});
    settle();
    waitForComments(*screen, 2);
    // The footer shows again after the second page and asks for the third, which is empty.
    ASSERT_TRUE(waitFor([&] { return screen->noMoreData() && !screen->isLoadingMore(); }));
    sent = proxy_->sentTo("getcommentbycard");
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[1].fields,
              (std::map<std::string, std::string>{{"cardid", "1"}, {"ltid", "481"}, {"v", "2"}}));
    // Below 481 the server has card 1's two comments; below those, nothing, which ends it.
    EXPECT_EQ(sent[2].fields.at("ltid"), "1");
    EXPECT_TRUE(screen->noMoreData());
    EXPECT_EQ(screen->commentList().size(), 22u);
}

TEST_F(CommentViewControllerTest, InputIsTrimmedCountedInUtf16AndRefusedWithItsToast) {
    auto card = commentCard("7", 1);
    auto screen = openComments(card);
    const std::string twoHundred = std::string(190, 'a') + "一二三四五六七八九十";
    ASSERT_EQ(NSString::length(twoHundred), 200u);
    struct Case {
        const char* name;
        std::string text;
        bool keyboard;
        const char* refusal;  // null: sent
        int64_t position;
    } cases[] = {
        {"blank", " \n\t \n", false, "内容为空", 1},
        {"201 units", twoHundred + "x", false, "内容不可超过200字符", 1},
        {"201 units, keyboard up", twoHundred + "😀", true, "内容不可超过200字符", 0},
        {"200 units after trimming", "  \n" + twoHundred + "\n ", false, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        proxy_->clearSent();
        if (c.keyboard) {
            screen->commentTextView()->becomeFirstResponder();
            advance(0.5);
            ASSERT_TRUE(UIKeyboard::isVisible());
            EXPECT_TRUE(screen->keyboardIsShowing());
            EXPECT_FALSE(screen->maskView.lock()->isHidden());
        }
        screen->commentTextView()->setText(c.text);
        send(*screen);
        if (c.refusal) {
            EXPECT_EQ(commentToasts(),
                      (std::vector<std::pair<std::string, int64_t>>{{c.refusal, c.position}}));
            advance(1.9);
            EXPECT_TRUE(commentToasts().empty());
            EXPECT_TRUE(proxy_->sentTo("newcomment").empty());
        } else {
            ASSERT_TRUE(waitFor([&] { return screen->commentList().size() == 2; }));
            auto sent = proxy_->sentTo("newcomment");
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(sent[0].fields, (std::map<std::string, std::string>{
                                          {"cardid", "7"}, {"content", twoHundred}, {"v", "2"}}));
        }
        if (c.keyboard) {
            screen->hideKeyboard();
            advance(0.5);
            EXPECT_FALSE(screen->keyboardIsShowing());
        }
    }
}

TEST_F(CommentViewControllerTest, ReplyHeaderIsNeitherCountedNorSentAndSuccessTells) {
    auto card = commentCard("1", 2);
    auto screen = openComments(card);
    std::vector<const void*> posted;
    int owner = 0;
    NSNotificationCenter::defaultCenter()->addObserver(
        &owner, [&](const NSNotification& n) { posted.push_back(n.object.identity()); },
        "VeskNotification_NewComment");

    // Reply to Kestrel's comment (row 1): the header goes in front, the keyboard stays down.
    EXPECT_EQ(menuOf(*screen, 1), (std::vector<std::string>{"回复", "删除"}));
    chooseInSheet("回复");
    EXPECT_EQ(screen->commentTextView()->text(), "回复 Kestrel：");
    EXPECT_FALSE(UIKeyboard::isVisible());
    // 200 units after the header are accepted: the header is not counted.
    screen->commentTextView()->becomeFirstResponder();
    advance(0.5);
    ASSERT_TRUE(KeyboardDriver::typeText("多谢"));
    screen->commentTextView()->setText(screen->commentTextView()->text() + std::string(198, 'z'));
    send(*screen);
    ASSERT_TRUE(waitFor([&] { return screen->commentList().size() == 3; }));
    advance(1);
    auto sent = proxy_->sentTo("newcomment");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].fields,
              (std::map<std::string, std::string>{{"cardid", "1"},
                                                  {"content", "多谢" + std::string(198, 'z')},
                                                  {"receiverid", "2"},
                                                  {"v", "2"}}));
    // Cleared, on top, counted and told.
    EXPECT_EQ(screen->commentTextView()->text(), "");
    EXPECT_FALSE(screen->commentReceiver());
    EXPECT_FALSE(UIKeyboard::isVisible());
    auto top = screen->commentList().front();
    EXPECT_EQ(top->content, "多谢" + std::string(198, 'z'));
    EXPECT_EQ(top->receiver->uid, "2");
    EXPECT_EQ(top->creator->uid, "1");
    EXPECT_EQ(card->commentCount, 3);
    EXPECT_EQ(screen->title(), "感悟(3)");
    EXPECT_EQ(posted, std::vector<const void*>{card.get()});
    // The devserver's reply gives no id: the reply is taken from the first page with its id,
    // so the writer may delete it at once.
    ASSERT_TRUE(waitFor([&] { return !screen->commentList().front()->commentId.empty(); }));
    top = screen->commentList().front();
    EXPECT_EQ(top->content, "多谢" + std::string(198, 'z'));
    EXPECT_EQ(top->receiver->uid, "2");
    EXPECT_EQ(menuOf(*screen, 0), std::vector<std::string>{"删除"});
    closeSheet();

    // A header edited away: a comment on the card, without "receiverid".
    proxy_->clearSent();
    menuOf(*screen, 2);
    chooseInSheet("回复");
    screen->commentTextView()->setText("回复 Kestre 好");
    send(*screen);
    ASSERT_TRUE(waitFor([&] { return screen->commentList().size() == 4; }));
    sent = proxy_->sentTo("newcomment");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].fields, (std::map<std::string, std::string>{
                                  {"cardid", "1"}, {"content", "回复 Kestre 好"}, {"v", "2"}}));
    NSNotificationCenter::defaultCenter()->removeObserver(&owner);
}

TEST_F(CommentViewControllerTest, MenuDependsOnWhoLooksAndDeletingLowersTheCount) {
    struct Case {
        const char* name;
        const char* who;
        const char* card;
        NSInteger row;
        std::vector<std::string> menu;
    } cases[] = {
        {"writer", "kestrel", "1", 1, {"删除"}},
        {"card's author on another's comment", "lin", "1", 1, {"回复", "删除"}},
        {"editor, neither", "lin", "11", 0, {"回复", "【Admin】删除评论"}},
        {"anyone else", "kestrel", "11", 0, {"回复"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(proxy_->signInAs(c.who));
        proxy_->clearSent();
        auto screen = openComments(commentCard(c.card, 2));
        EXPECT_EQ(menuOf(*screen, c.row), c.menu);
        closeSheet();
        navigation_->popViewControllerAnimated(false);
        settle();
    }

    // The author deletes Kestrel's comment through the confirming sheet.
    ASSERT_TRUE(proxy_->signInAs("lin"));
    auto card = commentCard("1", 2);
    auto screen = openComments(card);
    const std::string id = screen->commentList()[1]->commentId;
    menuOf(*screen, 1);
    chooseInSheet("删除");
    EXPECT_EQ(sheetTitles(*commentSheet()), std::vector<std::string>{"确定删除"});
    chooseInSheet("确定删除");
    ASSERT_TRUE(waitFor([&] { return screen->commentList().size() == 1; }));
    advance(0.5);
    EXPECT_EQ(proxy_->sentTo("deletecomment").at(0).fields.at("commentid"), id);
    EXPECT_EQ(card->commentCount, 1);
    EXPECT_EQ(screen->title(), "感悟(1)");
    // A reply carrying the new comment's id makes it deletable at once.
    proxy_->answerNext("newcomment",
                       DevServerProxy::Reply::json(Value::dictionary({{"commentid", 77}})));
    screen->commentTextView()->setText("新的");
    send(*screen);
    ASSERT_TRUE(waitFor([&] { return screen->commentList().size() == 2; }));
    EXPECT_EQ(screen->commentList().front()->commentId, "77");
    EXPECT_EQ(menuOf(*screen, 0), std::vector<std::string>{"删除"});
    closeSheet();
}

// The post's reply carries no id; the screen learns it from the server at once, without the
// list going blank or moving, and the writer deletes the comment straight away: the server
// no longer has it.
TEST_F(CommentViewControllerTest, AFreshCommentCanBeDeletedAtOnce) {
    auto card = commentCard("1", 2);
    auto screen = openComments(card);
    const std::vector<std::string> before = commentTexts(*screen);
    proxy_->clearSent();
    screen->commentTextView()->setText("刚写下的感悟");
    send(*screen);
    ASSERT_TRUE(waitFor([&] { return screen->commentList().size() == 3; }));
    std::vector<std::string> shown = before;
    shown.insert(shown.begin(), "刚写下的感悟");
    EXPECT_EQ(commentTexts(*screen), shown);
    const auto table = screen->mainTableView.lock();
    const CGPoint offset = table->contentOffset();
    ASSERT_TRUE(waitFor([&] { return !screen->commentList().front()->commentId.empty(); }));
    // The same rows, in the same place.
    EXPECT_EQ(commentTexts(*screen), shown);
    EXPECT_EQ(table->numberOfRowsInSection(0), 4);
    EXPECT_EQ(table->contentOffset().y, offset.y);
    EXPECT_EQ(proxy_->sentTo("getcommentbycard").size(), 1u);
    const std::string id = screen->commentList().front()->commentId;

    EXPECT_EQ(menuOf(*screen, 0), std::vector<std::string>{"删除"});
    advance(0.5);
    writePicture(*window_->renderImage(), "CommentViewController-fresh-comment-menu.png");
    chooseInSheet("删除");
    chooseInSheet("确定删除");
    ASSERT_TRUE(waitFor([&] { return screen->commentList().size() == 2; }));
    advance(0.5);
    EXPECT_EQ(proxy_->sentTo("deletecomment").at(0).fields.at("commentid"), id);
    EXPECT_EQ(commentTexts(*screen), before);
    EXPECT_EQ(card->commentCount, 2);

    // Asked afresh, the server lists the card's comments without it.
    std::optional<Value> listed;
    QVHttpJsonOperationManager::sharedManager()->httpGetJsonFromUrlByPost(
        "getcommentbycard", Value::dictionary({{"cardid", "1"}}),
        [&](const auto&, const HNResponseObject& reply) { listed = *reply.value(); },
        [&](const auto&, const NSError&) { listed = Value(); });
    ASSERT_TRUE(waitFor([&] { return listed.has_value(); }));
    std::vector<std::string> ids, texts;
    for (const Value& comment : (*listed)["commentlist"].asArray()) {
        ids.push_back(comment["commentid"].stringValue());
        texts.push_back(comment["content"].stringValue());
    }
    EXPECT_EQ(texts, before);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), id), 0);
}

namespace {

// A reply of comments by Kestrel with these ids and texts, newest first.
DevServerProxy::Reply commentPageOf(const std::vector<std::pair<int, std::string>>& comments) {
    Value list = Value::emptyArray();
    for (const auto& [id, text] : comments)
        list.push_back(Value::dictionary(
            {{"commentid", std::to_string(id)},
             {"content", text},
             {"creator", Value::dictionary({{"uid", "2"}, {"username", "Kestrel"}})}}));
    return DevServerProxy::Reply::json(Value::dictionary({{"commentlist", list}}));
}

}  // namespace

// Heights are kept by comment id; a kept height that outlived its comment's change, its
// deletion (rows shift up) or the table's width would show as a row of the wrong height.
TEST_F(CommentViewControllerTest, RowHeightsFollowChangedRemovedAndResizedComments) {
    auto screen = openComments(commentCard("1", 2));
    auto table = screen->mainTableView.lock();
    auto expectMeasuredRows = [&](const char* step) {
        SCOPED_TRACE(step);
        table->reloadData();
        table->layoutIfNeeded();
        const auto& list = screen->commentList();
        for (size_t row = 0; row < list.size(); ++row)
            EXPECT_EQ(table->rectForRowAtIndexPath(NSIndexPath::indexPathForRow(NSInteger(row), 0))
                          .size.height,
                      CommentViewController::measureCommentHeight(*table, *list[row], false))
                << "row " << row;
    };
    const std::string line = "读到这里忽然很想家，窗外的雨一直下。";
    auto refreshWith = [&](DevServerProxy::Reply reply, size_t count) {
        proxy_->answerNext("getcommentbycard", std::move(reply));
        const uint64_t before = screen->refreshCount();
        screen->onRefresh();
        ASSERT_TRUE(waitFor([&] { return screen->refreshCount() > before; }));
        ASSERT_EQ(screen->commentList().size(), count);
    };

    refreshWith(commentPageOf({{900, "短"}, {899, line}, {898, "也短"}}), 3);
    expectMeasuredRows("first reply");
    const CGFloat shortRow =
        table->rectForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0)).size.height;
    refreshWith(commentPageOf({{900, line + line + line + line}, {899, line}, {898, "也短"}}), 3);
    expectMeasuredRows("the same ids, the first comment longer");
    EXPECT_GT(table->rectForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0)).size.height,
              shortRow);

    proxy_->answerNext("deletecomment", DevServerProxy::Reply::json(Value::emptyDictionary()));
    screen->tableViewCommitEditingStyleForRowAtIndexPath(*table, UITableViewCellEditingStyleDelete,
                                                         NSIndexPath::indexPathForRow(0, 0));
    advance(0.5);
    chooseInSheet("确定删除");
    ASSERT_TRUE(waitFor([&] { return screen->commentList().size() == 2; }));
    advance(0.5);
    expectMeasuredRows("the first deleted");

    CGRect frame = table->UIView::frame();
    frame.size.width = 300;
    table->setFrame(frame);
    expectMeasuredRows("a narrower table");
}

TEST_F(CommentViewControllerTest, OwnModeListsMyCommentsSwipesToDeleteAndOpensTheCard) {
    SystemConfigManager::sharedManager()->setConfig(
        SystemConfigManager::kHasShowHintSwipeDeleteComment, Value(0));
    me_->smallAvatarPath = "http://127.0.0.1:1/own-avatar.png";
    auto screen = openComments(nullptr);
    EXPECT_EQ(screen->title(), "我同感的");
    EXPECT_TRUE(screen->bottomView.lock()->isHidden());
    auto sent = proxy_->sentTo("getcommentbyuser");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].fields, (std::map<std::string, std::string>{{"v", "2"}}));
    EXPECT_EQ(commentTexts(*screen),
              (std::vector<std::string>{"今晚的月亮正好。", "谢谢，one of my favourites。"}));
    for (const auto& comment : screen->commentList())
        EXPECT_EQ(comment->creator->smallAvatarPath, me_->smallAvatarPath);
    EXPECT_EQ(SystemConfigManager::sharedManager()
                  ->getConfig(SystemConfigManager::kHasShowHintSwipeDeleteComment)
                  ->integerValue(0),
              1);
    auto table = screen->mainTableView.lock();
    EXPECT_EQ(
        screen->tableViewEditingStyleForRowAtIndexPath(*table, NSIndexPath::indexPathForRow(0, 0)),
        UITableViewCellEditingStyleDelete);
    EXPECT_EQ(
        screen->tableViewEditingStyleForRowAtIndexPath(*table, NSIndexPath::indexPathForRow(2, 0)),
        UITableViewCellEditingStyleNone);

    // The card of the first row opens alone in the pager, which asks for no more cards.
    screen->onTapTextCard(*std::dynamic_pointer_cast<CommentNoticeCell>(
        table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0))));
    advance(1);
    auto pager =
        std::dynamic_pointer_cast<DetailTextCardViewController>(navigation_->topViewController());
    ASSERT_TRUE(pager);
    EXPECT_TRUE(pager->forbiddenLoadMore);
    ASSERT_EQ(screen->detailTextCardListDele_textCards().size(), 1u);
    EXPECT_EQ(screen->detailTextCardListDele_textCards()[0]->textCardId, "7");
    navigation_->popViewControllerAnimated(false);
    settle();

    // Swipe to delete, confirmed.
    screen->tableViewCommitEditingStyleForRowAtIndexPath(*table, UITableViewCellEditingStyleDelete,
                                                         NSIndexPath::indexPathForRow(0, 0));
    advance(0.5);
    chooseInSheet("确定删除");
    ASSERT_TRUE(waitFor([&] { return screen->commentList().size() == 1; }));
    EXPECT_EQ(commentTexts(*screen), std::vector<std::string>{"谢谢，one of my favourites。"});
}

TEST_F(CommentViewControllerTest, PagerCommentButtonOpensTheCardsComments) {
    auto pager = std::make_shared<DetailTextCardViewController>();
    pager->setSingleTextCard("1");
    push(pager);
    advance(2);
    ASSERT_TRUE(waitFor([&] {
        auto card = pager->getCurrentTextCard();
        return card && card->commentCount > 0;
    }));
    pager->onTapComment();
    advance(1);
    auto screen =
        std::dynamic_pointer_cast<CommentViewController>(navigation_->topViewController());
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->textCard, pager->getCurrentTextCard());
    waitForComments(*screen, 1);
    EXPECT_EQ(screen->commentList().size(), 2u);

    // A writer's avatar opens the writer's page, which loads itself; the tab bar hides.
    auto main = MainViewController::mainController();
    main->hideTabBar(false);
    auto table = screen->mainTableView.lock();
    auto cell = std::dynamic_pointer_cast<CommentTableViewCell>(
        table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(1, 0)));
    ASSERT_TRUE(cell);
    screen->onTapComentAvatar(*cell);
    advance(1);
    auto page = std::dynamic_pointer_cast<UserInfoViewController>(navigation_->topViewController());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->user(), screen->commentList()[1]->creator);
    EXPECT_TRUE(main->tabBar()->isHidden());
}

TEST_F(CommentViewControllerTest, PictureOfACardsCommentsWithKeyboardAndReplyHeader) {
    auto screen = openComments(commentCard("1", 2));
    menuOf(*screen, 1);
    chooseInSheet("回复");
    screen->commentTextView()->becomeFirstResponder();
    advance(0.5);
    ASSERT_TRUE(KeyboardDriver::typeText("说得好"));
    advance(1);
    auto table = screen->mainTableView.lock();
    ASSERT_TRUE(waitFor([&] {
        auto cell = std::dynamic_pointer_cast<CommentTableViewCell>(
            table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0)));
        auto avatar = cell ? cell->avatarImageView.lock() : nullptr;
        return avatar && avatar->image();
    }));
    advance(1);
    // The keyboard is a window of its own: the picture lays it over the app's window.
    const auto app = window_->renderImage();
    const auto keys = UIKeyboard::window();
    ASSERT_TRUE(keys);
    const auto keyboard = keys->renderImage();
    const CGRect keysFrame = keys->frame();
    UIGraphics::beginImageContextWithOptions(CGSize{375, 667}, false, 2);
    app->drawInRect(CGRect::make(0, 0, 375, 667));
    keyboard->drawInRect(keysFrame);
    auto both = UIGraphics::getImageFromCurrentImageContext();
    UIGraphics::endImageContext();
    ASSERT_TRUE(both);
    writePicture(*both, "CommentViewController-reply-with-keyboard.png");
}

// ---- On every phone screen

namespace {

class CommentsOnEveryScreen : public CommentViewControllerTest, public PhoneScreenParam {
protected:
    void SetUp() override {
        usePhoneScreen(GetParam());
        CommentViewControllerTest::SetUp();
    }
    static CGRect onScreen(const UIView& view) {
        return view.convertRectToView(view.bounds(), nullptr);
    }
};

}  // namespace

// A finger in the input: the text and the send button ride whole on the keyboard, under the
// list; a refused comment's toast shows in the list's free part, clear of the input bar and
// of the keyboard.
TEST_P(CommentsOnEveryScreen, TheInputAndItsSendButtonShowAboveTheKeyboard) {
    const PhoneScreen& phone = GetParam();
    ASSERT_EQ(window_->bounds().size, (CGSize{phone.width, phone.height}));
    auto screen = openComments(commentCard("1", 2));
    tapView(screen->commentTextView());
    advance(1);
    ASSERT_TRUE(screen->commentTextView()->isFirstResponder());
    ASSERT_TRUE(KeyboardDriver::typeText("山高月小，水落石出。"));
    advance(0.5);
    const CGRect keyboard = UIKeyboard::frame();
    ASSERT_FALSE(keyboard.isEmpty());
    const CGRect bar = onScreen(*screen->bottomView.lock());
    const CGRect text = onScreen(*screen->commentTextView());
    const CGRect sendButton = onScreen(*screen->sendButton.lock());
    EXPECT_EQ(bar.maxY(), keyboard.minY()) << "the bar rides on the keys";
    for (const auto& [what, box] : {std::pair{"text", text}, std::pair{"send", sendButton}}) {
        SCOPED_TRACE(what);
        EXPECT_LE(box.maxY(), keyboard.minY());
        EXPECT_GE(box.minY(), bar.minY());
        EXPECT_GE(box.minX(), 0);
        EXPECT_LE(box.maxX(), phone.width);
    }
    EXPECT_TRUE(text.intersection(sendButton).isEmpty());
    ASSERT_TRUE(waitFor([&] {
        auto table = screen->mainTableView.lock();
        auto cell = std::dynamic_pointer_cast<CommentTableViewCell>(
            table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0)));
        auto avatar = cell ? cell->avatarImageView.lock() : nullptr;
        return avatar && avatar->image();
    }));
    advance(0.5);
    writePicture(*UIScreen::mainScreen()->snapshotImage(),
                 phonePictureName("comments-keyboard", phone));

    screen->commentTextView()->setText("   ");
    send(*screen);
    ASSERT_EQ(commentToasts().size(), 1u);
    const CGRect barNow = onScreen(*screen->bottomView.lock());
    for (const auto& view : window_->subviews()) {
        auto toast = std::dynamic_pointer_cast<QVTextNotificationView>(view);
        if (!toast) continue;
        toast->layoutIfNeeded();
        const CGRect box = onScreen(*toast->outterView.lock());
        EXPECT_TRUE(box.intersection(barNow).isEmpty());
        EXPECT_TRUE(box.intersection(keyboard).isEmpty());
        EXPECT_GE(box.minY(), 0);
    }
    if (phone.height < 500)
        writePicture(*UIScreen::mainScreen()->snapshotImage(), "comments-refusal-320x480.png");
    advance(2);
    screen->hideKeyboard();
    advance(1);
}

INSTANTIATE_TEST_SUITE_P(Phones, CommentsOnEveryScreen, kPhoneScreens, phoneScreenName);
