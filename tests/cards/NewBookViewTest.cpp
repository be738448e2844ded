// Groups: the name checks (empty, blank, 80 and 81 UTF-16 units, a duplicate in create mode
// only, compared as sent), each a one-second toast with nothing sent; sending to the local
// server (a picked cover as the multipart "newbook" with its JPEG file part and no "v", no
// cover as "newbook_np", edit mode renaming and re-covering the own book, a cancelled
// picker clearing the cover), success (own books saved, the delegate told, the user page's
// flag raised, the panel gone) and failure (the message for 2 s, the panel usable again);
// a reply that comes after a tap on the veil closed the panel; read-only mode; the backdrop
// taken once; a delegate that went away; on each phone screen, the name field and the done
// button above the keyboard and a name's toast clear of them.
#include <gtest/gtest.h>

#include <functional>
#include <string_view>

#include "anim/NSObject+MO.h"
#include "app/AccountManager.h"
#include "app/Book.h"
#include "app/GlobalToDo.h"
#include "cards/NewBookView.h"
#include "platform/foundation/NSString.h"
#include "platform/uikit/KeyboardDriver.h"
#include "platform/uikit/UIKeyboard.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIViewController.h"
#include "tests/cards/CardServerTesting.h"
#include "tests/cards/CellTesting.h"
#include "tests/support/PhoneScreens.h"
#include "ui/QVAnimationManager.h"
#include "ui/QVTextNotificationView.h"

namespace {

// A screen that hosts the panel: it presents the photo picker and hears the outcome.
class BookHostScreen : public UIViewController, public NewBookViewDelegate {
public:
    void didNewBook() override { heard.push_back("new"); }
    void didEditBook() override { heard.push_back("edit"); }
    std::vector<std::string> heard;
};

std::shared_ptr<QVTextNotificationView> panelToast(UIWindow& window) {
    for (const auto& v : window.subviews())
        if (auto t = std::dynamic_pointer_cast<QVTextNotificationView>(v)) return t;
    return nullptr;
}

std::string repeated(std::string_view piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

bool circleBreathing(const QVCircleLoadingView& circle) {
    return mo_animationForKey(MOObject(circle.layer()), QVAnimationManager::kBreathingScaleKey) !=
           nullptr;
}

}  // namespace

class NewBookViewTest : public CardServerTest {
protected:
    void SetUp() override {
        CardServerTest::SetUp();
        host_ = std::make_shared<BookHostScreen>();
        window_->setRootViewController(host_);
        settle();
    }
    void TearDown() override {
        panel_.reset();
        host_.reset();
        CardServerTest::TearDown();
    }
    // A panel over the window as the hosts make one, faded in.
    std::shared_ptr<NewBookView> openPanel(std::shared_ptr<Book> book = nullptr, int64_t mode = 0) {
        panel_ = NewBookView::initWithFrame(window_->bounds());
        EXPECT_TRUE(panel_);
        if (book) panel_->fillDataWithBook(book, mode);
        if (mode != NewBookView::kModeShow) panel_->setDelegate(host_);
        window_->addSubview(panel_);
        clock_.advanceBy(0.4);
        return panel_;
    }
    void typeName(const std::string& name) { panel_->tfield_bookName.lock()->setText(name); }
    // Picks picture in the photo picker the cover tap opened (edited: cut to the square).
    void pickCover(const std::shared_ptr<UIImage>& picture, bool cancel = false,
                   bool edited = true) {
        cards_test::tapOn(window_, *panel_->topImageView.lock());
        clock_.advanceBy(0.6);
        auto picker =
            std::dynamic_pointer_cast<UIImagePickerController>(host_->presentedViewController());
        ASSERT_TRUE(picker) << "the host presents the picker";
        EXPECT_EQ(window_->subviews().front().get(), panel_.get()) << "sent behind the picker";
        if (cancel)
            picker->cancel();
        else
            picker->finishPicking(picture, edited);
        clock_.advanceBy(0.6);
        EXPECT_FALSE(host_->presentedViewController());
        EXPECT_EQ(window_->subviews().back().get(), panel_.get()) << "on top again";
    }
    // Sends with the done button and waits for the answer.
    void sendAndWait() {
        cards_test::tapOn(window_, *panel_->doneButton.lock());
        EXPECT_FALSE(panel_->maskView.lock()->isHidden()) << "veiled while sending";
        EXPECT_TRUE(circleBreathing(*panel_->loadingView.lock()));
        EXPECT_TRUE(waitForSent(1));
        EXPECT_TRUE(
            waitFor([&] { return !panel_->superview() || panel_->maskView.lock()->isHidden(); }));
        clock_.advanceBy(0.4);
    }
    bool inWindow() const { return panel_->superview() != nullptr; }

    std::shared_ptr<BookHostScreen> host_;
    std::shared_ptr<NewBookView> panel_;
};

TEST_F(NewBookViewTest, RefusesNamesBeforeSendingAnything) {
    signInAs("lin");  // own books "山水之间" and "夜读"
    struct Case {
        const char* name;
        std::string typed;
        int64_t mode;
        const char* refusal;  // nullptr: sent
    };
    const Case cases[] = {
        {"empty", "", 0, "文集名不能为空"},
        {"spaces and tabs", "  \t ", 0, "文集名不能为空"},
        {"81 units", repeated("字", 81), 0, "文集名过长"},
        {"41 pairs are 82 units", repeated("😀", 41), 0, "文集名过长"},
        {"80 units and spaces", "  " + repeated("字", 80) + "  ", 0, nullptr},
        {"40 pairs are 80 units", repeated("😀", 40), 0, nullptr},
        {"duplicate as sent", "夜读 ", 0, "您已有同名文集"},
        {"duplicate in edit mode", "夜读", 1, nullptr},
    };
    auto books = AccountManager::sharedAccountManager()->myBooks();
    ASSERT_EQ(books.size(), 2u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearSent();
        openPanel(c.mode == 1 ? books[0] : nullptr, c.mode);
        typeName(c.typed);
        if (c.refusal) {
            panel_->onDone();
            auto toast = panelToast(*window_);
            ASSERT_TRUE(toast);
            EXPECT_EQ(toast->messageLabel.lock()->text(), c.refusal);
            EXPECT_EQ(toast->position, 0);
            EXPECT_TRUE(panel_->maskView.lock()->isHidden());
            clock_.advanceBy(0.9);
            EXPECT_TRUE(panelToast(*window_));
            clock_.advanceBy(0.4);
            EXPECT_FALSE(panelToast(*window_)) << "a one-second toast";
            EXPECT_TRUE(sent().empty());
            EXPECT_TRUE(inWindow());
            panel_->onTapClose();
            clock_.advanceBy(0.3);
        } else {
            sendAndWait();
            auto requests = sent();
            ASSERT_EQ(requests.size(), 1u);
            EXPECT_EQ(requests[0].fields.at("bookname"),
                      NSString::stringByTrimmingWhitespaceAndNewlines(c.typed));
            EXPECT_FALSE(inWindow()) << "the server took it";
        }
        EXPECT_FALSE(inWindow());
    }
}

TEST_F(NewBookViewTest, CreatesABookWithAPickedCover) {
    signInAs("lin");
    auto account = AccountManager::sharedAccountManager();
    GlobalToDo::fetchToDo(GlobalToDo::kReLoadUserCenter);
    openPanel();
    EXPECT_TRUE(panel_->tfield_bookName.lock()->isFirstResponder());
    EXPECT_FALSE(panel_->coverView.lock()->isHidden());
    pickCover(cards_test::decodedLandscape(300, 200));
    auto cover = panel_->topImageView.lock()->image();
    ASSERT_TRUE(cover);
    EXPECT_DOUBLE_EQ(cover->size().width, cover->size().height) << "the edited square";
    EXPECT_TRUE(panel_->coverView.lock()->isHidden());
    EXPECT_TRUE(panel_->tfield_bookName.lock()->isFirstResponder());

    ASSERT_TRUE(KeyboardDriver::typeText(" 远方\t"));
    ASSERT_TRUE(KeyboardDriver::pressReturn());  // the return key sends
    ASSERT_TRUE(waitForSent(1));
    ASSERT_TRUE(waitFor([&] { return !host_->heard.empty(); }));
    clock_.advanceBy(0.4);
    auto requests = sent();
    ASSERT_EQ(requests.size(), 1u);
    const auto& r = requests[0];
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.endpoint, "newbook");
    EXPECT_TRUE(r.isMultipart());
    EXPECT_EQ(r.fields, (std::map<std::string, std::string>{{"bookname", "远方"}})) << "no v";
    ASSERT_EQ(r.files.count("pic"), 1u);
    const auto& pic = r.files.at("pic");
    EXPECT_EQ(pic.fileName, "pic.jpg");
    EXPECT_EQ(pic.contentType, "image/jpeg");
    ASSERT_GT(pic.bytes.size(), 2u);
    EXPECT_EQ(pic.bytes.substr(0, 2), "\xFF\xD8");
    EXPECT_LE(pic.bytes.size(), size_t(NewBookView::kMaxCoverDataLength));

    EXPECT_EQ(host_->heard, std::vector<std::string>{"new"});
    ASSERT_EQ(account->myBooks().size(), 3u);
    const auto& made = account->myBooks().back();
    EXPECT_EQ(made->bookName, "远方");
    EXPECT_FALSE(made->bookId.empty());
    EXPECT_FALSE(made->picPath().empty()) << "the server's cover";
    EXPECT_EQ(GlobalToDo::fetchToDo(GlobalToDo::kReLoadUserCenter), Value(1));
    EXPECT_FALSE(inWindow());
    AccountManager saved;
    saved.readUserDefaultsData();
    ASSERT_EQ(saved.myBooks().size(), 3u);
    EXPECT_EQ(saved.myBooks().back()->bookId, made->bookId) << "the own books are saved";
}

TEST_F(NewBookViewTest, WithoutCoverSendsThePlainRequest) {
    signInAs("kestrel");
    openPanel();
    typeName("随手记");
    sendAndWait();
    auto requests = sent();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].endpoint, "newbook_np");
    EXPECT_FALSE(requests[0].isMultipart());
    EXPECT_EQ(requests[0].fields,
              (std::map<std::string, std::string>{{"bookname", "随手记"}, {"v", "2"}}));
    EXPECT_EQ(AccountManager::sharedAccountManager()->myBooks().back()->bookName, "随手记");
}

TEST_F(NewBookViewTest, EditsAnOwnBook) {
    signInAs("lin");
    auto account = AccountManager::sharedAccountManager();
    auto book = account->myBooks().at(0);
    ASSERT_FALSE(book->picPath().empty());
    struct Case {
        const char* name;
        bool cancelPicker;
        const char* endpoint;
        bool keepsCover;
    };
    for (const Case& c : {Case{"the loaded cover goes again", false, "newbook", true},
                          Case{"a cancelled picker clears it", true, "newbook_np", false}}) {
        SCOPED_TRACE(c.name);
        clearSent();
        host_->heard.clear();
        openPanel(book, NewBookView::kModeEdit);
        EXPECT_TRUE(panel_->coverView.lock()->isHidden());
        EXPECT_EQ(panel_->tfield_bookName.lock()->text(), book->bookName);
        ASSERT_TRUE(waitFor([&] { return panel_->topImageView.lock()->image() != nullptr; }));
        if (c.cancelPicker) {
            pickCover(nullptr, /*cancel=*/true);
            EXPECT_FALSE(panel_->topImageView.lock()->image());
            EXPECT_TRUE(panel_->coverView.lock()->isHidden()) << "edit mode keeps it hidden";
        }
        typeName(book->bookName + "·" + std::to_string(c.cancelPicker));
        const std::string expected = panel_->tfield_bookName.lock()->text();
        sendAndWait();
        auto requests = sent();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].endpoint, c.endpoint);
        EXPECT_EQ(requests[0].fields.at("bookid"), book->bookId);
        EXPECT_EQ(requests[0].fields.at("bookname"), expected);
        EXPECT_EQ(requests[0].files.count("pic"), c.keepsCover ? 1u : 0u);
        EXPECT_EQ(host_->heard, std::vector<std::string>{"edit"});
        EXPECT_EQ(book->bookName, expected);
        EXPECT_FALSE(book->picPath().empty()) << "the server keeps or replaces the cover";
        AccountManager saved;
        saved.readUserDefaultsData();
        EXPECT_EQ(saved.myBooks().at(0)->bookName, expected);
        EXPECT_FALSE(inWindow());
    }
}

TEST_F(NewBookViewTest, ReadOnlyModeOnlyShows) {
    signInAs("kestrel");
    auto [lin, books] = userPage("1");
    clearSent();
    ASSERT_FALSE(books.empty());
    openPanel(books[0], NewBookView::kModeShow);
    EXPECT_TRUE(panel_->doneButton.lock()->isHidden());
    EXPECT_TRUE(panel_->coverView.lock()->isHidden());
    EXPECT_EQ(panel_->tfield_bookName.lock()->text(), books[0]->bookName);
    EXPECT_FALSE(panel_->tfield_bookName.lock()->isUserInteractionEnabled());
    ASSERT_TRUE(waitFor([&] { return panel_->topImageView.lock()->image() != nullptr; }));
    cards_test::tapOn(window_, *panel_->topImageView.lock());
    clock_.advanceBy(0.6);
    EXPECT_FALSE(host_->presentedViewController()) << "no picker";
    EXPECT_TRUE(inWindow()) << "a cover tap does not close";
    panel_->onDone();  // the return key of a read-only field
    clock_.advanceBy(0.5);
    EXPECT_TRUE(sent().empty());
    TouchDriver(window_).tap(CGPoint{187, 600});  // the backdrop
    clock_.advanceBy(0.4);
    EXPECT_FALSE(inWindow());
    EXPECT_TRUE(sent().empty());
}

// A tap inside the name field (on its placeholder, or on typed text) focuses it and keeps
// the panel and its input; only a tap beside the panel's controls closes it.
TEST_F(NewBookViewTest, ATapInTheNameFieldFocusesItAndKeepsThePanel) {
    signInAs("kestrel");
    openPanel();
    auto field = panel_->tfield_bookName.lock();
    field->resignFirstResponder();
    cards_test::tapOn(window_, *field);  // the placeholder "文集名" in the middle
    clock_.advanceBy(0.4);
    ASSERT_TRUE(inWindow()) << "the panel stays";
    EXPECT_TRUE(field->isFirstResponder());
    typeName("旅途");
    const CGRect box = field->convertRectToView(field->bounds(), nullptr);
    TouchDriver(window_).tap(CGPoint{box.minX() + 6, box.midY()});  // near its left end
    clock_.advanceBy(0.4);
    ASSERT_TRUE(inWindow());
    EXPECT_EQ(field->text(), "旅途");
    EXPECT_TRUE(sent().empty());
    TouchDriver(window_).tap(CGPoint{187, 600});  // the backdrop below the controls
    clock_.advanceBy(0.4);
    EXPECT_FALSE(inWindow());
    EXPECT_TRUE(sent().empty());
}

TEST_F(NewBookViewTest, FailureLeavesThePanelUsable) {
    signInAs("kestrel");
    GlobalToDo::fetchToDo(GlobalToDo::kReLoadUserCenter);
    openPanel();
    typeName("清单");
    refuseNext("newbook_np", "文集太多了");
    sendAndWait();
    auto toast = panelToast(*window_);
    ASSERT_TRUE(toast);
    EXPECT_EQ(toast->messageLabel.lock()->text(), "文集太多了");
    EXPECT_EQ(toast->position, 1);
    EXPECT_TRUE(inWindow());
    EXPECT_EQ(panel_->alpha(), 1.0);
    EXPECT_TRUE(panel_->maskView.lock()->isHidden());
    EXPECT_TRUE(panel_->loadingView.lock()->isHidden());
    EXPECT_FALSE(circleBreathing(*panel_->loadingView.lock())) << "the hidden circle rests";
    EXPECT_EQ(panel_->tfield_bookName.lock()->text(), "清单");
    EXPECT_TRUE(host_->heard.empty());
    EXPECT_FALSE(GlobalToDo::fetchToDo(GlobalToDo::kReLoadUserCenter));
    clock_.advanceBy(2.3);
    EXPECT_FALSE(panelToast(*window_)) << "a two-second toast";

    clearSent();
    sendAndWait();  // again, and the server takes it
    EXPECT_EQ(host_->heard, std::vector<std::string>{"new"});
    EXPECT_FALSE(inWindow());
}

// A tap on the veil while the book is on its way closes the panel and the window lets go of
// it, but the request keeps it until the reply is handled: the book the server made, or the
// name it took, still reaches the own books (saved), the host and the user page, so that no
// retry makes a second book.
TEST_F(NewBookViewTest, AReplyAfterTheVeilClosedThePanelIsStillHandled) {
    signInAs("lin");
    auto account = AccountManager::sharedAccountManager();
    struct Case {
        const char* name;
        int64_t mode;
        const char* heard;
    };
    for (const Case& c : {Case{"a new book", NewBookView::kModeCreate, "new"},
                          Case{"a rename", NewBookView::kModeEdit, "edit"}}) {
        SCOPED_TRACE(c.name);
        clearSent();
        host_->heard.clear();
        GlobalToDo::fetchToDo(GlobalToDo::kReLoadUserCenter);
        const size_t booksBefore = account->myBooks().size();
        auto book = c.mode == NewBookView::kModeEdit ? account->myBooks().at(1) : nullptr;
        openPanel(book, c.mode);
        const std::string name = std::string("合上之后·") + c.heard;
        typeName(name);
        holdReplies(true);
        cards_test::tapOn(window_, *panel_->doneButton.lock());
        ASSERT_TRUE(waitForSent(1));
        ASSERT_FALSE(panel_->maskView.lock()->isHidden());
        TouchDriver(window_).tap(CGPoint{187, 600});  // on the veil
        clock_.advanceBy(0.4);
        ASSERT_FALSE(inWindow());
        std::weak_ptr<NewBookView> closed = panel_;
        panel_.reset();
        holdReplies(false);
        ASSERT_TRUE(waitFor([&] { return !host_->heard.empty(); }));
        EXPECT_EQ(host_->heard, std::vector<std::string>{c.heard});
        ASSERT_EQ(account->myBooks().size(), booksBefore + (book ? 0 : 1));
        const auto& named = book ? book : account->myBooks().back();
        EXPECT_EQ(named->bookName, name);
        EXPECT_FALSE(named->bookId.empty());
        AccountManager saved;
        saved.readUserDefaultsData();
        ASSERT_EQ(saved.myBooks().size(), account->myBooks().size());
        EXPECT_EQ(saved.myBooks().at(book ? 1 : booksBefore)->bookName, name);
        EXPECT_EQ(GlobalToDo::fetchToDo(GlobalToDo::kReLoadUserCenter), Value(1));
        EXPECT_EQ(sent().size(), 1u);
        clock_.advanceBy(0.4);
        EXPECT_TRUE(closed.expired()) << "let go once the reply was handled";
    }
}

TEST_F(NewBookViewTest, BackdropIsTakenOnceAndCallsNobodyAfterTheHostWent) {
    signInAs("kestrel");
    openPanel();
    auto backdrop = panel_->backgroundImageView.lock()->image();
    ASSERT_TRUE(backdrop);
    EXPECT_TRUE(panel_->backgroundImageView.lock()->isUserInteractionEnabled());
    pickCover(cards_test::decodedLandscape(120, 90), false, /*edited=*/false);
    ASSERT_TRUE(panel_->topImageView.lock()->image()) << "no edited picture: the original";
    EXPECT_DOUBLE_EQ(panel_->topImageView.lock()->image()->size().height, 90);
    panel_->removeFromSuperview();  // moved within the window and back
    window_->addSubview(panel_);
    clock_.advanceBy(0.4);
    EXPECT_EQ(panel_->backgroundImageView.lock()->image(), backdrop);
    EXPECT_EQ(panel_->alpha(), 1.0);

    std::weak_ptr<BookHostScreen> gone = host_;
    window_->setRootViewController(nullptr);
    host_.reset();
    ASSERT_TRUE(gone.expired());
    cards_test::tapOn(window_, *panel_->topImageView.lock());  // nobody presents a picker
    clock_.advanceBy(0.6);
    EXPECT_EQ(window_->subviews().back().get(), panel_.get()) << "still on top";
    typeName("无人知晓");
    sendAndWait();
    EXPECT_FALSE(inWindow()) << "done all the same, telling nobody";
    EXPECT_EQ(AccountManager::sharedAccountManager()->myBooks().back()->bookName, "无人知晓");
}

// ---- On every phone screen

class NewBookViewOnEveryScreen : public NewBookViewTest, public PhoneScreenParam {
protected:
    void SetUp() override {
        usePhoneScreen(GetParam());
        NewBookViewTest::SetUp();
        // The fixture's window is the default phone's: one as large as this screen instead.
        window_ = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
        window_->setBackgroundColor(UIColor::whiteColor());
        window_->makeKeyAndVisible();
        window_->setRootViewController(host_);
        settle();
    }
    static CGRect onScreen(const UIView& view) {
        return view.convertRectToView(view.bounds(), nullptr);
    }
};

// The panel comes up with the name field focused: the field and the done button show whole
// above the keyboard and below the close button, which the form never reaches, and the
// keyboard's return key says 完成, for it completes the form; a refused name's toast lies
// clear of the field, the button and the keyboard.
TEST_P(NewBookViewOnEveryScreen, TheNameFieldAndDoneShowAboveTheKeyboard) {
    const PhoneScreen& phone = GetParam();
    ASSERT_EQ(window_->bounds().size, (CGSize{phone.width, phone.height}));
    openPanel();
    clock_.advanceBy(1);
    auto field = panel_->tfield_bookName.lock();
    ASSERT_TRUE(field->isFirstResponder());
    const CGRect keyboard = UIKeyboard::frame();
    ASSERT_FALSE(keyboard.isEmpty());
    const CGRect close = onScreen(*panel_->button_close.lock());
    const CGRect name = onScreen(*field);
    const CGRect done = onScreen(*panel_->doneButton.lock());
    for (const auto& [what, box] : {std::pair{"name", name}, std::pair{"done", done}}) {
        SCOPED_TRACE(what);
        EXPECT_LE(box.maxY(), keyboard.minY());
        EXPECT_GE(box.minY(), close.maxY());
        EXPECT_LE(box.maxX(), phone.width);
        EXPECT_GE(box.minX(), 0);
    }
    EXPECT_FALSE(name.intersects(done));
    EXPECT_FALSE(close.intersects(onScreen(*panel_->topImageView.lock())));
    // The keyboard's return key completes the form, and says so.
    // (Keys are labelled by their caps, so the keyboard shows a key 完成 and none 换行.)
    std::function<bool(const UIView&, std::string_view)> keyboardShows =
        [&](const UIView& view, std::string_view label) {
            if (view.accessibilityLabel() == label) return true;
            for (const auto& sub : view.subviews())
                if (keyboardShows(*sub, label)) return true;
            return false;
        };
    auto keyboardWindow = UIKeyboard::window();
    ASSERT_TRUE(keyboardWindow);
    EXPECT_TRUE(keyboardShows(*keyboardWindow, "完成"));
    EXPECT_FALSE(keyboardShows(*keyboardWindow, "换行"));
    KeyboardDriver::typeText("夜航");
    writePicture(*UIScreen::mainScreen()->snapshotImage(),
                 phonePictureName("newbook-keyboard", phone));

    typeName("  ");
    panel_->onDone();
    auto toast = panelToast(*window_);
    ASSERT_TRUE(toast);
    toast->layoutIfNeeded();
    const CGRect box = onScreen(*toast->outterView.lock());
    EXPECT_FALSE(box.intersects(name));
    EXPECT_FALSE(box.intersects(done));
    EXPECT_FALSE(box.intersects(keyboard));
    EXPECT_FALSE(box.intersects(close));
    if (phone.height < 500)
        writePicture(*UIScreen::mainScreen()->snapshotImage(), "newbook-refusal-320x480.png");
    clock_.advanceBy(1.5);
    panel_->onTapClose();
    field->resignFirstResponder();
    clock_.advanceBy(1);
}

INSTANTIATE_TEST_SUITE_P(Phones, NewBookViewOnEveryScreen, kPhoneScreens, phoneScreenName);
