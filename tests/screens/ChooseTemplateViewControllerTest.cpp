// Groups: publishing a new card (the multipart upload and its picture, the form POST without
// one, what a success leaves behind); the previews (the strip's geometry as written, the one
// in the middle is the template sent, the switch buttons cycle back to the presets); an edit (the
// message, the notification back to the pager, no flags); a refusal (the screen stays, the same
// request again); the strip, as a picture.
#include <gtest/gtest.h>

#include <random>

#include "app/AccountManager.h"
#include "app/Book.h"
#include "app/GlobalToDo.h"
#include "app/QVImageKit.h"
#include "app/ServerAPI.h"
#include "app/TextCard.h"
#include "app/TextCardLayoutType.h"
#include "cards/BasicTextCardView.h"
#include "cards/ChooseTemplateListCell.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/graphics/CGImage.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/uikit/NSIndexPath.h"
#include "screens/ChooseBooksViewController.h"
#include "screens/ChooseTemplateViewController.h"
#include "screens/DetailTextCardViewController.h"
#include "tests/screens/ComposeScreenTesting.h"
#include "ui/CellPagingFlowLayout.h"
#include "ui/QVAlphaButton.h"
#include "ui/QVCheckableButton.h"
#include "ui/QVCircleLoadFullScreenView.h"

namespace {

// A photo of sky and hill, size x size pixels.
std::shared_ptr<UIImage> templatePhoto(double size = 300) {
    // The last argument is the scale: at 1 a point is a pixel, so size 300 gives a picture of 300
    // x 300 pixels. The sky then fills rows 0 to 180 and the hill the remaining 120.
    UIGraphics::beginImageContextWithOptions(CGSize::make(size, size), true, 1);
    auto context = UIGraphics::getCurrentContext();
    context->setRGBFillColor(0.36, 0.55, 0.72, 1);
    context->fillRect(CGRect::make(0, 0, size, size * 0.6));
    context->setRGBFillColor(0.43, 0.62, 0.35, 1);
    context->fillRect(CGRect::make(0, size * 0.6, size, size * 0.4));
    // The image has to be taken while the context is still current; after endImageContext there
    // would be nothing of it to read.
    auto image = UIGraphics::getImageFromCurrentImageContext();
    UIGraphics::endImageContext();
    return image;
}

// A photo of coloured noise, which JPEG cannot make small.
std::shared_ptr<UIImage> templateNoisePhoto(size_t size) {
    // The fixed seed gives the same noise on each run, so the JPEG lengths compared with the size
    // limit do not change from run to run.
    std::mt19937 random(2015);
    std::vector<uint8_t> pixels(size * size * 4);
    // Four bytes a pixel: a size of 700 needs 1,960,000. Bytes 3, 7, 11 and so on are set to 255,
    // and the others take the low eight bits of the next random number.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = (i % 4 == 3) ? 255 : random() & 0xFF;
    return UIImage::imageWithCGImage(
        CGImage::createWithPixels(size, size, pixels, kCGImageAlphaNoneSkipFirst));
}

// Takes a card from the composer to the template step, publishes it there and records the edit
// notifications. A test signs in first, fills the album if it wants a picture, then calls
// composeUpToTemplates() and publish(), in that order.
class ChooseTemplateViewControllerTest : public ComposeScreenTest {
protected:
    void SetUp() override {
        ComposeScreenTest::SetUp();
        // The fixture's address is the observer's key, by which TearDown removes it again. The
        // block also captures the fixture, so it must not stay registered after the test.
        NSNotificationCenter::defaultCenter()->addObserver(
            this,
            [this](const NSNotification& n) { editedCards_.push_back(n.object.get<TextCard>()); },
            ChooseTemplateViewController::kEditTextCardDoneNotification);
    }
    void TearDown() override {
        // Removed before the base class takes its own state down, so that nothing posted meanwhile
        // is added to editedCards_.
        NSNotificationCenter::defaultCenter()->removeObserver(this);
        ComposeScreenTest::TearDown();
    }

    // Writes a card in the composer (with the album's photo 0 when picture) and goes on to
    // the template step with lin's first book.
    std::shared_ptr<ChooseTemplateViewController> composeUpToTemplates(
        bool picture, bool commercialTag = false, std::shared_ptr<TextCard> edited = {}) {
        // The choice of book belongs to the class, not to one screen, so it is set afresh here;
        // otherwise a choice made earlier could decide where this card goes.
        ChooseBooksViewController::setSelectedBookIndex(0);
        // A card passed in opens the composer for editing and keeps its own text; the sample text
        // below is written only for a new card.
        auto composer = openComposer(edited, edited != nullptr);
        if (!edited) {
            composer->tv_content.lock()->setText("松花酿酒，春水煎茶。");
            composer->tfield_title.lock()->setText("山中");
            composer->tfield_from.lock()->setText("张可久");
        }
        // Photo 0 must be in the album by now, so a test that asks for a picture calls saveToAlbum
        // before this helper.
        if (picture) pickPhoto(0);
        if (commercialTag) tap(composer->commercialTagButtons().at(0));
        // Two steps forward: the first Done leaves the composer for the choice of book, the second
        // leaves that for the templates.
        tapDone();
        tapDone();
        // Callers check this result before using it, so a step that did not lead to the templates
        // ends the test at that point.
        return top<ChooseTemplateViewController>();
    }
    std::shared_ptr<ChooseTemplateListCell> preview(ChooseTemplateViewController& screen,
                                                    int item) {
        // The cast gives null for a missing cell as well as for a cell of another class. dimmed()
        // allows for that; tests that use the result directly rely on the preview being on screen.
        return std::dynamic_pointer_cast<ChooseTemplateListCell>(
            screen.mainCollectionView.lock()->cellForItemAtIndexPath(
                NSIndexPath::indexPathForItem(item, 0)));
    }
    // Dimmed means that the mask is visible and more than half opaque: alpha 0.6 counts, 0.5 does
    // not. A preview without a cell or mask counts as not dimmed.
    bool dimmed(ChooseTemplateViewController& screen, int item) {
        auto cell = preview(screen, item);
        auto mask = cell ? cell->blackMaskView.lock() : nullptr;
        return mask && !mask->isHidden() && mask->alpha() > 0.5;
    }
    // Publishes and waits for the request and its answer.
    SentRequest publish() {
        // The count is taken before the tap, so requests sent earlier cannot satisfy the wait:
        // with four in the log it waits for the fifth.
        const size_t before = server_->sent().size();
        tapItem(navigation_->topViewController()->navigationItem()->rightBarButtonItem());
        EXPECT_TRUE(server_->waitForSent(before + 1));
        // The answer hides the busy overlay; then the composer may go away.
        EXPECT_TRUE(clock_.runUntil([&] {
            return !QVCircleLoadFullScreenView::sharedView() ||
                   !QVCircleLoadFullScreenView::sharedView()->superview();
        }));
        // Lets the dismissal finish, so that callers can look at presentedViewController()
        // straight after publish().
        clock_.advanceBy(0.5);
        // With an empty log an empty request is returned, because back() on an empty vector is
        // undefined.
        const auto sent = server_->sent();
        return sent.empty() ? SentRequest{} : sent.back();
    }
    // The newest card of the book on the server, as the signed-in user sees it.
    Value newestCardInBook(const std::string& bookId) {
        // The optional tells "no answer yet" from "answered with a failure": a failure stores an
        // empty Value, which ends the wait and then makes the result empty too. Both callbacks
        // write to this local, so the wait must end before the method returns.
        std::optional<Value> reply;
        ServerAPI::gettextcardsinbook(
            bookId, std::nullopt, [&](const Value& r) { reply = r; },
            [&](const ServerAPI::Failure&) { reply = Value(); });
        EXPECT_TRUE(clock_.runUntil([&] { return reply.has_value(); }));
        const Value* list = reply ? reply->find("textcardlist") : nullptr;
        // The first entry is taken as the newest. A reply whose list is absent, is no array or has
        // no entries gives an empty Value.
        return list && list->isArray() && !list->asArray().empty() ? list->asArray().front()
                                                                   : Value();
    }

    // The cards carried by the edit notification, in the order posted. They are kept as pointers,
    // so a test can check that the very object it edited came back.
    std::vector<std::shared_ptr<TextCard>> editedCards_;
};

TEST_F(ChooseTemplateViewControllerTest, NewCardWithPictureGoesAsMultipartAndStandsInItsBook) {
    signInAs("lin");
    // The album is filled before the composer opens, since the helper picks photo 0 from it.
    saveToAlbum({templatePhoto()});
    auto screen = composeUpToTemplates(true, true);
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->title(), "『选择样式』");
    // Held here because publishing dismisses the screen, while the checks below still read what
    // the reply wrote into the card.
    auto card = screen->textCard();
    ASSERT_TRUE(card->tmpImage);
    // Read before publishing, to be compared with count + 1 afterwards. Position 0 is the book
    // chosen by the helper, the one sent as originbookid 1.
    const int32_t count = AccountManager::sharedAccountManager()->myBooks()[0]->cardCount;

    const SentRequest sent = publish();
    EXPECT_EQ(sent.endpoint, "newtextcard");
    EXPECT_TRUE(sent.isMultipart());
    ASSERT_EQ(sent.files.size(), 1u);
    const auto& part = sent.files.at("pic");
    EXPECT_EQ(part.fileName, "pic.jpg");
    EXPECT_EQ(part.contentType, "image/jpeg");
    // The expected bytes are made from the same image by the same kit with the limit of 81920
    // bytes, so the upload can be compared byte for byte and not just by its length.
    const auto jpeg = QVImageKit::getCompressedImageData(*card->tmpImage, 81920);
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(part.bytes, jpeg->toString());
    // The whole map is compared, so a field too many fails as surely as one missing. The form
    // without a picture carries "v", which is not among these fields; commercialtag 5 comes from
    // the first tag button.
    EXPECT_EQ(sent.fields, (std::map<std::string, std::string>{{"content", "松花酿酒，春水煎茶。"},
                                                               {"title", "山中"},
                                                               {"from", "张可久"},
                                                               {"originbookid", "1"},
                                                               {"type", "vkv_0_0_0_0"},
                                                               {"original", "0"},
                                                               {"category", "0"},
                                                               {"priv", "0"},
                                                               {"commercialtag", "5"}}));

    // The whole composer is gone; the user page will hear of the card.
    EXPECT_FALSE(host_->presentedViewController());
    // The answer is written into the card object the screen was holding, which is how the id and
    // the picture's path can be read here.
    EXPECT_FALSE(card->textCardId.empty());
    EXPECT_FALSE(card->picPath.empty());
    for (const char* flag : {"ToDo_JTUP", "ToDo_DidAddCard", "ToDo_UPPOA"})
        EXPECT_TRUE(GlobalToDo::fetchToDo(flag)) << flag;
    // A new card posts no edit notification and shows no message; both belong to the edit, tested
    // further down.
    EXPECT_TRUE(editedCards_.empty());
    EXPECT_TRUE(toasts().empty());
    auto account = AccountManager::sharedAccountManager();
    EXPECT_EQ(account->myBooks()[0]->cardCount, count + 1);
    // A second manager reads the stored data from scratch, which shows that the new count was
    // saved and not merely changed in the shared manager's memory.
    AccountManager saved;
    saved.readUserDefaultsData();
    ASSERT_FALSE(saved.myBooks().empty());
    EXPECT_EQ(saved.myBooks()[0]->cardCount, count + 1);
    // Asks the server itself, so the id held locally is shown to be the id of the card that now
    // stands first in the book.
    const Value newest = newestCardInBook("1");
    EXPECT_EQ(newest["textcardid"].stringValue(), card->textCardId);
    EXPECT_EQ(newest["content"].stringValue(), "松花酿酒，春水煎茶。");
}

TEST_F(ChooseTemplateViewControllerTest, PictureTooLongAtHalfQualityGoesAtLowerQuality) {
    signInAs("lin");
    // Noise of 700 x 700 pixels is used because the smooth photo would compress too well to pass
    // the limit at quality 0.5.
    saveToAlbum({templateNoisePhoto(700)});
    auto screen = composeUpToTemplates(true);
    ASSERT_TRUE(screen);
    // A reference into the card, valid because the local screen pointer keeps its owner alive.
    // Both encodings are made before publishing, from the image about to be sent.
    const UIImage& picture = *screen->textCard()->tmpImage;
    const auto half = picture.JPEGRepresentation(0.5);
    const auto low = picture.JPEGRepresentation(0.3);
    ASSERT_TRUE(half && low);
    // The condition the test depends on: if the half-quality JPEG fitted into 81920 bytes, there
    // would be no reason to go lower and the comparison below would be about nothing.
    ASSERT_GT(half->length(), 81920u);
    const SentRequest sent = publish();
    // Checked with ASSERT first, because at("pic") throws when the part is missing.
    ASSERT_EQ(sent.files.count("pic"), 1u);
    // Quality 0.3 is what follows 0.5. The length of this second encoding is not compared with the
    // limit here.
    EXPECT_EQ(sent.files.at("pic").bytes, low->toString());
}

TEST_F(ChooseTemplateViewControllerTest, CardWithoutPictureGoesAsFormWithVersion) {
    signInAs("lin");
    auto screen = composeUpToTemplates(false);
    ASSERT_TRUE(screen);
    // Without a picture there is nothing to place at the top, so this switch is off; the test of
    // the switch buttons finds it enabled with a picture.
    EXPECT_FALSE(screen->topImageButton.lock()->isEnabled());
    // The strip opens with preview 0 in the middle, so preview 1 is the dimmed one.
    EXPECT_TRUE(dimmed(*screen, 1));
    EXPECT_FALSE(dimmed(*screen, 0));
    const SentRequest sent = publish();
    EXPECT_EQ(sent.endpoint, "newtextcard_np");
    EXPECT_TRUE(sent.isForm());
    EXPECT_TRUE(sent.files.empty());
    EXPECT_EQ(sent.fields.at("v"), "2");
    // A tag that was not tapped leaves its field out altogether; it is not sent as "0" as
    // original, category and priv are in the multipart request.
    EXPECT_EQ(sent.fields.count("commercialtag"), 0u);
    EXPECT_EQ(sent.fields.count("picpath"), 0u);
    EXPECT_FALSE(host_->presentedViewController());
}

// The strip's geometry on the 375-point screen is the one written down: previews 0.71875 of
// the width (269.53125) at 9:16, 10 apart, paged by one preview and one gap, with equal side
// insets (52.734375) so that the first preview stands in the middle; nothing is rounded to
// device pixels.
TEST_F(ChooseTemplateViewControllerTest, StripGeometryIsTheWrittenFigures) {
    signInAs("lin");
    auto screen = composeUpToTemplates(false);
    ASSERT_TRUE(screen);
    // 0.71875 is 23/32, so 375 times it is exactly 269.53125 in binary floating point. That is why
    // the figures below can be compared with == and need no tolerance.
    constexpr double kWidth = 375 * 0.71875;
    auto layout = screen->collectionViewLayout.lock();
    ASSERT_TRUE(layout);
    // The height is 269.53125 / 0.5625, about 479.17, and is left as the division gives it.
    EXPECT_EQ(layout->itemSize(), (CGSize{kWidth, kWidth / 0.5625}));
    EXPECT_EQ(layout->minimumLineSpacing(), 10);
    // One page is 269.53125 + 10 = 279.53125 points, the distance between the left edges of two
    // neighbouring previews.
    EXPECT_EQ(layout->pagingWidth(), kWidth + 10);
    auto strip = screen->mainCollectionView.lock();
    const double side = (375 - kWidth) / 2;
    EXPECT_EQ(side, 52.734375);
    EXPECT_EQ(strip->contentInset(), (UIEdgeInsets{0, side, 0, side}));
    auto first = preview(*screen, 0);
    // Converting to a null view gives window coordinates: 52.734375 + 269.53125 / 2 = 187.5, the
    // middle of a window 375 wide.
    EXPECT_EQ(first->convertRectToView(first->bounds(), nullptr).midX(), 187.5);
}

TEST_F(ChooseTemplateViewControllerTest, PreviewInMiddleIsTemplateSent) {
    signInAs("lin");
    // Publishing at the end of a pass closes the composer, so the second pass starts again from a
    // fresh one with the first template chosen.
    for (bool byTap : {false, true}) {
        SCOPED_TRACE(byTap ? "tapped" : "dragged");
        auto screen = composeUpToTemplates(false);
        ASSERT_TRUE(screen);
        if (byTap) {
            // The second preview starts at 52.734375 + 279.53125 = 332.265625, so x = 360 falls on
            // it and not on the first or on the gap.
            touch_.tap(CGPoint::make(360, 300));  // the second preview's edge, at the right
        } else {
            // Moves 180 points to the left, more than half of the 279.53125 that make a page, so
            // that the strip comes to rest on the second preview.
            touch_.drag(CGPoint::make(300, 300), CGPoint::make(120, 300), 0.3);
        }
        // The scrolling has to come to rest before the chosen index, the masks and the position
        // are read.
        clock_.advanceBy(2);
        EXPECT_EQ(screen->selectedTemplateIndex(), 1);
        EXPECT_TRUE(dimmed(*screen, 0));
        EXPECT_FALSE(dimmed(*screen, 1));
        const CGRect middle =
            preview(*screen, 1)->convertRectToView(preview(*screen, 1)->bounds(), nullptr);
        // A point of tolerance, as the strip was scrolled here; in its opening position the same
        // figure is compared exactly.
        EXPECT_NEAR(middle.midX(), 187.5, 1);
        const SentRequest sent = publish();
        // Name, top picture, text layout (1: horizontal), font, alignment.
        EXPECT_EQ(sent.fields.at("type"), "vkh_0_1_0_0");
    }
}

TEST_F(ChooseTemplateViewControllerTest, SwitchButtonsChangeBothTemplatesAndCycleBack) {
    signInAs("lin");
    saveToAlbum({templatePhoto()});
    auto screen = composeUpToTemplates(true);
    ASSERT_TRUE(screen);
    EXPECT_TRUE(screen->topImageButton.lock()->isEnabled());
    // Reads the screen's templates anew at each call, so the same lambda serves before and after
    // the taps.
    auto types = [&] {
        std::vector<std::string> forms;
        for (const auto& t : screen->textTemplateArray()) forms.push_back(t->formatedString());
        return forms;
    };
    const std::vector<std::string> presets{"vkv_0_0_0_0", "vkh_0_1_0_0"};
    EXPECT_EQ(types(), presets);
    // One tap on each button raises the first, third and fourth figures from 0 to 1 in both
    // templates. The second figure, the text layout, has no button and stays 0 for one and 1 for
    // the other.
    tap(screen->fontButton.lock());
    tap(screen->topImageButton.lock());
    tap(screen->alignmentButton.lock());
    clock_.advanceBy(1);
    EXPECT_EQ(types(), (std::vector<std::string>{"vkv_1_0_1_1", "vkh_1_1_1_1"}));
    // The previews were drawn again in the new font.
    auto shown = preview(*screen, 0)->basicTextCardView.lock()->textCard();
    // Looks at the card held by the preview's own view: the template list alone could change while
    // the strip still showed the old font.
    EXPECT_EQ(shown->textCardLayoutType->fontType, 1);
    // The font has three choices and goes 1, 2, 0, so it needs two more taps; the top picture and
    // the alignment have two and are back after one.
    tap(screen->fontButton.lock());
    tap(screen->fontButton.lock());
    tap(screen->topImageButton.lock());
    tap(screen->alignmentButton.lock());
    clock_.advanceBy(1);
    EXPECT_EQ(types(), presets);
    EXPECT_EQ(publish().fields.at("type"), "vkv_0_0_0_0");
}

// The font and alignment buttons draw the previews again; the one in the middle stays
// bright and the other dimmed, tap after tap, whichever template is chosen.
TEST_F(ChooseTemplateViewControllerTest, SwitchTapsKeepTheCentredPreviewBright) {
    signInAs("lin");
    auto screen = composeUpToTemplates(false);
    ASSERT_TRUE(screen);
    clock_.advanceBy(1);
    // The passes build on each other: template 0 is chosen as the strip opens, and the drag then
    // goes from there to template 1. Nothing is reset in between.
    for (int chosen : {0, 1}) {
        if (chosen == 1) {
            touch_.drag(CGPoint::make(300, 300), CGPoint::make(120, 300), 0.3);
            clock_.advanceBy(2);
        }
        ASSERT_EQ(screen->selectedTemplateIndex(), chosen);
        for (const char* name : {"字体", "对齐"}) {
            // Compared as std::string, because == between two char pointers would compare
            // addresses and not the characters.
            auto button = std::string(name) == "字体" ? screen->fontButton.lock()
                                                      : screen->alignmentButton.lock();
            // Three taps take the font once round to where it began. The alignment has two values
            // and ends on the other one (0, 1, 0, 1), so the pass for template 1 starts from
            // there.
            for (int taps = 1; taps <= 3; ++taps) {
                SCOPED_TRACE(std::string(name) + " tapped " + std::to_string(taps) +
                             " times, template " + std::to_string(chosen) + " chosen");
                tap(button);
                clock_.advanceBy(1);
                EXPECT_FALSE(dimmed(*screen, chosen)) << "the centred preview";
                // 1 - chosen is the other of the two previews: 1 for 0 and 0 for 1.
                EXPECT_TRUE(dimmed(*screen, 1 - chosen));
            }
        }
    }
    tap(screen->fontButton.lock());
    clock_.advanceBy(1);
    // The picture is written to be looked at; nothing in the test compares it.
    writePicture(*window_->renderImage(), "compose-template-strip-after-switches.png");
}

// Each tap on 字体 letters the previews in another face: the centred preview, drawn in each
// of the three choices, differs from the other two (a choice sharing another's face would
// draw the same pixels).
TEST_F(ChooseTemplateViewControllerTest, EachFontChoiceLettersThePreviewInAFaceOfItsOwn) {
    signInAs("lin");
    auto screen = composeUpToTemplates(false);
    ASSERT_TRUE(screen);
    clock_.advanceBy(1);
    std::vector<std::shared_ptr<CGImage>> letterings;
    for (int choice = 0; choice < 3; ++choice) {
        SCOPED_TRACE("font choice " + std::to_string(choice));
        // Choice 0 is the font the strip opens with, so the button is tapped only from the second
        // round on.
        if (choice > 0) {
            tap(screen->fontButton.lock());
            clock_.advanceBy(1);
        }
        // Fetched again in each round, after the tap has had the previews drawn again, so that the
        // view rendered is the one now in the strip.
        auto card = preview(*screen, 0)->basicTextCardView.lock();
        ASSERT_TRUE(card);
        // Ties the picture to its choice: without this a tap that did nothing would show up only
        // later, as two equal letterings.
        ASSERT_EQ(card->textCard()->textCardLayoutType->fontType, choice);
        // The card alone, as the strip shows it.
        UIGraphics::beginImageContextWithOptions(card->bounds().size, true, 2);
        card->layer()->renderInContext(*UIGraphics::getCurrentContext());
        auto shown = UIGraphics::getImageFromCurrentImageContext();
        // Ended before the result is checked, so that a failed ASSERT cannot leave this context
        // current for later drawing.
        UIGraphics::endImageContext();
        ASSERT_TRUE(shown);
        writePicture(*shown, "compose-template-font-" + std::to_string(choice) + ".png");
        letterings.push_back(shown->CGImage());
    }
    // Pixels that differ between two letterings of the same text, over the part both
    // cover (the strip may size a preview half a point apart).
    auto differing = [](const CGImage& a, const CGImage& b) {
        size_t count = 0;
        // Both loops stop at the smaller image, so pixelAt is not asked for a pixel outside either
        // of them.
        for (size_t y = 0; y < std::min(a.height(), b.height()); ++y)
            for (size_t x = 0; x < std::min(a.width(), b.width()); ++x)
                if (a.pixelAt(x, y) != b.pixelAt(x, y)) ++count;
        return count;
    };
    // j starts after i, so each pair is compared once: 0 with 1, 0 with 2 and 1 with 2.
    for (size_t i = 0; i < letterings.size(); ++i)
        for (size_t j = i + 1; j < letterings.size(); ++j) {
            // The bar is one pixel in a hundred: an image of 500 x 1000 pixels needs more than
            // 5000 that differ.
            SCOPED_TRACE("choices " + std::to_string(i) + " and " + std::to_string(j));
            // Far more than antialiasing noise: the glyphs themselves are other shapes.
            EXPECT_GT(differing(*letterings[i], *letterings[j]),
                      letterings[i]->width() * letterings[i]->height() / 100);
        }
}

TEST_F(ChooseTemplateViewControllerTest, EditSendsCardBackToPagerWithoutFlags) {
    signInAs("lin");
    std::optional<Value> reply;
    // The card comes from the server, as a reader would have it. A failure stores an empty Value,
    // which ends the wait; the check of the id then stops the test.
    ServerAPI::gettextcard(
        "2", [&](const Value& r) { reply = r; },
        [&](const ServerAPI::Failure&) { reply = Value(); });
    ASSERT_TRUE(clock_.runUntil([&] { return reply.has_value(); }));
    auto shown = std::make_shared<TextCard>();
    shown->fillDataWithDictionary(*reply);
    ASSERT_EQ(shown->textCardId, "2");
    auto copy = TextCard::initWithTextCard(*shown);
    // The steps are written out here because composeUpToTemplates leaves an edited card's text
    // alone, and this test has to change it between opening the composer and Done.
    ChooseBooksViewController::setSelectedBookIndex(0);
    auto composer = openComposer(copy, true);
    composer->tv_content.lock()->setText("人生如逆旅，我亦是行人。何妨吟啸且徐行。");
    tapDone();
    tapDone();
    auto screen = top<ChooseTemplateViewController>();
    ASSERT_TRUE(screen);
    EXPECT_TRUE(screen->isEditMode());
    server_->clearSent();

    const SentRequest sent = publish();
    EXPECT_EQ(sent.fields.at("textcardid"), "2");
    // Index 0 was chosen above, which for a new card means book 1; the edit still sends 2, so the
    // card stays in its own book.
    EXPECT_EQ(sent.fields.at("originbookid"), "2");
    EXPECT_EQ(toasts(), std::vector<std::string>{"编辑成功"});
    ASSERT_EQ(editedCards_.size(), 1u);
    // Compares pointers: the notification must carry the same object that was given to the
    // composer.
    EXPECT_EQ(editedCards_[0], copy);
    EXPECT_EQ(copy->content, "人生如逆旅，我亦是行人。何妨吟啸且徐行。");
    // These flags announce an added card. An edit adds none, so they stay down.
    for (const char* flag : {"ToDo_JTUP", "ToDo_DidAddCard", "ToDo_UPPOA"})
        EXPECT_FALSE(GlobalToDo::fetchToDo(flag)) << flag;
    EXPECT_FALSE(host_->presentedViewController());
    // Without this reset the next wait would end at once on the first reply, and the old text
    // would be read.
    reply.reset();
    ServerAPI::gettextcard(
        "2", [&](const Value& r) { reply = r; },
        [&](const ServerAPI::Failure&) { reply = Value(); });
    ASSERT_TRUE(clock_.runUntil([&] { return reply.has_value(); }));
    EXPECT_EQ((*reply)["content"].stringValue(), "人生如逆旅，我亦是行人。何妨吟啸且徐行。");
}

// The whole road from the pager's edit: its page shows the text saved.
TEST_F(ChooseTemplateViewControllerTest, PagerEditShowsSavedTextOnItsPage) {
    signInAs("lin");
    auto pager = std::make_shared<DetailTextCardViewController>();
    pager->setSingleTextCard("2");
    auto pagerNavigation = std::make_shared<UINavigationController>(pager);
    host_->presentViewController(pagerNavigation, true);
    // The condition moves the clock itself, a tenth of a second at each look. Until the card is
    // loaded the pager may have none, or one without text.
    ASSERT_TRUE(clock_.runUntil([&] {
        clock_.advanceBy(0.1);
        auto card = pager->getCurrentTextCard();
        return card && !card->content.empty();
    }));
    clock_.advanceBy(1);
    auto shown = pager->getCurrentTextCard();
    EXPECT_EQ(shown->content, "人生如逆旅，我亦是行人。");

    pager->mySelf_Edit();
    clock_.advanceBy(1);
    // publish() presses the right button of navigation_'s top screen, so navigation_ has to point
    // to the composer's own controller, presented over the pager's, before the steps below.
    navigation_ = std::dynamic_pointer_cast<UINavigationController>(
        pagerNavigation->presentedViewController());
    ASSERT_TRUE(navigation_);
    auto composer = top<NewTextCardViewController>();
    ASSERT_TRUE(composer);
    EXPECT_EQ(composer->tv_content.lock()->text(), "人生如逆旅，我亦是行人。");
    composer->tv_content.lock()->setText("一蓑烟雨任平生。");
    tapDone();
    tapDone();
    ASSERT_TRUE(top<ChooseTemplateViewController>());
    server_->clearSent();
    const SentRequest sent = publish();
    EXPECT_EQ(sent.fields.at("textcardid"), "2");
    EXPECT_FALSE(pagerNavigation->presentedViewController());
    EXPECT_EQ(toasts(), std::vector<std::string>{"编辑成功"});
    // Still the object held before the edit: the saved text is taken over into the pager's card
    // and the card is not replaced, so whoever holds it sees the change.
    EXPECT_EQ(pager->getCurrentTextCard(), shown);
    EXPECT_EQ(shown->content, "一蓑烟雨任平生。");
    auto page = std::dynamic_pointer_cast<DetailTextCardCell>(
        pager->mainTableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0)));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->textCard(), shown);
    // The attributed text is a separate value from content, so it is checked as well; one left
    // from before the edit would still hold the old sentence.
    ASSERT_TRUE(shown->attributedContent());
    EXPECT_NE(shown->attributedContent()->string().find("一蓑烟雨任平生。"), std::string::npos);
    for (const char* flag : {"ToDo_JTUP", "ToDo_DidAddCard", "ToDo_UPPOA"})
        EXPECT_FALSE(GlobalToDo::fetchToDo(flag)) << flag;
    writePicture(*window_->renderImage(), "compose-edited-in-pager.png");
}

TEST_F(ChooseTemplateViewControllerTest, RefusalKeepsScreenAndSecondDoneSendsSameRequest) {
    signInAs("lin");
    // The tag is tapped here so that the repeated request has an optional field to carry over too.
    auto screen = composeUpToTemplates(false, true);
    ASSERT_TRUE(screen);
    // Holds for the next request only, which is why the second publish() gets a normal answer with
    // nothing to undo.
    server_->refuseNext("newtextcard_np", "今天已发布太多字句");
    const SentRequest first = publish();
    EXPECT_EQ(toasts(), std::vector<std::string>{"今天已发布太多字句"});
    // Compares the screen object, so a new template screen built after the refusal would not pass.
    EXPECT_EQ(top<ChooseTemplateViewController>(), screen);
    EXPECT_TRUE(host_->presentedViewController());
    EXPECT_TRUE(screen->textCard()->textCardId.empty());
    for (const char* flag : {"ToDo_JTUP", "ToDo_DidAddCard", "ToDo_UPPOA"})
        EXPECT_FALSE(GlobalToDo::fetchToDo(flag)) << flag;
    clock_.advanceBy(3);  // the message goes

    const SentRequest second = publish();
    EXPECT_EQ(second.endpoint, first.endpoint);
    // All fields are compared, which shows that the refused attempt left no trace in the card or
    // its templates.
    EXPECT_EQ(second.fields, first.fields);
    EXPECT_FALSE(host_->presentedViewController());
}

// A reply that does not say the card was made (an empty body, an object without the new
// card's id) is a failure: the composer stays with the text, and nothing counts the card.
TEST_F(ChooseTemplateViewControllerTest, AReplyWithoutTheNewCardsIdKeepsTheComposerAndText) {
    signInAs("lin");
    auto screen = composeUpToTemplates(false);
    ASSERT_TRUE(screen);
    const int32_t count = AccountManager::sharedAccountManager()->myBooks()[0]->cardCount;
    // An empty body, an object without the id and an object whose id is empty. All come with
    // status 200, so the failure has to be seen from the body and not from the status.
    for (const char* body : {"", "{}", R"({"textcardid":""})"}) {
        SCOPED_TRACE(std::string("reply ") + body);
        server_->answerNext("newtextcard_np", {.status = 200, .body = body});
        publish();
        EXPECT_EQ(toasts(), std::vector<std::string>{"sorry,请重试 :("});
        EXPECT_EQ(top<ChooseTemplateViewController>(), screen);
        EXPECT_TRUE(host_->presentedViewController());
        EXPECT_EQ(screen->textCard()->content, "松花酿酒，春水煎茶。");
        EXPECT_TRUE(screen->textCard()->textCardId.empty());
        // Compared with the count from before the loop, so a card counted in any earlier pass
        // would show here as well.
        EXPECT_EQ(AccountManager::sharedAccountManager()->myBooks()[0]->cardCount, count);
        for (const char* flag : {"ToDo_JTUP", "ToDo_DidAddCard", "ToDo_UPPOA"})
            EXPECT_FALSE(GlobalToDo::fetchToDo(flag)) << flag;
        clock_.advanceBy(3);  // the message goes
    }
    // The server's own answer then publishes the card kept.
    publish();
    EXPECT_FALSE(host_->presentedViewController());
    // Plus one and not plus four: of the four attempts only the last is counted.
    EXPECT_EQ(AccountManager::sharedAccountManager()->myBooks()[0]->cardCount, count + 1);
    EXPECT_EQ(newestCardInBook("1")["content"].stringValue(), "松花酿酒，春水煎茶。");
}

TEST_F(ChooseTemplateViewControllerTest, PictureOfStripWithVerticalPreviewInMiddle) {
    signInAs("lin");
    saveToAlbum({templatePhoto(600)});
    auto screen = composeUpToTemplates(true);
    ASSERT_TRUE(screen);
    clock_.advanceBy(1);
    EXPECT_TRUE(dimmed(*screen, 1));
    auto first = preview(*screen, 0);
    // Half a point of tolerance is enough, since the strip has not been scrolled.
    EXPECT_NEAR(first->convertRectToView(first->bounds(), nullptr).midX(), 187.5, 0.5);
    writePicture(*window_->renderImage(), "compose-template-strip.png");
}

}  // namespace
