// Groups: the "完成" check (blank texts push nothing); the category row (tags, places, one
// checked at a time) and the commercial row (lin's first tag, unchecking clears it); the
// privacy sent (a buried card stays buried); the book shown (none, clamped); the keyboard
// (the panel fills the space, the bar buttons go); the picture (picked, cancelled, and an
// edited card's stored path); the composer filled in, as a picture, also on each phone
// screen the shell offers, every control showing whole.
#include <gtest/gtest.h>

#include <cmath>

#include "app/AccountManager.h"
#include "app/Book.h"
#include "app/TextCard.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UIKeyboard.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UISwitch.h"
#include "platform/uikit/UITextField.h"
#include "platform/uikit/UITextView.h"
#include "screens/ChooseBooksViewController.h"
#include "tests/screens/ComposeScreenTesting.h"
#include "tests/support/PhoneScreens.h"
#include "ui/QVAlphaButton.h"
#include "ui/QVCheckableButton.h"

namespace {

// A photo of size x size pixels: a sky over a hill.
std::shared_ptr<UIImage> composerPhoto(double size = 300) {
    // The third argument is the scale: at 1 a point is a pixel, so a size of 300 gives a bitmap of
    // exactly 300 x 300.
    UIGraphics::beginImageContextWithOptions(CGSize::make(size, size), true, 1);
    auto context = UIGraphics::getCurrentContext();
    context->setRGBFillColor(0.36, 0.55, 0.72, 1);
    // The two fills meet at 0.6 of the height and together cover the opaque bitmap: for 300, sky
    // from 0 to 180 and hill from 180 to 300.
    context->fillRect(CGRect::make(0, 0, size, size * 0.6));
    context->setRGBFillColor(0.43, 0.62, 0.35, 1);
    context->fillRect(CGRect::make(0, size * 0.6, size, size * 0.4));
    // The image has to be taken while the context is still current, so this comes before the
    // context is ended.
    auto image = UIGraphics::getImageFromCurrentImageContext();
    UIGraphics::endImageContext();
    return image;
}

// Buttons are found by view tag, which is the category plus 100: category 2 has tag 102. The
// result is null when no view has the tag or the view is of another type. The composer's view must
// already be loaded, since the weak categoryView is used without a check.
std::shared_ptr<QVCheckableButton> composerCategoryButton(NewTextCardViewController& composer,
                                                          int category) {
    return std::dynamic_pointer_cast<QVCheckableButton>(
        composer.categoryView.lock()->viewWithTag(category + 100));
}

class NewTextCardViewControllerTest : public ComposeScreenTest {};

// Joins the composer fixture with a phone screen as test parameter, so each TEST_P below runs once
// for every screen the suite is instantiated with.
class ComposerOnEveryScreen : public ComposeScreenTest, public PhoneScreenParam {
protected:
    void SetUp() override {
        // The screen is chosen before the base set-up, so that whatever is built there already
        // finds the phone's size.
        usePhoneScreen(GetParam());
        ComposeScreenTest::SetUp();
    }
};

TEST_F(NewTextCardViewControllerTest, BlankTextShowsMessageAndPushesNothing) {
    signInAs("lin");
    // Spaces alone, newlines alone and a mix of the two: trimming has to remove both kinds for
    // each to count as blank.
    for (const char* blank : {"   ", "\n\n", " \n \n  "}) {
        SCOPED_TRACE(testing::Message() << '"' << blank << '"');
        auto composer = openComposer();
        typeInto(composer->tv_content.lock(), blank);
        tapDone();
        // The whole list is compared, so a second toast, or one left from the round before, fails
        // as well as a missing one.
        EXPECT_EQ(toasts(), std::vector<std::string>{"还未写下字句"});
        EXPECT_EQ(navigation_->viewControllers().size(), 1u);
        EXPECT_TRUE(composer->textCard()->content.empty());
        // Without this wait the message could still be up in the next round, and the exact
        // comparison above would find one too many.
        clock_.advanceBy(2);  // the toast goes
        host_->dismissViewControllerAnimated(false);
        settle();
    }
    EXPECT_TRUE(server_->sent().empty());
}

TEST_F(NewTextCardViewControllerTest, TextGoesIntoCardAndBookStepOpens) {
    signInAs("lin");
    auto composer = openComposer();
    EXPECT_FALSE(composer->tv_placeholder.lock()->isHidden());
    // Blanks stand only at the two ends here. The expected content below loses them and keeps
    // everything between, punctuation included.
    typeInto(composer->tv_content.lock(), "\n  山高月小，水落石出。 \n");
    EXPECT_TRUE(composer->tv_placeholder.lock()->isHidden());
    typeInto(composer->tfield_title.lock(), " 后赤壁赋 ");
    typeInto(composer->tfield_from.lock(), "苏轼  ");
    tap(composer->originalSwitch.lock());
    tapDone();
    auto books = top<ChooseBooksViewController>();
    ASSERT_TRUE(books);
    EXPECT_EQ(books->title(), "『选择存入文集』");
    // Compares pointers, not contents: the book step must work on the composer's own card, so that
    // later changes reach the same object.
    EXPECT_EQ(books->textCard(), composer->textCard());
    const TextCard& card = *composer->textCard();
    EXPECT_EQ(card.content, "山高月小，水落石出。");
    EXPECT_EQ(card.title, "后赤壁赋");
    EXPECT_EQ(card.fromString, "苏轼");
    EXPECT_EQ(card.original, 1);
    // The private switch was not touched, so turning the original switch over must leave the
    // privacy at public.
    EXPECT_EQ(card.priv, 0);
    EXPECT_EQ(card.creator, AccountManager::sharedAccountManager()->mySelf());
    EXPECT_FALSE(card.tmpImage);
}

TEST_F(NewTextCardViewControllerTest, CategoryButtonsCheckOneAtATime) {
    signInAs("kestrel");
    auto composer = openComposer();
    // Right-aligned from the last category, 50 points a button.
    for (int id = 0; id < 4; ++id) {
        SCOPED_TRACE(id);
        auto button = composerCategoryButton(*composer, id);
        ASSERT_TRUE(button);
        // Category 3 starts at 375 - 54 = 321 and ends at 361, 14 points from the edge. Category 0
        // starts at 375 - (150 + 54) = 171. Buttons are 40 wide in steps of 50, which leaves gaps
        // of 10.
        EXPECT_EQ(button->frame(), CGRect::make(375 - ((3 - id) * 50 + 54), 10, 40, 24));
        EXPECT_EQ(button->isChecked(), id == 0);
    }
    // Gathers the ids of all checked buttons, so that comparing with a list of one fails both when
    // an old button stays checked and when none is left.
    auto checked = [&] {
        std::vector<int> ids;
        for (int id = 0; id < 4; ++id)
            if (composerCategoryButton(*composer, id)->isChecked()) ids.push_back(id);
        return ids;
    };
    tap(composerCategoryButton(*composer, 2));
    clock_.advanceBy(0.5);
    EXPECT_EQ(checked(), std::vector<int>{2});
    EXPECT_EQ(composer->textCard()->category, 2);
    // A second tap must not uncheck the category: a card has one at all times, unlike the
    // commercial tag, which may be taken off again.
    tap(composerCategoryButton(*composer, 2));  // the chosen one again
    clock_.advanceBy(0.5);
    EXPECT_EQ(checked(), std::vector<int>{2});
    EXPECT_EQ(composer->textCard()->category, 2);
    tap(composerCategoryButton(*composer, 3));
    clock_.advanceBy(0.5);
    EXPECT_EQ(checked(), std::vector<int>{3});
    EXPECT_EQ(composer->textCard()->category, 3);
}

TEST_F(NewTextCardViewControllerTest, CommercialRowOffersFirstTagAndUncheckingClearsIt) {
    signInAs("kestrel");
    auto plain = openComposer();
    EXPECT_EQ(plain->categoryViewHeightCons.lock()->constant(), 44);
    EXPECT_TRUE(plain->commercialTagButtons().empty());
    host_->dismissViewControllerAnimated(false);
    settle();

    signInAs("lin");
    auto composer = openComposer();
    // Two rows of 44: the categories keep the upper one and the commercial tags get the lower.
    EXPECT_EQ(composer->categoryViewHeightCons.lock()->constant(), 88);
    EXPECT_EQ(composer->categoryView.lock()->frame().size.height, 88);
    ASSERT_EQ(composer->commercialTagButtons().size(), 1u);
    auto tag = composer->commercialTagButtons().front();
    EXPECT_EQ(tag->titleForState(UIControlStateNormal), "Brindel 书店");
    // The button carries the tag's number as a floating-point value, and the same 5 must arrive in
    // the card once the button is checked.
    EXPECT_DOUBLE_EQ(tag->floatTag(), 5);
    // 54 is the first row's 44 plus the same inset of 10 that the category buttons have in their
    // own row.
    EXPECT_EQ(tag->frame().origin.y, 54);
    EXPECT_DOUBLE_EQ(tag->frame().maxX(), 375 - 14);
    EXPECT_FALSE(tag->isChecked());
    // The rows below move down with the doubled row.
    const CGRect original = composer->originalSwitch.lock()->convertRectToView(
        composer->originalSwitch.lock()->bounds(), nullptr);
    // If the row grew to 88 without pushing its neighbours, its lower half would lie over this
    // switch.
    EXPECT_GT(original.minY(), composer->categoryView.lock()->frame().maxY());

    tap(tag);
    clock_.advanceBy(0.5);
    EXPECT_TRUE(tag->isChecked());
    EXPECT_DOUBLE_EQ(composer->textCard()->commercialTag, 5);
    tap(tag);
    clock_.advanceBy(0.5);
    EXPECT_FALSE(tag->isChecked());
    EXPECT_DOUBLE_EQ(composer->textCard()->commercialTag, 0);
    // Zero stands for no tag in the card, and the request then leaves the parameter out altogether
    // instead of sending a 0.
    EXPECT_EQ(composer->textCard()->parametersForNewTextCard().find("commercialtag"), nullptr);
}

// One round of the privacy test. The switch has two positions but priv has three values, so what
// the switch shows and what is sent are stated separately.
struct ComposerPrivacyCase {
    const char* name;
    int priv;          // the edited card's
    bool tapSwitch;    // the user turns the switch over once
    bool switchShown;  // the switch as the composer opens
    const char* sent;
};

// Three privacy values, each with the switch left alone and turned over. For 0 and 1 the sent
// value follows the switch; for 2 it is "2" in both rows.
constexpr ComposerPrivacyCase kComposerPrivacyCases[] = {
    {.name = "public, left", .priv = 0, .tapSwitch = false, .switchShown = false, .sent = "0"},
    {.name = "public, made private",
     .priv = 0,
     .tapSwitch = true,
     .switchShown = false,
     .sent = "1"},
    {.name = "private, left", .priv = 1, .tapSwitch = false, .switchShown = true, .sent = "1"},
    {.name = "private, made public",
     .priv = 1,
     .tapSwitch = true,
     .switchShown = true,
     .sent = "0"},
    {.name = "buried, left", .priv = 2, .tapSwitch = false, .switchShown = false, .sent = "2"},
    {.name = "buried, switch on", .priv = 2, .tapSwitch = true, .switchShown = false, .sent = "2"},
};

TEST_F(NewTextCardViewControllerTest, PrivacyFollowsSwitchButBuriedCardStaysBuried) {
    signInAs("lin");
    for (const ComposerPrivacyCase& c : kComposerPrivacyCases) {
        SCOPED_TRACE(c.name);
        // A new card for each round, because the composer writes into the card it is given and a
        // shared one would carry the last round's privacy along.
        auto card = std::make_shared<TextCard>();
        card->textCardId = "3";
        card->content = "雨天最适合读诗。";
        card->priv = c.priv;
        auto composer = openComposer(card, true);
        auto toggle = composer->privateSwitch.lock();
        EXPECT_EQ(toggle->isOn(), c.switchShown);
        if (c.tapSwitch) {
            tap(toggle);
            clock_.advanceBy(0.5);
        }
        // The label goes by the switch, not by the card: a buried card left alone has the switch
        // off and reads as visible to everyone, though "2" is sent.
        EXPECT_EQ(composer->privateLabel.lock()->text(),
                  toggle->isOn() ? "仅自己可见" : "所有人可见");
        tapDone();
        // The book step being open shows that the tap was accepted; the parameters are read only
        // after that.
        ASSERT_TRUE(top<ChooseBooksViewController>());
        EXPECT_EQ(card->parametersForNewTextCard()["priv"].asString(), c.sent);
        host_->dismissViewControllerAnimated(false);
        settle();
    }
}

TEST_F(NewTextCardViewControllerTest, BookShownIsRememberedOneClampedToOwnBooks) {
    signInAsNewUser();
    // The index is static and outlives any composer, so each part of the test sets its own start.
    // Here 0 is a value that must be seen to change to -1, the mark for no book.
    ChooseBooksViewController::setSelectedBookIndex(0);
    auto none = openComposer();
    EXPECT_EQ(none->booksLabel.lock()->text(), "无");
    EXPECT_EQ(ChooseBooksViewController::selectedBookIndex(), -1);
    host_->dismissViewControllerAnimated(false);
    settle();

    signInAs("lin");  // 山水之间, 夜读
    auto account = AccountManager::sharedAccountManager();
    ASSERT_EQ(account->myBooks().size(), 2u);
    // The last valid index for two books, which has to pass through the clamp unchanged.
    ChooseBooksViewController::setSelectedBookIndex(1);
    auto second = openComposer();
    EXPECT_EQ(second->booksLabel.lock()->text(), "夜读");
    EXPECT_EQ(ChooseBooksViewController::selectedBookIndex(), 1);
    host_->dismissViewControllerAnimated(false);
    settle();

    // The index stays 1 while the list shrinks to one book, so it now points one past the end.
    // Opening the composer must bring it back to 0, both in the label and in the stored value.
    account->myBooks().pop_back();  // the remembered book went
    auto first = openComposer();
    EXPECT_EQ(first->booksLabel.lock()->text(), "山水之间");
    EXPECT_EQ(ChooseBooksViewController::selectedBookIndex(), 0);
}

TEST_F(NewTextCardViewControllerTest, KeyboardTakesBarButtonsAwayAndPanelFillsSpace) {
    signInAs("lin");
    auto composer = openComposer();
    auto panel = composer->textPanel.lock();
    // Kept from before the keyboard comes, to compare with at the end: the panel must return to
    // exactly this frame.
    const CGRect laidOut = panel->frame();
    auto close = composer->navigationItem()->leftBarButtonItem()->customView();
    ASSERT_TRUE(close);
    EXPECT_EQ(close->frame().size, CGSize::make(17, 17));

    ASSERT_TRUE(composer->tv_content.lock()->becomeFirstResponder());
    clock_.advanceBy(1);
    const CGFloat keyboard = UIKeyboard::frame().size.height;
    EXPECT_GT(keyboard, UIKeyboard::kHeight);  // keys and the arrow bar over them
    // The two sides differ: the right item is removed from the bar and later put back from the
    // composer's own reference, while the left item stays and only its custom view is hidden.
    EXPECT_EQ(composer->navigationItem()->rightBarButtonItem(), nullptr);
    EXPECT_TRUE(close->isHidden());
    // The panel starts under the bar at 64 and ends where the keyboard begins. With a keyboard 300
    // high it would be 303 high and end at 367.
    EXPECT_EQ(panel->frame(), CGRect::make(0, 64, 375, 667 - keyboard - 64));
    // The last subview is drawn on top. The enlarged panel needs that place, or the rows it now
    // covers would show over it.
    EXPECT_EQ(panel->superview()->subviews().back(), panel);

    // The arrow over the keys puts it away.
    auto arrow = composer->tv_content.lock()->inputAccessoryView();
    ASSERT_TRUE(arrow);
    std::shared_ptr<UIView> arrowButton;
    // The arrow is picked out by type among the accessory view's subviews; if there were several
    // buttons, the last would be taken.
    for (const auto& v : arrow->subviews())
        if (std::dynamic_pointer_cast<UIButton>(v)) arrowButton = v;
    ASSERT_TRUE(arrowButton);
    std::dynamic_pointer_cast<UIButton>(arrowButton)
        ->sendActionsForControlEvents(UIControlEventTouchUpInside);
    clock_.advanceBy(1);
    EXPECT_FALSE(UIKeyboard::isVisible());
    EXPECT_EQ(composer->navigationItem()->rightBarButtonItem(), composer->rightBarButtonItem());
    EXPECT_FALSE(close->isHidden());
    EXPECT_EQ(panel->frame(), laidOut);
}

TEST_F(NewTextCardViewControllerTest, PickedOrCancelledPictureClearsStoredPathOfEditedCard) {
    signInAs("lin");
    saveToAlbum({composerPhoto()});
    // Both ways out of the picker must clear the stored path; they differ in whether a new picture
    // takes its place.
    for (bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancelled" : "picked");
        auto card = std::make_shared<TextCard>();
        card->textCardId = "1";
        card->content = "今晚的月亮正好。";
        card->picPath = server_->serverPicture("seed-cover-1.jpg");
        auto composer = openComposer(card, true);
        auto picture = composer->topImageView.lock();
        // The stored picture arrives some time after the composer opens, so the clock runs until
        // it is there instead of for a fixed time.
        ASSERT_TRUE(clock_.runUntil([&] { return picture->image() != nullptr; }));
        EXPECT_TRUE(composer->label_addPic.lock()->isHidden());
        // Held so that the picked picture can be told from the stored one by its pointer; merely
        // having an image would not prove a change.
        const auto stored = picture->image();

        auto picker = openPicker();
        ASSERT_TRUE(picker);
        EXPECT_TRUE(picker->allowsEditing());
        EXPECT_EQ(picker->sourceType(), UIImagePickerControllerSourceTypePhotoLibrary);
        if (cancel) {
            picker->cancel();
        } else {
            picker->selectPhotoAtIndex(0);
            clock_.advanceBy(1);
            picker->choosePhoto();
        }
        clock_.advanceBy(1);
        EXPECT_FALSE(composer->presentedViewController());
        // Cancelling counts as taking the picture away, so the path goes in that round too, and
        // the two labels come back over the empty space.
        EXPECT_TRUE(card->picPath.empty());
        EXPECT_EQ(composer->label_addPic.lock()->isHidden(), !cancel);
        EXPECT_EQ(composer->label_canbenull.lock()->isHidden(), !cancel);
        if (cancel) {
            EXPECT_FALSE(picture->image());
        } else {
            ASSERT_TRUE(picture->image());
            EXPECT_NE(picture->image(), stored);
            // The square cut of the 300 x 300 photo.
            EXPECT_EQ(picture->image()->size().width, picture->image()->size().height);
        }
        host_->dismissViewControllerAnimated(false);
        settle();
    }
}

TEST_F(NewTextCardViewControllerTest, PictureOfComposerFilledIn) {
    signInAs("lin");
    saveToAlbum({composerPhoto(600)});
    auto composer = openComposer();
    typeInto(composer->tfield_title.lock(), "后赤壁赋");
    typeInto(composer->tv_content.lock(),
             "江流有声，断岸千尺；山高月小，水落石出。曾日月之几何，而江山不可复识矣。");
    typeInto(composer->tfield_from.lock(), "苏轼");
    pickPhoto(0);
    tap(composerCategoryButton(*composer, 1));
    tap(composer->commercialTagButtons().front());
    tap(composer->originalSwitch.lock());
    clock_.advanceBy(1);
    // Stops the test before a picture without its photo is written. The written file itself is not
    // compared with anything here.
    ASSERT_TRUE(composer->topImageView.lock()->image());
    writePicture(*window_->renderImage(), "composer-filled.png");
}

// Lin has a commercial tag, so the category row is doubled: the tallest the composer gets.
// Every control lies whole between the bar and the bottom of the screen, and the text keeps
// room for two lines.
TEST_P(ComposerOnEveryScreen, EveryControlShowsWholeBelowTheBar) {
    const PhoneScreen& phone = GetParam();
    signInAs("lin");
    saveToAlbum({composerPhoto(600)});
    auto composer = openComposer();
    typeInto(composer->tfield_title.lock(), "后赤壁赋");
    typeInto(composer->tv_content.lock(), "江流有声，断岸千尺；山高月小，水落石出。");
    typeInto(composer->tfield_from.lock(), "苏轼");
    pickPhoto(0);
    clock_.advanceBy(1);
    // Confirms that the row really is doubled, and guards the front() call in the list below,
    // which needs at least one button.
    ASSERT_EQ(composer->commercialTagButtons().size(), 1u);
    // Written ahead of the checks, so a run whose layout fails them still leaves a picture to look
    // at.
    writePicture(*window_->renderImage(), phonePictureName("composer-filled", phone));

    std::vector<std::pair<const char*, std::shared_ptr<UIView>>> controls{
        {"picture", composer->topImageView.lock()},
        {"title", composer->tfield_title.lock()},
        {"text", composer->tv_content.lock()},
        {"source", composer->tfield_from.lock()},
        {"commercial tag", composer->commercialTagButtons().front()},
        {"original", composer->originalSwitch.lock()},
        {"private", composer->privateSwitch.lock()},
        {"book", composer->btn_pickBook.lock()},
        {"book name", composer->booksLabel.lock()}};
    for (int category = 0; category < 4; ++category)
        controls.push_back({"category", composerCategoryButton(*composer, category)});
    for (const auto& [name, view] : controls) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(view);
        // The controls may sit in different parent views. Converting to a null view gives window
        // coordinates, in which all of them can be held against the bar and the screen's edges.
        const CGRect box = view->convertRectToView(view->bounds(), nullptr);
        EXPECT_GE(box.minY(), 64);
        EXPECT_LE(box.maxY(), phone.height);
        EXPECT_GE(box.minX(), 0);
        EXPECT_LE(box.maxX(), phone.width);
    }
    // The loop above would also pass a control squeezed to no height, so the two that could give
    // way are held to a least height here.
    EXPECT_GE(composer->tv_content.lock()->bounds().size.height, 56) << "two lines of text";
    EXPECT_GE(composer->topImageView.lock()->bounds().size.height, 50);

    ASSERT_TRUE(composer->tv_content.lock()->becomeFirstResponder());
    clock_.advanceBy(1);
    const CGRect panel = composer->textPanel.lock()->frame();
    EXPECT_EQ(panel.minY(), 64);
    // Half a point of slack for rounding, as screen and keyboard heights vary from phone to phone.
    EXPECT_NEAR(panel.maxY(), phone.height - UIKeyboard::frame().size.height, 0.5);
    // The screen's picture: the keyboard is a window of its own.
    writePicture(*UIScreen::mainScreen()->snapshotImage(),
                 phonePictureName("composer-typing", phone));
    composer->hideKeyBoard();
    clock_.advanceBy(1);
    // The panel's lower edge meets the category row's upper edge again, with neither a gap nor an
    // overlap.
    EXPECT_EQ(composer->textPanel.lock()->frame().maxY(),
              composer->categoryView.lock()->frame().minY())
        << "the panel back in its place";
}

// Whichever of the panel's three inputs a finger focuses, it shows whole between the bar and
// the keyboard (the arrow over the keys puts the keyboard away), and the three do not
// overlap; the text keeps room for a line.
TEST_P(ComposerOnEveryScreen, EachInputShowsAboveTheKeyboardWhileTyped) {
    const PhoneScreen& phone = GetParam();
    signInAs("lin");
    auto composer = openComposer();
    typeInto(composer->tfield_title.lock(), "后赤壁赋");
    typeInto(composer->tv_content.lock(), "江流有声，断岸千尺；山高月小，水落石出。");
    const std::vector<std::pair<const char*, std::shared_ptr<UIView>>> inputs{
        {"title", composer->tfield_title.lock()},
        {"text", composer->tv_content.lock()},
        {"source", composer->tfield_from.lock()}};
    for (const auto& [name, input] : inputs) {
        SCOPED_TRACE(name);
        // Focus comes from a tap, not from a direct call, so an input that a finger cannot reach
        // fails at the first-responder check.
        tap(input);
        clock_.advanceBy(1);
        ASSERT_TRUE(input->isFirstResponder());
        const CGRect keyboard = UIKeyboard::frame();
        ASSERT_FALSE(keyboard.isEmpty());
        // Starts empty for each focused input, and every box is compared with those before it: 0 +
        // 1 + 2 = 3 comparisons cover every pair of the three.
        std::vector<CGRect> boxes;
        for (const auto& [other, view] : inputs) {
            SCOPED_TRACE(other);
            const CGRect box = view->convertRectToView(view->bounds(), nullptr);
            EXPECT_GE(box.minY(), 64);
            EXPECT_LE(box.maxY(), keyboard.minY());
            for (const CGRect& before : boxes) EXPECT_TRUE(box.intersection(before).isEmpty());
            boxes.push_back(box);
        }
        // Less than the 56 asked for without the keyboard: while typing, one line has to be
        // enough.
        EXPECT_GE(composer->tv_content.lock()->bounds().size.height, 36) << "a line of text";
        // The name is turned into a std::string because comparing two char pointers would compare
        // addresses. This is the last round, so the text typed here cannot affect another input's
        // check.
        if (std::string(name) == "source") {
            ASSERT_TRUE(KeyboardDriver::typeText("苏轼"));
            writePicture(*UIScreen::mainScreen()->snapshotImage(),
                         phonePictureName("composer-typing-source", phone));
        }
        // Puts the keyboard away so that the next input is tapped in the resting layout, not in
        // the one arranged for typing.
        composer->hideKeyBoard();
        clock_.advanceBy(1);
    }
}

// Runs both TEST_P tests above on each screen in kPhoneScreens, with phoneScreenName supplying the
// last part of the test's name; googletest needs those names to be unique.
INSTANTIATE_TEST_SUITE_P(Phones, ComposerOnEveryScreen, kPhoneScreens, phoneScreenName);

}  // namespace
