// Pictures of the toolkit's backdrops, transitions, tab bars and typing views on the
// default screen (375 x 667 points at scale 2) with the project's fonts, written under
// pictures/ for a person to look at: a card picture under each blur preset and a window
// under the new book panel's blur, a screen presented through the blurred segue, a frame in
// the middle of each navigation transition, the tab navigation bar in a navigation bar, the
// image tab bar with its second item selected, text views (a hint, three lines) in an input
// bar on the keyboard, and the keyboard's arrow bar. Pixel probe: the blurred window loses
// the original's hard edges.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/graphics/UIFont.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UIKeyboard.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UINavigationBar.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UINavigationItem.h"
#include "platform/uikit/UITextField.h"
#include "platform/uikit/UIViewController.h"
#include "tests/support/PictureFiles.h"
#include "tests/ui/WidgetTesting.h"
#include "ui/BlurredModalSegue.h"
#include "ui/FadeOutTransition.h"
#include "ui/KeyBoardArrowView.h"
#include "ui/KeyBoardUpperView.h"
#include "ui/QVImageTabBar.h"
#include "ui/QVTabNavigationBar.h"
#include "ui/QVTextView.h"
#include "ui/ScaleMoveTransition.h"
#include "ui/UIImage+ImageEffects.h"

namespace {

// A card's picture: sky, sun and hills with hard edges.
std::shared_ptr<UIImage> backdropCardPicture(CGSize size) {
    // Each shape is a fraction of the size, so one scene serves cards of different proportions. At
    // 335 x 200 the left hill starts at y 120 and the right one at y 140. Both sides of the sun
    // come from the height, which keeps it a circle, 50 points across here.
    return drawnImage(size, 2, [&](CGContext& c) {
        const double w = size.width, h = size.height;
        c.setRGBFillColor(0.55, 0.75, 0.92, 1);
        c.fillRect(CGRect::make(0, 0, w, h));
        c.setRGBFillColor(0.98, 0.82, 0.35, 1);
        c.fillEllipseInRect(CGRect::make(w * 0.65, h * 0.12, h * 0.25, h * 0.25));
        c.setRGBFillColor(0.25, 0.48, 0.3, 1);
        c.fillRect(CGRect::make(0, h * 0.6, w * 0.5, h * 0.4));
        c.setRGBFillColor(0.36, 0.6, 0.38, 1);
        c.fillRect(CGRect::make(w * 0.5, h * 0.7, w * 0.5, h * 0.3));
    });
}

// A list page that also tells the scale-move transition which view to lift out. The card is filled
// in by viewDidLoad, so viewToSnapshot returns null until the page's view has loaded.
class BackdropListScreen : public UIViewController, public ScaleMoveTransitionDelegate {
public:
    std::shared_ptr<UIView> card;
    std::shared_ptr<UIView> viewToSnapshot() override { return card; }
    void viewDidLoad() override {
        UIViewController::viewDidLoad();
        view()->setBackgroundColor(UIColor::colorWithWhite(0.94, 1));
        for (int i = 0; i < 2; ++i) {
            // The cells start at x 20 and 192. The second ends at 355, which leaves the same
            // 20-point margin on the right as on the left.
            auto cell = std::make_shared<UIView>(CGRect::make(20 + i * 172, 90, 163, 240));
            cell->setBackgroundColor(UIColor::whiteColor());
            auto picture = std::make_shared<UIImageView>(backdropCardPicture(CGSize{143, 110}));
            picture->setFrame(CGRect::make(10, 10, 143, 110));
            cell->addSubview(picture);
            cell->addSubview(pageLabel(
                CGRect::make(10, 130, 143, 100),
                i == 0 ? "山有木兮木有枝，心悦君兮君不知。" : "曾经沧海难为水，除却巫山不是云。",
                15, 0.25));
            view()->addSubview(cell);
            // Only the first cell takes part in the transition; the second is there to show what
            // happens to its neighbours.
            if (i == 0) card = cell;
        }
    }
};

// Chooses the animation by direction: a push gets the scale-move transition and every other
// operation, a pop included, the fade-out. A new object is made for each request, so no animation
// state carries over from one transition to the next.
class BackdropDelegate : public UINavigationControllerDelegate {
public:
    std::shared_ptr<UIViewControllerAnimatedTransitioning>
    navigationControllerAnimationControllerForOperation(UINavigationController&,
                                                        UINavigationControllerOperation op,
                                                        const Controller&,
                                                        const Controller&) override {
        if (op == UINavigationControllerOperationPush)
            return std::make_shared<ScaleMoveTransition>();
        return std::make_shared<FadeOutTransition>();
    }
};

class BackdropAndBarPicturesTest : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        // Appearance settings recorded by another test would change how these widgets look, so the
        // registry is emptied on both sides of each test.
        AppearanceProxy::resetRegistry();
    }
    void TearDown() override {
        AppearanceProxy::resetRegistry();
        WidgetTest::TearDown();
    }
    std::shared_ptr<UIImage> renderAndWrite(const std::string& name) {
        auto image = window_->renderImage();
        // The size is in points, so at scale 2 the written picture has 750 x 1334 pixels. These
        // are EXPECT checks because the ASSERT macros return without a value and cannot be used in
        // a function that returns the image.
        EXPECT_EQ(image->scale(), 2);
        EXPECT_EQ(image->size(), (CGSize{375, 667}));
        writePicture(*image, name);
        return image;
    }
    // A page with a title bar and lines of text.
    void addPage() {
        auto bar = std::make_shared<UIView>(CGRect::make(0, 0, 375, 64));
        bar->setBackgroundColor(UIColor::colorWithWhite(0.97, 1));
        window_->addSubview(bar);
        auto title = pageLabel(CGRect::make(0, 20, 375, 44), "新建文集", 17, 0.2);
        title->setTextAlignment(NSTextAlignment::Center);
        window_->addSubview(title);
        auto picture = std::make_shared<UIImageView>(backdropCardPicture(CGSize{335, 200}));
        // The picture covers y 90 to 290. The blur test measures the step at that bottom edge, so
        // moving or resizing the picture means changing the range scanned there too.
        picture->setFrame(CGRect::make(20, 90, 335, 200));
        window_->addSubview(picture);
        window_->addSubview(pageLabel(CGRect::make(20, 310, 335, 120),
                                      "人生若只如初见，何事秋风悲画扇。等闲变却故人心，"
                                      "却道故人心易变。",
                                      18, 0.2));
    }
};

}  // namespace

TEST_F(BackdropAndBarPicturesTest, CardPictureUnderEachPreset) {
    window_->setBackgroundColor(UIColor::colorWithWhite(0.9, 1));
    const auto picture = backdropCardPicture(CGSize{160, 120});
    struct Preset {
        const char* name;
        std::shared_ptr<UIImage> image;
    };
    // The untouched picture comes first, as the reference the four effects are compared with by
    // eye.
    const Preset presets[] = {
        {"原图", picture},
        {"light", applyLightEffect(*picture)},
        {"extra light", applyExtraLightEffect(*picture)},
        {"dark", applyDarkEffect(*picture)},
        {"tint", applyTintEffectWithColor(*picture, UIColor::colorWithRed(0.41, 0.57, 0.67, 1))},
    };
    for (size_t i = 0; i < 5; ++i) {
        // A preset that gives no image ends the test here, with its name in the message, before a
        // view is built on a null picture.
        ASSERT_TRUE(presets[i].image) << presets[i].name;
        auto view = std::make_shared<UIImageView>(presets[i].image);
        // Two columns: the remainder picks the column and the whole-number quotient the row. Index
        // 3 lands at x 195, y 180, and its caption goes 2 points below the picture, at y 302.
        view->setFrame(CGRect::make(20 + (i % 2) * 175, 30 + (i / 2) * 150, 160, 120));
        window_->addSubview(view);
        window_->addSubview(
            pageLabel(CGRect::make(20 + (i % 2) * 175, 152 + (i / 2) * 150, 160, 20),
                      presets[i].name, 13, 0.3));
    }
    renderAndWrite("blur-presets.png");
}

TEST_F(BackdropAndBarPicturesTest, WindowUnderTheNewBookPanelBlur) {
    addPage();
    // Rendered while the page is still in the window. It is both the input of the blur and the
    // sharp reference for the probe at the end.
    const auto original = window_->renderImage();
    const auto blurred =
        applyBlurWithRadius(*original, 20, UIColor::colorWithWhite(1, 0.1), 0.45, nullptr);
    ASSERT_TRUE(blurred);
    // The loop walks a copy of the list, because removing a view changes the window's own list of
    // subviews.
    for (const auto& v : std::vector<std::shared_ptr<UIView>>(window_->subviews()))
        v->removeFromSuperview();
    // With the page gone, the blurred image is all the window shows. A sharp view left behind it
    // or above it could spoil the probe.
    auto backdrop = std::make_shared<UIImageView>(blurred);
    backdrop->setFrame(window_->bounds());
    window_->addSubview(backdrop);
    auto image = renderAndWrite("blur-window.png");
    // The picture's bottom edge (y 290) is a hard step in the original; blurred, the colour
    // changes over many points.
    auto steps = [](const UIImage& img, double x) {
        int large = 0;
        // Half a point is one pixel at scale 2, so each pair compares vertical neighbours. The
        // range reaches 20 points to either side of the edge at y 290.
        for (double y = 270; y < 310; y += 0.5) {
            const uint32_t a = pixelAt(img, x, y), b = pixelAt(img, x, y + 0.5);
            int diff = 0;
            // Shifts of 0, 8 and 16 visit the three colour bytes and leave out alpha in the top
            // byte. The channel that changes most decides the size of the step.
            for (int s = 0; s < 24; s += 8)
                diff = std::max(diff, std::abs(static_cast<int>((a >> s) & 0xFF) -
                                               static_cast<int>((b >> s) & 0xFF)));
            if (diff > 40) ++large;
        }
        return large;
    };
    // The column at x 100 leaves the left hill at y 290. Checking the original first proves that
    // the probe can see a hard edge; without that, a count of zero in the blurred image would mean
    // little.
    EXPECT_GE(steps(*original, 100), 1);
    EXPECT_EQ(steps(*image, 100), 0);
}

TEST_F(BackdropAndBarPicturesTest, ScreenPresentedThroughTheBlurredSegue) {
    auto source = std::make_shared<BackdropListScreen>();
    window_->setRootViewController(source);
    // The source page has to be loaded and laid out in the window before the segue runs, since it
    // is what should appear behind the sheet.
    settle();
    auto sheet = std::make_shared<UIViewController>();
    // Mostly transparent white, so that the backdrop behind the sheet stays visible around the
    // opaque panel.
    sheet->view()->setBackgroundColor(UIColor::colorWithWhite(1, 0.35));
    auto panel = std::make_shared<UIView>(CGRect::make(40, 220, 295, 200));
    panel->setBackgroundColor(UIColor::whiteColor());
    panel->layer()->setCornerRadius(6);
    panel->addSubview(pageLabel(CGRect::make(20, 20, 255, 60), "收藏到文集「诗词」", 17, 0.2));
    sheet->view()->addSubview(panel);
    BlurredModalSegue segue("blur", source, sheet);
    segue.perform();
    // The test clock moves only when told to. A full second carries the presentation past its
    // animation, so the picture shows the final state.
    clock_.advanceBy(1);
    settle();
    renderAndWrite("segue-presented.png");
}

TEST_F(BackdropAndBarPicturesTest, MiddleOfEachTransition) {
    auto list = std::make_shared<BackdropListScreen>();
    auto nav = std::make_shared<UINavigationController>(list);
    // Held in a local for the whole test, so that the delegate is alive for both the push and the
    // pop.
    auto delegate = std::make_shared<BackdropDelegate>();
    nav->setDelegate(delegate);
    window_->setRootViewController(nav);
    // The list must have loaded before the push, because the card it offers for the snapshot is
    // created in viewDidLoad.
    settle();
    auto detail = std::make_shared<UIViewController>();
    detail->view()->setBackgroundColor(UIColor::whiteColor());
    detail->view()->addSubview(
        pageLabel(CGRect::make(30, 120, 315, 200), "山有木兮木有枝，心悦君兮君不知。", 24, 0.2));
    nav->pushViewController(detail, true);
    // Stops the clock partway through the push. The picture has to be taken before the next
    // advance, which runs the transition to its end.
    clock_.advanceBy(0.15);
    renderAndWrite("transition-scale-move.png");
    clock_.advanceBy(1);
    settle();
    // The pop starts only after the push has finished and settled, so the second picture shows the
    // fade-out alone and not two overlapping transitions.
    nav->popViewControllerAnimated(true);
    clock_.advanceBy(0.12);
    renderAndWrite("transition-fade-out.png");
    // Lets the pop finish before the controllers go out of scope.
    clock_.advanceBy(1);
}

TEST_F(BackdropAndBarPicturesTest, TabNavigationBarInANavigationBar) {
    auto page = std::make_shared<UIViewController>();
    page->view()->setBackgroundColor(UIColor::colorWithWhite(0.96, 1));
    auto nav = std::make_shared<UINavigationController>(page);
    window_->setRootViewController(nav);
    settle();
    auto tabs = std::make_shared<QVTabNavigationBar>(nav->navigationBar()->frame());
    // Takes the size of the navigation bar but not its origin: the tabs are placed in the bar's
    // own coordinates, where the top left corner is zero.
    tabs->setFrame(CGRect{CGPointZero, nav->navigationBar()->frame().size});
    tabs->addTitle("收藏", 0);
    tabs->addTitle("字句 128", 30);
    // Called once both titles are in, so that they are centred as a group.
    tabs->centeredTitles();
    tabs->addCloseButton();
    tabs->showInNavigationController(*nav);
    tabs->setSelectedIndex(1, false);
    settle();
    renderAndWrite("tab-navigation-bar.png");
}

TEST_F(BackdropAndBarPicturesTest, ImageTabBarWithItsSecondItemSelected) {
    addPage();
    // The bar ends at 618 + 49 = 667, the bottom of the screen.
    auto bar = std::make_shared<QVImageTabBar>(CGRect::make(0, 618, 375, 49));
    bar->setBackgroundColor(UIColor::colorWithWhite(0.98, 1));
    std::vector<std::shared_ptr<QVImageTabBarItem>> items;
    const double colours[5][3] = {
        {0.5, 0.5, 0.5}, {0.41, 0.57, 0.67}, {0.6, 0.5, 0.4}, {0.4, 0.6, 0.4}, {0.8, 0.3, 0.3}};
    for (int i = 0; i < 5; ++i) {
        auto normal = roundIcon(19, 0.6, 0.6, 0.6);
        auto selected = roundIcon(19, colours[i][0], colours[i][1], colours[i][2]);
        // The third item gets no selected image, so the bar is also built with an item that has
        // only its normal icon.
        items.push_back(std::make_shared<QVImageTabBarItem>(normal, i == 2 ? nullptr : selected));
    }
    // An item that cannot be selected still has to be drawn, so it stays in the picture as the
    // fifth icon.
    items[4]->setIsSelectable(false);
    window_->addSubview(bar);
    bar->addItems(items);
    bar->doSelectItemAtIndex(1);
    clock_.advanceBy(1);
    // Five items share 375 points, 75 each, so the second icon's centre is at x 75 + 37.5 and y
    // 618 + 24.5 = 642.5. The probes below sit 6 points to the right of the centres.
    auto image = renderAndWrite("image-tab-bar.png");
    // Off the icons' white centres: the selected icon is blue, the first one dimmed grey.
    EXPECT_FALSE(
        colorsNear(pixelAt(*image, 75 + 37.5 + 6, 642.5), pixelAt(*image, 37.5 + 6, 642.5), 10));
}

TEST_F(BackdropAndBarPicturesTest, TextViewsInAnInputBarOnTheKeyboard) {
    addPage();
    auto bar = std::make_shared<KeyBoardUpperView>(CGRect::make(0, 531, 375, 136));
    bar->setBackgroundColor(UIColor::colorWithWhite(0.95, 1));
    auto hint = std::make_shared<QVTextView>(CGRect::make(10, 8, 355, 34));
    hint->setFont(UIFont::fontWithName("FZSYJW--GB1-0", 15));
    hint->hintLabel()->setFont(UIFont::fontWithName("FZSYJW--GB1-0", 15));
    hint->hintLabel()->setTextColor(UIColor::colorWithWhite(0.6, 1));
    hint->setHintText("写下你的感悟…");
    hint->layer()->setCornerRadius(4);
    auto lines = std::make_shared<QVTextView>(CGRect::make(10, 50, 355, 34));
    lines->setFont(UIFont::fontWithName("FZSYJW--GB1-0", 15));
    lines->setMaxLines(3);
    lines->layer()->setCornerRadius(4);
    bar->addSubview(hint);
    bar->addSubview(lines);
    window_->addSubview(bar);
    // Three lines match the limit set above, so the view may grow to show them all. The text goes
    // in before the bar is measured, because the bar's new height depends on where this view ends.
    lines->setText("山有木兮木有枝\n心悦君兮君不知\n曾经沧海难为水");
    CGRect f = bar->frame();
    // Refits the bar to the grown text view with 8 points below it, then moves the top so that the
    // bottom stays at 667. The check after the keyboard appears relies on that starting place.
    f.size.height = lines->frame().maxY() + 8;
    f.origin.y = 667 - f.size.height;
    bar->setFrame(f);
    // Focus brings up the keyboard, and the bar is expected to rise with it. Half a second on the
    // clock lets that movement finish before the frame is checked.
    ASSERT_TRUE(lines->becomeFirstResponder());
    clock_.advanceBy(0.5);
    settle();
    EXPECT_EQ(bar->frame().maxY(), 667 - UIKeyboard::kHeight);
    // The keyboard is a window of its own: the picture lays it over the app's window.
    const auto app = window_->renderImage();
    const auto keys = UIKeyboard::window();
    ASSERT_TRUE(keys);
    const auto keyboard = keys->renderImage();
    const CGRect keysFrame = keys->frame();
    // Drawing order matters: the app goes down first and the keyboard over it, at the place its
    // window has on the screen.
    const auto both = drawnImage(CGSize{375, 667}, 2, [&](CGContext&) {
        app->drawInRect(CGRect::make(0, 0, 375, 667));
        keyboard->drawInRect(keysFrame);
    });
    writePicture(*both, "text-views-on-keyboard.png");
    // The keyboard's window is not part of the test's own window, so it is dismissed here and
    // given time to leave.
    lines->resignFirstResponder();
    clock_.advanceBy(0.5);
}

TEST_F(BackdropAndBarPicturesTest, KeyboardArrowBar) {
    addPage();
    for (const bool grey : {true, false}) {
        auto arrows = KeyBoardArrowView::keyboardArrowViewWithColor(grey, {});
        // The second bar is moved up 60 points; otherwise it would cover the grey one, and the
        // picture would show a single bar.
        if (!grey) arrows->setFrame(arrows->frame().offset(0, -60));
        window_->addSubview(arrows);
    }
    renderAndWrite("arrow-bars.png");
}
