// Groups: events pushed into SDL's queue as the display would send them (mouse presses,
// moves, the wheel, typed text and keys) and what the app sees of them; ending the app
// (window close, SIGTERM); frames (none while nothing changes, one after a change) and the
// picture in the window.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>

#include "platform/uikit/UIKeyboard.h"
#include "shell/WindowHost.h"
#include "tests/platform/uikit/UIKitTest.h"
#include "tests/shell/ShellTestApp.h"
#include "tests/shell/WindowEvents.h"

namespace {

class HostTerminationWatch : public UIApplicationDelegate {
public:
    void applicationWillTerminate(const App&) override { ++terminations; }
    int terminations = 0;
};

}  // namespace

class WindowHostTest : public UIKitTest {
protected:
    static constexpr double kZoom = 0.5;

    void SetUp() override {
        UIKitTest::SetUp();
        std::string why;
        ASSERT_TRUE(ensureHostDisplay(&why)) << why;
        watch_ = std::make_shared<HostTerminationWatch>();
        UIApplication::sharedApplication()->setDelegate(watch_);
        screen_ = std::make_unique<ShellTestScreen>();
        host_ = WindowHost::open(kZoom, "shell test", &why);
        ASSERT_TRUE(host_) << why;
        events_ = std::make_unique<WindowEvents>(clock_, *host_, kZoom);
        ASSERT_TRUE(clock_.runUntil([&] { return host_->framesRendered() > 0; }));
    }
    void TearDown() override {
        events_.reset();
        if (host_) host_->close();
        host_.reset();
        screen_.reset();
        UIKitTest::TearDown();
    }

    // Events as the display sends them (WindowEvents).
    void push(SDL_Event event) { events_->push(event); }
    void mouse(Uint32 type, double x, double y) { events_->mouse(type, x, y); }
    void click(double x, double y) { events_->click(x, y); }
    void text(const char* typed) { events_->text(typed); }
    void key(SDL_Keycode code) { events_->key(code); }
    void wheelAt(double x, double y, int notches) { events_->wheel(x, y, notches); }

    std::shared_ptr<HostTerminationWatch> watch_;
    std::unique_ptr<ShellTestScreen> screen_;
    std::shared_ptr<WindowHost> host_;
    std::unique_ptr<WindowEvents> events_;
};

TEST_F(WindowHostTest, TheMouseIsAFinger) {
    click(80, 102);  // the button, at zoom 0.5
    EXPECT_EQ(screen_->presses, 1);
    // Pressed on the button, dragged off and let go far away: no press.
    mouse(SDL_MOUSEBUTTONDOWN, 80, 102);
    mouse(SDL_MOUSEMOTION, 200, 400);
    mouse(SDL_MOUSEBUTTONUP, 360, 600);
    EXPECT_EQ(screen_->presses, 1);
    // A drag on the list scrolls it; a move with no button held is no touch.
    mouse(SDL_MOUSEMOTION, 187, 300);
    EXPECT_EQ(screen_->list->contentOffset().y, 0);
    mouse(SDL_MOUSEBUTTONDOWN, 187, 450);
    for (double y = 430; y >= 250; y -= 20) mouse(SDL_MOUSEMOTION, 187, y);
    mouse(SDL_MOUSEBUTTONUP, 187, 250);
    EXPECT_GT(screen_->list->contentOffset().y, 150);
}

TEST_F(WindowHostTest, TheWheelMakesShortDrags) {
    wheelAt(187, 400, -3);  // towards the user: further down the list
    clock_.advanceBy(WindowHost::kWheelDragSeconds + 0.05);
    EXPECT_FALSE(screen_->list->isTracking());
    clock_.advanceBy(2);  // the fling ends
    const double down = screen_->list->contentOffset().y;
    EXPECT_GE(down, 3 * WindowHost::kWheelStep - 20);
    wheelAt(187, 400, 1);  // back up a little
    wheelAt(187, 400, 1);  // a second notch during the drag goes further
    clock_.advanceBy(2.5);
    EXPECT_LT(screen_->list->contentOffset().y, down - 60);
}

// Content that scrolls only sideways takes the wheel sideways, as Shift held does anywhere:
// a turn towards the user goes on to the right (further along), a turn away back to the
// left. A scroll view turned a quarter turn (the card pager's way) counts by the direction
// its axis runs on the screen.
TEST_F(WindowHostTest, TheWheelScrollsSidewaysContentSideways) {
    const double width = screen_->window->bounds().size.width;
    auto strip = std::make_shared<UIScrollView>(CGRect::make(0, 580, width, 80));
    strip->setContentSize(CGSize{4 * width, 80});
    screen_->window->addSubview(strip);
    // Over the list: pages of the list's size, one after the other on its own vertical axis,
    // which runs sideways on the screen once turned.
    auto turned = std::make_shared<UIScrollView>(CGRect::make(0, 180, 300, width));
    turned->setCenter(screen_->list->center());
    turned->setTransform(CGAffineTransform::makeRotation(-std::numbers::pi / 2));
    turned->setContentSize(CGSize{300, 4 * width});
    turned->setHidden(true);
    screen_->window->addSubview(turned);
    settle();

    struct Case {
        const char* name;
        CGPoint at;
        int notches;
        bool shift;
        std::shared_ptr<UIScrollView> scrolled;
        double towards;  // the content's offset moves by about notches x the step this way
    };
    const Case cases[] = {
        {"towards the user over the strip", {187, 620}, -3, false, strip, 1},
        {"away over the strip", {187, 620}, 1, false, strip, -1},
        {"towards the user with Shift", {187, 620}, -2, true, strip, 1},
        {"away with Shift", {187, 620}, 1, true, strip, -1},
        {"towards the user over the turned pages", {187, 330}, -2, false, turned, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        turned->setHidden(c.scrolled != turned);
        settle();
        hostSDL().SDL_SetModState(c.shift ? KMOD_LSHIFT : KMOD_NONE);
        const CGPoint before = c.scrolled->contentOffset();
        const double listBefore = screen_->list->contentOffset().y;
        wheelAt(c.at.x, c.at.y, c.notches);
        clock_.advanceBy(2);  // the drag and its fling
        const CGPoint after = c.scrolled->contentOffset();
        const double moved = c.scrolled == turned ? after.y - before.y : after.x - before.x;
        EXPECT_GE(moved * c.towards, std::abs(c.notches) * WindowHost::kWheelStep - 20) << moved;
        EXPECT_EQ(c.scrolled == turned ? after.x : after.y, 0) << "no move across";
        EXPECT_EQ(screen_->list->contentOffset().y, listBefore) << "the list stays";
    }
    hostSDL().SDL_SetModState(KMOD_NONE);
}

TEST_F(WindowHostTest, TypingReachesTheFieldOnlyWhileTheKeyboardIsUp) {
    text("lost");
    key(SDLK_BACKSPACE);
    EXPECT_EQ(screen_->field->text(), "");
    click(187, 150);  // the field
    ASSERT_TRUE(UIKeyboard::isVisible());
    text("lin");
    text("@vesk");
    key(SDLK_BACKSPACE);
    EXPECT_EQ(screen_->field->text(), "lin@ves");
    key(SDLK_RETURN);  // the field's delegate-less return ends nothing, but is taken
    EXPECT_EQ(screen_->field->text(), "lin@ves");
}

TEST_F(WindowHostTest, ClosingTheWindowOrSigtermEndsTheApp) {
    struct Case {
        const char* name;
        std::function<void()> end;
    };
    const Case cases[] = {
        {"window closed",
         [&] {
             SDL_Event e = {};
             e.type = SDL_WINDOWEVENT;
             e.window.windowID = hostSDL().SDL_GetWindowID(host_->window());
             e.window.event = SDL_WINDOWEVENT_CLOSE;
             push(e);
         }},
        {"quit",
         [&] {
             SDL_Event e = {};
             e.type = SDL_QUIT;
             push(e);
         }},
        {"SIGTERM",
         [&] {
             ASSERT_EQ(::kill(::getpid(), SIGTERM), 0);
             clock_.runUntil([&] { return watch_->terminations > 0; });
         }},
        {"SIGINT",
         [&] {
             ASSERT_EQ(::kill(::getpid(), SIGINT), 0);
             clock_.runUntil([&] { return watch_->terminations > 0; });
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        watch_->terminations = 0;
        c.end();
        EXPECT_EQ(watch_->terminations, 1);
    }
}

// While nothing changes on screen, waits end with no frame: the window costs nothing.
TEST_F(WindowHostTest, RendersOnlyWhenTheScreenChanged) {
    const uint64_t first = host_->framesRendered();
    clock_.runUntil([] { return false; }, 0.3);  // real time, nothing to do
    clock_.advanceBy(30);                        // and the app's time
    EXPECT_EQ(host_->framesRendered(), first);
    screen_->count->setText("Changed");
    ASSERT_TRUE(clock_.runUntil([&] { return host_->framesRendered() > first; }));
    clock_.runUntil([] { return false; }, 0.1);
    EXPECT_EQ(host_->framesRendered(), first + 1);

    // The window shows the frame: read it back and keep it as a picture.
    auto image = windowSurfaceImage(*host_);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->CGImage()->pixelAt(2, 2) & 0xFFFFFF, 0xFFFFFFu);  // white window
    writePicture(*image, "shell-window.png");
}
