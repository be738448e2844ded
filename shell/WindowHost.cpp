#include "shell/WindowHost.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <limits>

#include "platform/foundation/NSTimer.h"
#include "platform/graphics/CGImage.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/KeyboardDriver.h"
#include "platform/uikit/MainThread.h"
#include "platform/uikit/TouchDriver.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIKeyboard.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIScrollView.h"
#include "platform/uikit/UIWindow.h"
#include "shell/SDLLibrary.h"
#include "shell/ScreenQuery.h"

// Signals reach the host through a pipe: the handler only writes a byte (all it may do),
// and the main run loop's wait watches the other end beside the X connection.
//  (1) The pipe is made once per process and never closed, so a late signal never writes
//      into a descriptor that was reused.
//  (2) Only while a host is attached do SIGTERM and SIGINT end the app; before and after,
//      their previous handlers are in place.
namespace {

int gSignalPipe[2] = {-1, -1};
struct sigaction gPreviousTerm, gPreviousInt;

void hostSignalHandler(int) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] ssize_t written = ::write(gSignalPipe[1], &byte, 1);
    errno = saved;
}

bool makeSignalPipe() {
    if (gSignalPipe[0] >= 0) return true;  // (1)
    return ::pipe2(gSignalPipe, O_NONBLOCK | O_CLOEXEC) == 0;
}

// Above the kit's own end-of-turn pass (layout and drawing), so a frame shows its results.
constexpr int64_t kRenderOrder = 3000000;

}  // namespace

std::shared_ptr<WindowHost> WindowHost::open(double zoom, const std::string& title,
                                             std::string* error) {
    assertMainThread();
    auto fail = [error](std::string why) -> std::shared_ptr<WindowHost> {
        if (error) *error = std::move(why);
        return nullptr;
    };
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) return fail("there is no X display (DISPLAY is not set)");
    if (!makeSignalPipe()) return fail("cannot make a pipe for signals");
    std::string missing;
    const SDLFunctions* sdl = SDLLibrary::load(&missing);
    if (!sdl) return fail(missing);
    // The host waits on the X connection itself, and handles signals itself.
    sdl->SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    sdl->SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    sdl->SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    if (!sdl->SDL_WasInit(SDL_INIT_VIDEO) && sdl->SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return fail(std::string("cannot open the X display: ") + sdl->SDL_GetError());

    std::shared_ptr<WindowHost> host(new WindowHost());
    host->sdl_ = sdl;
    const CGRect screen = UIScreen::mainScreen()->bounds();
    host->zoom_ = zoom;
    host->width_ = std::max(1, int(std::lround(screen.size.width * zoom)));
    host->height_ = std::max(1, int(std::lround(screen.size.height * zoom)));
    host->window_ =
        sdl->SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                              host->width_, host->height_, SDL_WINDOW_SHOWN);
    if (!host->window_) {
        return fail(std::string("cannot open a window: ") + sdl->SDL_GetError());
    }
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!sdl->SDL_GetWindowWMInfo(host->window_, &info) || info.subsystem != SDL_SYSWM_X11) {
        sdl->SDL_DestroyWindow(host->window_);
        host->window_ = nullptr;
        return fail("the window is not on an X display");
    }
    host->xConnection_ = ConnectionNumber(info.info.x11.display);
    host->attach();
    return host;
}

WindowHost::~WindowHost() { close(); }

void WindowHost::close() {
    detach();
    mouse_ = {};
    wheelFinger_ = {};
    if (window_) {
        sdl_->SDL_DestroyWindow(window_);
        window_ = nullptr;
        // SDL's video stays up (its X libraries loaded) for the rest of the process: a
        // later window opens quickly, and whatever those libraries keep is theirs to the end.
    }
}

void WindowHost::attach() {
    auto loop = NSRunLoop::mainRunLoop();
    loop->addForeignEventLoop(shared_from_this());
    std::weak_ptr<WindowHost> weak = weak_from_this();
    renderObserver_ = CFRunLoopObserver::createWithHandler(
        kCFRunLoopBeforeWaiting, true, kRenderOrder,
        [weak](const std::shared_ptr<CFRunLoopObserver>&, CFRunLoopActivity) {
            if (auto host = weak.lock()) host->renderIfChanged();
        });
    loop->addObserver(renderObserver_, NSRunLoopCommonModes);
    struct sigaction action = {};
    action.sa_handler = hostSignalHandler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, &gPreviousTerm);  // (2)
    ::sigaction(SIGINT, &action, &gPreviousInt);
}

void WindowHost::detach() {
    if (!renderObserver_) return;
    ::sigaction(SIGTERM, &gPreviousTerm, nullptr);  // (2)
    ::sigaction(SIGINT, &gPreviousInt, nullptr);
    auto loop = NSRunLoop::mainRunLoop();
    loop->removeObserver(renderObserver_, NSRunLoopCommonModes);
    renderObserver_->invalidate();
    renderObserver_.reset();
    // An alias of this, not shared_from_this(): detach also runs in the destructor.
    loop->removeForeignEventLoop(std::shared_ptr<ForeignEventLoop>(std::shared_ptr<void>(), this));
    if (wheelTimer_) endWheelDrag();
    if (mouseDown_) mouse_.driver->touchCancel();
    mouseDown_ = false;
}

WindowHost::Finger WindowHost::Finger::at(CGPoint point) {
    Finger finger;
    auto window = ScreenQuery::windowAt(point);
    finger.origin = window ? window->frame().origin : CGPoint{0, 0};
    finger.driver = std::make_shared<TouchDriver>(std::move(window));
    return finger;
}

// --- Waiting

NSTimeInterval WindowHost::prepare(std::vector<pollfd>& fds) {
    // Reads what the X connection holds into SDL's queue (and sends what Xlib has
    // buffered), so the descriptor shows only what arrives after this.
    sdl_->SDL_PumpEvents();
    fds.push_back(pollfd{xConnection_, POLLIN, 0});
    fds.push_back(pollfd{gSignalPipe[0], POLLIN, 0});
    if (sdl_->SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0)
        return 0;
    return std::numeric_limits<double>::infinity();
}

bool WindowHost::finish(const pollfd* fds, size_t count) {
    bool handled = false;
    if (count >= 2 && (fds[1].revents & POLLIN)) {
        char bytes[16];
        while (::read(gSignalPipe[0], bytes, sizeof bytes) > 0) {
        }
        terminateApp();
        return true;
    }
    // One event at a time: a handler may run the main run loop again, which comes back here.
    SDL_Event event;
    while (sdl_->SDL_PollEvent(&event)) {
        handleEvent(event);
        handled = true;
    }
    return handled;
}

void WindowHost::terminateApp() { UIApplication::sharedApplication()->terminate(); }

// --- Events

void WindowHost::handleEvent(const SDL_Event& event) {
    switch (event.type) {
        case SDL_QUIT:
            terminateApp();
            break;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_EXPOSED) {
                // Uncovered: show the last frame again (the window surface keeps it).
                if (frames_ > 0) sdl_->SDL_UpdateWindowSurface(window_);
            } else if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
                terminateApp();
            }
            break;
        case SDL_MOUSEBUTTONDOWN: {
            if (event.button.button != SDL_BUTTON_LEFT) break;
            if (wheelTimer_) endWheelDrag();
            mouseDown_ = true;
            const CGPoint at = pointForPixel(event.button.x, event.button.y);
            mouse_ = Finger::at(at);
            mouse_.driver->touchDown(mouse_.inWindow(at));
            break;
        }
        case SDL_MOUSEMOTION:
            if (mouseDown_)
                mouse_.driver->touchMove(
                    mouse_.inWindow(pointForPixel(event.motion.x, event.motion.y)));
            break;
        case SDL_MOUSEBUTTONUP:
            if (event.button.button != SDL_BUTTON_LEFT || !mouseDown_) break;
            mouseDown_ = false;
            mouse_.driver->touchUp(mouse_.inWindow(pointForPixel(event.button.x, event.button.y)));
            break;
        case SDL_MOUSEWHEEL: {
            double tilt = event.wheel.x, turn = event.wheel.y;  // right, away from the user
            if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) {
                tilt = -tilt;
                turn = -turn;
            }
            const CGPoint at = pointForPixel(event.wheel.mouseX, event.wheel.mouseY);
            // Turning the wheel away shows what lies above: the finger moves down. Sideways
            // (held Shift, or over content that scrolls only sideways) it shows what lies to the
            // left, and turning it towards the user goes on to the right: the finger moves
            // right, or left. A tilt to the right shows what lies there: the finger moves left.
            const bool sideways = (sdl_->SDL_GetModState() & KMOD_SHIFT) || scrollsOnlySideways(at);
            wheel(at, (sideways ? turn : 0) * kWheelStep - tilt * kWheelStep,
                  (sideways ? 0 : turn) * kWheelStep);
            break;
        }
        case SDL_TEXTINPUT:
            if (UIKeyboard::isVisible()) KeyboardDriver::typeText(event.text.text);
            break;
        case SDL_KEYDOWN:
            if (!UIKeyboard::isVisible()) break;
            switch (event.key.keysym.sym) {
                case SDLK_RETURN:
                case SDLK_KP_ENTER:
                    if (!event.key.repeat) KeyboardDriver::pressReturn();
                    break;
                case SDLK_BACKSPACE:
                    KeyboardDriver::pressDelete(1);
                    break;
                default:
                    break;
            }
            break;
        default:
            break;
    }
}

void WindowHost::wheel(CGPoint at, double dx, double dy) {
    if (mouseDown_ || (dx == 0 && dy == 0)) return;
    const CGRect screen = UIScreen::mainScreen()->bounds();
    auto clamp = [&](CGPoint p) {
        return CGPoint{std::clamp(p.x, 1.0, screen.size.width - 1),
                       std::clamp(p.y, 1.0, screen.size.height - 1)};
    };
    wheelFramesLeft_ = std::max(1, int(std::lround(kWheelDragSeconds * 60)));
    if (wheelTimer_) {
        wheelTarget_ = clamp(CGPoint{wheelTarget_.x + dx, wheelTarget_.y + dy});
        return;
    }
    wheelAt_ = clamp(at);
    wheelTarget_ = clamp(CGPoint{wheelAt_.x + dx, wheelAt_.y + dy});
    wheelFinger_ = Finger::at(wheelAt_);
    wheelFinger_.driver->touchDown(wheelFinger_.inWindow(wheelAt_));
    std::weak_ptr<WindowHost> weak = weak_from_this();
    wheelTimer_ = NSTimer::timerWithTimeInterval(1.0 / 60, true, [weak](const auto&) {
        if (auto host = weak.lock()) host->wheelFrame();
    });
    NSRunLoop::mainRunLoop()->addTimer(wheelTimer_, NSRunLoopCommonModes);
}

bool WindowHost::scrollsOnlySideways(CGPoint at) {
    auto window = ScreenQuery::windowAt(at);
    if (!window) return false;
    const CGPoint origin = window->frame().origin;
    auto hit = window->hitTest(CGPoint{at.x - origin.x, at.y - origin.y}, nullptr);
    // The scroll views around the view under the pointer, each by the directions its axes
    // run on the screen (a turned one, such as the card pager, pages sideways along its own
    // vertical axis). One that scrolls up and down takes the wheel as it is.
    bool sideways = false;
    for (UIView* view = hit.get(); view; view = view->superviewPointer()) {
        auto* scroll = dynamic_cast<UIScrollView*>(view);
        if (!scroll || !scroll->isScrollEnabled() || !scroll->isUserInteractionEnabled()) continue;
        const CGPoint zero = scroll->convertPointToView(CGPoint{0, 0}, nullptr);
        auto runsSideways = [&](CGPoint unit) {
            const CGPoint end = scroll->convertPointToView(unit, nullptr);
            return std::fabs(end.x - zero.x) > std::fabs(end.y - zero.y);
        };
        for (const auto& [scrolls, unit] :
             {std::pair{scroll->scrollsHorizontally(), CGPoint{1, 0}},
              std::pair{scroll->scrollsVertically(), CGPoint{0, 1}}}) {
            if (!scrolls) continue;
            if (!runsSideways(unit)) return false;
            sideways = true;
        }
    }
    return sideways;
}

void WindowHost::wheelFrame() {
    if (wheelFramesLeft_ <= 0) return endWheelDrag();
    wheelAt_.x += (wheelTarget_.x - wheelAt_.x) / wheelFramesLeft_;
    wheelAt_.y += (wheelTarget_.y - wheelAt_.y) / wheelFramesLeft_;
    wheelFinger_.driver->touchMove(wheelFinger_.inWindow(wheelAt_));
    if (--wheelFramesLeft_ == 0) endWheelDrag();
}

void WindowHost::endWheelDrag() {
    if (wheelTimer_) wheelTimer_->invalidate();
    wheelTimer_.reset();
    wheelFramesLeft_ = 0;
    if (wheelFinger_.driver) wheelFinger_.driver->touchUp(wheelFinger_.inWindow(wheelAt_));
}

// --- Frames

void WindowHost::renderIfChanged() {
    if (!firstFrame_ && UIScreen::contentGeneration() == renderedGeneration_) return;
    render();
}

void WindowHost::render() {
    auto screen = UIScreen::mainScreen();
    auto image = UIGraphics::imageByDrawingOpaque(
        screen->bounds().size, zoom_,
        [&screen](CGContext& context) { screen->renderInContext(context); },
        UIGraphics::OpaqueStart::Covered);  // the screen paints itself black first
    // Drawing during the render (layers drawn for the first time) belongs to this frame.
    renderedGeneration_ = UIScreen::contentGeneration();
    firstFrame_ = false;
    if (!image || !image->CGImage()) return;
    const CGImage& pixels = *image->CGImage();
    // CGImage's pixels are 32-bit words 0xAARRGGBB in the machine's order: SDL's ARGB8888.
    SDL_Surface* source = sdl_->SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<uint8_t*>(pixels.data()), int(pixels.width()), int(pixels.height()), 32,
        int(pixels.bytesPerRow()), SDL_PIXELFORMAT_ARGB8888);
    SDL_Surface* target = sdl_->SDL_GetWindowSurface(window_);
    if (source && target) {
        sdl_->SDL_UpperBlit(source, nullptr, target, nullptr);
        sdl_->SDL_UpdateWindowSurface(window_);
        ++frames_;
    }
    if (source) sdl_->SDL_FreeSurface(source);
}
