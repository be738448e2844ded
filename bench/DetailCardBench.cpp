// The card detail page showing a long card.
//  - BM_DetailCardFillAndLayout: a 5,000-character vertical card filled into the detail card
//    view on a 320-point screen and laid out, every overflow block measured (the "blocks"
//    counter). Goal: within one 60 Hz frame (16.7 ms).
//  - BM_DetailPageNextCard: a reused page of the pager showing the next card on the default 375 x
//    667 screen: setTextCard (insets, scroll to the top, operation bar, tag line, inner table
//    reloaded: both row heights, the card's through the shared sizing cell), the page laid out and
//    the window rendered. Argument fresh:0: two 2,000-character vertical cards take turns, their
//    text and layout made before (a page shown again); goal: within one 60 Hz frame. fresh:1: every
//    frame shows a card the process has never shown (vertical and horizontal in turn, in each of
//    the three typefaces), its text new (bench/FreshCardTexts.h: Chinese characters from the whole
//    unified block, Latin words and numbers mixed in, 200 to 3,000 characters), so no cache holds
//    its shaping, its layout or all of its glyphs; goal: 95th percentile under 8 ms and the slowest
//    frame under one 60 Hz frame (16.7 ms), at busy:0 and beside busy:3. Argument ahead: 1, the
//    card is readied before its frame (untimed), as the pager readies the cards beside the one
//    shown while that one is read (DetailTextCardCell::prepareTextCard); 0, it is not (a swipe that
//    comes before the pager has had the time; the pager makes the glyphs on another thread, and
//    the run waits for them untimed). Argument busy: the number of busy processes beside
//    the run (bench/BusyCores.h); run the program on four cores (`taskset -c 2-5`) so that busy:3
//    leaves one core's worth of room. Counters median_ms, p95_ms and max_ms (bench/FrameTimes.h);
//    set_ms, layout_ms and render_ms: the mean time of each of the three steps of a frame; faults,
//    the page faults per frame (memory touched for the first time). The runs take turns in several
//    repetitions (bench/InterleavedMain.h), so busy:0 and busy:3 come from one run.
//  - BM_DetailPagerFlicks: the pager itself (in a navigation controller, in a 375 x 667 window),
//    opened on the first of 60 cards never shown before (made as for fresh:1 above), flicked on
//    to the next card again and again by a finger: each flick is five moves of 45 points, one a
//    frame, and a release, after which the pager pages on by itself. Argument rest: 1, the next
//    flick comes once the pager has come to rest on its page; 0, it comes six frames after the
//    release, while the pager is still moving, so that no page ever comes to rest. Frames come
//    every 1/60 s of real time, as the display's would; a frame's time is all the main thread
//    does for it (the finger's event, what the run loop has ready, the layout and the window's
//    render), so work the pager queues between frames counts in the frame it delays, and work
//    it hands to other threads does not. Goal: 95th percentile under 8 ms and the slowest frame
//    under one 60 Hz frame (16.7 ms), at busy:0 and beside busy:3. Counter pages: the pages
//    the flicks went on by (one a flick).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <iterator>
#include <numbers>
#include <string>
#include <vector>

#include "app/SystemConfigManager.h"
#include "app/TextCard.h"
#include "app/TextCardLayoutType.h"
#include "app/TextCategoryManager.h"
#include "bench/BusyCores.h"
#include "bench/DisplayTicks.h"
#include "bench/FrameTimes.h"
#include "bench/FreshCardTexts.h"
#include "bench/InterleavedMain.h"
#include "bench/ScratchFolder.h"
#include "cards/DetailTextCardCell.h"
#include "cards/VESKTextCardView_Detail.h"
#include "platform/device/DeviceFacts.h"
#include "platform/foundation/DeviceFolder.h"
#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSRunLoop.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/SourceTree.h"
#include "platform/foundation/Value.h"
#include "platform/graphics/GlyphsAhead.h"
#include "platform/graphics/UIColor.h"
#include "platform/uikit/NSIndexPath.h"
#include "platform/uikit/TouchDriver.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UINib.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIWindow.h"
#include "screens/DetailTextCardViewController.h"

namespace {

// A scratch device with the app's resources and a screen of the given size (in points).
void usePhone(CGFloat width, CGFloat height) {
    static ScratchFolder folder;  // removed at exit
    static const bool ready = [] {
        DeviceFolder::setPath(folder.path());
        NSBundle::setMainBundlePath(SourceTree::path("resources"));
        return true;
    }();
    (void)ready;
    const CGSize size = UIScreen::mainScreen()->bounds().size;
    if (size.width == width && size.height == height) return;
    DeviceFacts::update([&](DeviceFacts& facts) {
        facts.screenWidth = width;
        facts.screenHeight = height;
    });
    DeviceFolder::resetSharedInstances();
}

void useNarrowPhone() { usePhone(320, 568); }

std::shared_ptr<TextCard> longVerticalCard(NSUInteger length) {
    const std::string poem =
        "人生若只如初见，何事秋风悲画扇。等闲变却故人心，却道故人心易变。骊山语罢清宵半，"
        "泪雨零铃终不怨。Life is what happens when you are busy. 何如薄幸锦衣郎，比翼连枝当日愿。";
    std::string body;
    while (NSString::length(body) < length) body += poem;
    auto card = std::make_shared<TextCard>();
    card->content = NSString::substringToIndex(body, length);
    card->title = "木兰词";
    card->fromString = "纳兰性德";
    card->textCardLayoutType = TextCardLayoutType::vkvTextCardLayoutType();
    return card;
}

void BM_DetailCardFillAndLayout(benchmark::State& state) {
    useNarrowPhone();
    auto window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    auto view = std::make_shared<VESKTextCardView_Detail>(CGRect::make(0, 0, 320, 568));
    window->addSubview(view);
    auto card = longVerticalCard(5000);
    view->fillDataWithTextCard(card);  // the card's text is built once, as a reused page has it
    if (UIScreen::mainScreen()->bounds().size.width != 320)
        state.SkipWithError("not a 320-point screen");
    for (auto _ : state) {
        view->fillDataWithTextCard(card);
        benchmark::DoNotOptimize(view->getWrapContentHeight());
    }
    state.counters["blocks"] = double(view->addedContentLabel().size() + 1);
}
BENCHMARK(BM_DetailCardFillAndLayout)->Unit(benchmark::kMillisecond);

// A card as the server sends it: by "林间" from the book "晚风", with counts and a circle
// picture template (picture type 0, so the page sets its bottom inset), no picture to load;
// vertical unless type names another template.
std::shared_ptr<TextCard> serverCard(const std::string& id, const std::string& content,
                                     const std::string& type = "vkv_0_0_0_0") {
    TextCategoryManager::sharedTextCategoryManager()->categories();  // the built-in ones
    auto card = std::make_shared<TextCard>();
    card->fillDataWithDictionary(Value::dictionary({
        {"textcardid", id},
        {"type", type},
        {"content", content},
        {"title", "木兰词"},
        {"from", "纳兰性德"},
        {"category", "0"},
        {"collectcnt", "12"},
        {"commentcnt", "4"},
        {"creator", Value::dictionary({{"uid", "7"}, {"username", "林间"}})},
        {"originbook", Value::dictionary({{"bookid", "b1"}, {"bookname", "晚风"}})},
    }));
    return card;
}

void BM_DetailPageNextCard(benchmark::State& state) {
    usePhone(375, 667);
    const bool freshText = state.range(0) != 0;
    const bool ahead = state.range(1) != 0;
    auto window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    window->setBackgroundColor(UIColor::whiteColor());  // as the app's window is
    auto page = std::dynamic_pointer_cast<DetailTextCardCell>(
        DetailTextCardCell::nib()->instantiateWithOwner(nullptr).at(0));
    if (!page) {
        state.SkipWithError("no page from the layout file");
        return;
    }
    // Upright in the window, as the pager shows its page: the page turns itself a quarter on
    // as a row of the pager's table, which is turned a quarter back (ui/RotatedTableView.h).
    // Put in the window alone, it showed its content on its side and 375 points tall.
    auto turned = std::make_shared<UIView>(CGRect::make(0, 0, 667, 375));
    turned->setCenter(CGPoint{187.5, 333.5});
    turned->setTransform(CGAffineTransform::makeRotation(-std::numbers::pi / 2));
    page->setFrame(CGRect::make(0, 0, 667, 375));
    turned->addSubview(page);
    window->addSubview(turned);
    window->makeKeyAndVisible();
    window->layoutIfNeeded();
    // Its content's top left and bottom right corners where the window's are (turned, the box
    // around it could still be the window's).
    const UIView& content = *page->contentView();
    const CGRect inside = content.bounds();
    const CGPoint topLeft = content.convertPointToView(inside.origin, nullptr);
    const CGPoint bottomRight =
        content.convertPointToView(CGPoint{inside.maxX(), inside.maxY()}, nullptr);
    const CGRect screen = window->bounds();
    if (std::abs(topLeft.x - screen.minX()) > 0.5 || std::abs(topLeft.y - screen.minY()) > 0.5 ||
        std::abs(bottomRight.x - screen.maxX()) > 0.5 ||
        std::abs(bottomRight.y - screen.maxY()) > 0.5) {
        state.SkipWithError("the page does not fill the window upright");
        return;
    }
    // fresh:0 goes back and forth between two neighbours, each shown before; fresh:1 shows a
    // new card every frame, made (with the timer paused) from a text never shown before.
    static FreshCardTexts texts;  // one sequence for the process: no text comes twice
    static int serial = 0;
    // Vertical and horizontal cards in turn, in each of the three typefaces.
    static const char* const kTypes[] = {"vkv_0_0_0_0", "vkh_0_1_0_0", "vkv_1_0_2_0",
                                         "vkh_1_1_1_1", "vkv_0_0_1_1", "vkh_0_1_2_0"};
    auto freshCard = [&] {
        ++serial;
        return serverCard("f" + std::to_string(serial), texts.next(texts.length(200, 3000)),
                          kTypes[serial % std::size(kTypes)]);
    };
    std::vector<std::shared_ptr<TextCard>> cards;
    if (freshText) {
        for (int i = 0; i < 3; ++i) cards.push_back(freshCard());
    } else {
        const std::string text = longVerticalCard(2000)->content;
        for (int i = 0; i < 2; ++i)
            cards.push_back(serverCard(
                "c" + std::to_string(i),
                NSString::substringToIndex(
                    NSString::substringFromIndex(text + text, NSUInteger(37 * i)), 2000)));
    }
    for (const auto& card : cards) {  // each shown once, as the pager's neighbours are
        page->setTextCard(card);
        page->layoutIfNeeded();
        window->renderImage();
    }
    auto table = page->mainTableView.lock();
    size_t shown = 0;
    FrameTimes times;
    double steps[3] = {0, 0, 0};  // milliseconds, summed over the frames
    int frames = 0;
    BusyCores busy(int(state.range(2)));
    rusage usageBefore{};
    getrusage(RUSAGE_SELF, &usageBefore);
    for (auto _ : state) {
        std::shared_ptr<TextCard> card;
        if (freshText) {
            state.PauseTiming();
            card = freshCard();
            if (ahead) {  // as the pager does while one is read
                page->prepareTextCard(card);
                GlyphsAhead::waitUntilMade();
            }
            state.ResumeTiming();
        } else {
            card = cards[shown++ % cards.size()];
        }
        times.time([&] {
            using Clock = std::chrono::steady_clock;
            const auto t0 = Clock::now();
            page->setTextCard(card);
            const auto t1 = Clock::now();
            page->layoutIfNeeded();
            const auto t2 = Clock::now();
            benchmark::DoNotOptimize(window->renderImage());
            const auto t3 = Clock::now();
            steps[0] += std::chrono::duration<double, std::milli>(t1 - t0).count();
            steps[1] += std::chrono::duration<double, std::milli>(t2 - t1).count();
            steps[2] += std::chrono::duration<double, std::milli>(t3 - t2).count();
            ++frames;
        });
    }
    rusage usageAfter{};
    getrusage(RUSAGE_SELF, &usageAfter);
    state.counters["faults"] = double(usageAfter.ru_minflt - usageBefore.ru_minflt) / frames;
    state.counters["set_ms"] = steps[0] / frames;
    state.counters["layout_ms"] = steps[1] / frames;
    state.counters["render_ms"] = steps[2] / frames;
    times.report(state);
    state.counters["cardRow"] =
        table->rectForRowAtIndexPath(NSIndexPath::indexPathForRow(1, 0)).size.height;
    if (UIScreen::mainScreen()->bounds().size.width != 375)
        state.SkipWithError("not a 375-point screen");
}
BENCHMARK(BM_DetailPageNextCard)
    ->ArgNames({"fresh", "ahead", "busy"})
    ->Args({0, 0, 0})
    ->Args({1, 0, 0})
    ->Args({1, 0, 3})
    ->Args({1, 1, 0})
    ->Args({1, 1, 3})
    ->Iterations(120)
    ->Unit(benchmark::kMillisecond);

// The list screen the pager pages through.
class FlickedList : public UIViewController, public DetailTextCardListDelegate {
public:
    TextCards cards;
    TextCards& detailTextCardListDele_textCards() override { return cards; }
    void detailTextCardListDele_onLoadMore(
        const std::shared_ptr<DetailTextCardViewController>&) override {}
};

void BM_DetailPagerFlicks(benchmark::State& state) {
    usePhone(375, 667);
    const bool rest = state.range(0) != 0;
    // The hint of the first opening stays away: it covers the pages.
    SystemConfigManager::sharedManager()->setConfig(SystemConfigManager::kHasShowHintDetailPage,
                                                    Value(1));
    auto window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    window->setBackgroundColor(UIColor::whiteColor());
    window->makeKeyAndVisible();
    auto list = std::make_shared<FlickedList>();
    static FreshCardTexts texts;  // one sequence for the process: no text comes twice
    static int serial = 0;
    static const char* const kTypes[] = {"vkv_0_0_0_0", "vkh_0_1_0_0", "vkv_1_0_2_0",
                                         "vkh_1_1_1_1", "vkv_0_0_1_1", "vkh_0_1_2_0"};
    for (int i = 0; i < 60; ++i) {
        ++serial;
        auto card = serverCard("p" + std::to_string(serial), texts.next(texts.length(200, 3000)),
                               kTypes[serial % std::size(kTypes)]);
        card->hasLoadLikeStatus = true;  // no page asks the server
        list->cards.push_back(card);
    }
    auto loop = NSRunLoop::mainRunLoop();
    DisplayTicks ticks(1.0 / 60);
    auto untimedFrame = [&] {
        ticks.wait();
        loop->runUntil([] { return true; });
        window->renderImage();
    };
    auto nav = std::make_shared<UINavigationController>(list);
    window->setRootViewController(nav);
    auto pager = std::make_shared<DetailTextCardViewController>();
    pager->setDelegate(list.get());
    pager->preSelectedItemIndexPath = NSIndexPath::indexPathForRow(0, 0);
    nav->pushViewController(pager, false);
    for (int i = 0; i < 30; ++i) untimedFrame();  // shown, and the cards beside it readied
    auto table = pager->mainTableView();
    TouchDriver finger(window);
    FrameTimes times;
    BusyCores busy(int(state.range(1)));
    auto frame = [&](const std::function<void()>& input) {
        ticks.wait();
        times.time([&] {
            input();
            loop->runUntil([] { return true; });
            window->layoutIfNeeded();
            benchmark::DoNotOptimize(window->renderImage());
        });
    };
    const CGFloat y = 333;
    for (auto _ : state) {
        frame([&] { finger.touchDown(CGPoint{320, y}); });
        for (int step = 1; step <= 5; ++step)
            frame([&] { finger.touchMove(CGPoint{320 - 45 * CGFloat(step), y}); });
        frame([&] { finger.touchUp(); });
        if (rest) {
            for (int i = 0; i < 120 && (table->isDecelerating() || table->isDragging()); ++i)
                frame([] {});
            frame([] {});  // the turn after it came to rest
        } else {
            for (int i = 0; i < 6; ++i) frame([] {});
        }
    }
    for (int i = 0; i < 120 && table->isDecelerating(); ++i) untimedFrame();
    times.report(state);
    const auto shown = pager->getCurrentTextCardIndex();
    state.counters["pages"] = shown ? double(shown->row()) : -1;
    nav->popViewControllerAnimated(false);
    for (int i = 0; i < 10; ++i) untimedFrame();
}
BENCHMARK(BM_DetailPagerFlicks)
    ->ArgNames({"rest", "busy"})
    ->Args({1, 0})
    ->Args({1, 3})
    ->Args({0, 0})
    ->Args({0, 3})
    ->Iterations(30)
    ->Unit(benchmark::kMillisecond);

}  // namespace

VESK_BENCHMARK_INTERLEAVED_MAIN()
