// Groups: rendering a window (nested views, clipping with corners, contents images, shadows,
// borders, opacity, transforms, drawn content, shape layers), snapshots; key and visible
// windows.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <numeric>

#include "platform/device/DeviceFacts.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/graphics/CGPath.h"
#include "platform/graphics/GraphicsMemory.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/CAShapeLayer.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIWindow.h"
#include "platform/uikit/detail/LayerRenderer.h"
#include "tests/platform/uikit/UIKitTest.h"
#include "tests/support/TemporaryDirectory.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kBlue = 0xFF0000FF;
constexpr uint32_t kGrey = 0xFFCCCCCC;

std::shared_ptr<CGImage> solidImage(size_t w, size_t h, uint32_t argb) {
    std::vector<uint8_t> pixels(w * h * 4);
    for (size_t i = 0; i < w * h; ++i) {
        pixels[i * 4 + 0] = argb & 0xFF;
        pixels[i * 4 + 1] = (argb >> 8) & 0xFF;
        pixels[i * 4 + 2] = (argb >> 16) & 0xFF;
        pixels[i * 4 + 3] = (argb >> 24) & 0xFF;
    }
    return CGImage::createWithPixels(w, h, pixels, kCGImageAlphaPremultipliedFirst);
}

std::shared_ptr<UIColor> grey() { return UIColor::colorWithWhite(0.8, 1); }

// Whether two renderings have the same size and the same bytes.
bool samePixels(const UIImage& a, const UIImage& b) {
    const CGImage& x = *a.CGImage();
    const CGImage& y = *b.CGImage();
    return x.width() == y.width() && x.height() == y.height() &&
           std::memcmp(x.data(), y.data(), x.bytesPerRow() * x.height()) == 0;
}

// Writes the image as PNG and reads it back, so the probes look at the file's pixels.
std::shared_ptr<UIImage> throughPNG(const UIImage& image, const std::string& path) {
    auto png = image.PNGRepresentation();
    EXPECT_TRUE(png.has_value());
    if (!png) return nullptr;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(png->bytes()),
               static_cast<std::streamsize>(png->length()));
    return UIImage::imageWithData(*png, image.scale());
}

class UIWindowTest : public UIKitTest {
protected:
    std::shared_ptr<UIWindow> makeWindow(CGSize size = {200, 200}) {
        auto window = std::make_shared<UIWindow>(CGRect::make(0, 0, size.width, size.height));
        window->setBackgroundColor(UIColor::whiteColor());
        return window;
    }
    // The window's picture with what sublayers paint over left out (or drawn all the same),
    // and how far the renderer's counter moved meanwhile.
    static std::pair<std::shared_ptr<UIImage>, uint64_t> renderCounting(UIWindow& window,
                                                                        bool leaveOut,
                                                                        uint64_t (*counter)()) {
        detail::LayerRenderer::setLeavesOutCovered(leaveOut);
        const uint64_t before = counter();
        auto image = window.renderImage();
        detail::LayerRenderer::setLeavesOutCovered(true);
        return {image, counter() - before};
    }
    // Where pictures go: VESK_TEST_PICTURES when set (to look at them), else a temporary
    // folder.
    std::string picturePath(const std::string& name) const {
        const char* dir = std::getenv("VESK_TEST_PICTURES");
        return (dir && *dir ? std::string(dir) : pictures_.path()) + "/" + name;
    }
    TemporaryDirectory pictures_;
};

TEST_F(UIWindowTest, RendersNestedViewsAClippedRoundedImageAndAShadowToPNG) {
    auto window = makeWindow();
    auto container = std::make_shared<UIView>(CGRect::make(20, 20, 160, 160));
    container->setBackgroundColor(grey());
    window->addSubview(container);

    auto picture = std::make_shared<UIView>(CGRect::make(20, 20, 80, 80));
    picture->layer()->setContents(solidImage(160, 160, kRed));
    picture->layer()->setContentsScale(2);
    picture->layer()->setCornerRadius(20);
    picture->setClipsToBounds(true);
    container->addSubview(picture);

    auto card = std::make_shared<UIView>(CGRect::make(100, 100, 40, 30));
    card->setBackgroundColor(UIColor::blueColor());
    card->layer()->setShadowColor(UIColor::blackColor()->CGColor());
    card->layer()->setShadowOpacity(0.5);
    card->layer()->setShadowOffset({0, 6});
    card->layer()->setShadowRadius(3);
    card->layer()->setShadowPath(CGPath::createWithRect(card->bounds()));
    container->addSubview(card);

    auto image = throughPNG(*window->renderImage(), picturePath("window.png"));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), (CGSize{200, 200}));
    EXPECT_EQ(image->scale(), 2);

    EXPECT_EQ(pixelAt(*image, 5, 5), kWhite);                  // the window
    EXPECT_EQ(pixelAt(*image, 30, 30), kGrey);                 // the container
    EXPECT_EQ(pixelAt(*image, 80, 80), kRed);                  // the picture's middle
    EXPECT_EQ(pixelAt(*image, 41, 41), kGrey);                 // cut off by the rounded corner
    EXPECT_EQ(pixelAt(*image, 41, 80), kRed);                  // the straight edge stays
    EXPECT_EQ(pixelAt(*image, 119.5, 50), kGrey);              // clipped to the picture's bounds
    EXPECT_EQ(pixelAt(*image, 130, 140), kBlue);               // the card
    const uint32_t shade = pixelAt(*image, 140, 155);          // under the card, offset 6 down
    EXPECT_LT(shade & 0xFF, 0xCC - 20u) << std::hex << shade;  // darker than the container
    EXPECT_EQ(pixelAt(*image, 140, 170), kGrey);               // beyond the blur
}

TEST_F(UIWindowTest, OpacityCompositesASubtreeOnceAndBordersDrawOnTop) {
    auto window = makeWindow({100, 100});
    auto group = std::make_shared<UIView>(CGRect::make(10, 10, 60, 60));
    group->setBackgroundColor(UIColor::redColor());
    auto inner = std::make_shared<UIView>(CGRect::make(0, 0, 30, 30));
    inner->setBackgroundColor(UIColor::redColor());
    group->addSubview(inner);
    group->setAlpha(0.5);
    group->layer()->setBorderWidth(4);
    group->layer()->setBorderColor(UIColor::blueColor()->CGColor());
    window->addSubview(group);
    auto image = window->renderImage();
    // Half red over white, the same where the red child overlaps its red parent.
    const uint32_t half = pixelAt(*image, 40, 40), overlap = pixelAt(*image, 25, 25);
    EXPECT_TRUE(colorsNear(half, 0xFFFF7F7F, 2)) << std::hex << half;
    EXPECT_EQ(half, overlap);
    EXPECT_TRUE(colorsNear(pixelAt(*image, 11, 40), 0xFF7F7FFF, 2));  // the border, above the child
    EXPECT_TRUE(colorsNear(pixelAt(*image, 11, 20), 0xFF7F7FFF, 2));
}

TEST_F(UIWindowTest, TransformsAndSublayerTransformsMoveWhatIsDrawn) {
    auto window = makeWindow({100, 100});
    auto bar = std::make_shared<UIView>(CGRect::make(40, 10, 20, 80));  // a tall bar...
    bar->setBackgroundColor(UIColor::blueColor());
    bar->setTransform(CGAffineTransform::makeRotation(M_PI / 2));  // ...turned flat
    window->addSubview(bar);
    auto image = window->renderImage();
    EXPECT_EQ(pixelAt(*image, 15, 50), kBlue);
    EXPECT_EQ(pixelAt(*image, 50, 20), kWhite);

    auto tray = std::make_shared<UIView>(CGRect::make(0, 0, 100, 100));
    auto dot = std::make_shared<UIView>(CGRect::make(0, 0, 10, 10));
    dot->setBackgroundColor(UIColor::redColor());
    tray->addSubview(dot);
    tray->layer()->setSublayerTransform(CATransform3D::makeTranslation(30, 0, 0));
    window->addSubview(tray);
    image = window->renderImage();
    EXPECT_EQ(pixelAt(*image, 35, 5), kRed);
    EXPECT_EQ(pixelAt(*image, 5, 5), kWhite);
}

TEST_F(UIWindowTest, ContentsFitTheirGravityAndClipOnlyWhenAsked) {
    auto window = makeWindow({100, 100});
    auto frame = std::make_shared<UIView>(CGRect::make(20, 40, 60, 20));
    frame->layer()->setContents(solidImage(20, 20, kRed));  // a square image
    frame->layer()->setContentsScale(1);
    window->addSubview(frame);
    struct Case {
        UIViewContentMode mode;
        bool clips;
        CGPoint red, white;
    };
    const Case cases[] = {
        {UIViewContentModeScaleToFill, false, {21, 41}, {50, 35}},
        {UIViewContentModeScaleAspectFit, false, {50, 50}, {25, 50}},   // 20 x 20 in the middle
        {UIViewContentModeScaleAspectFill, false, {50, 25}, {10, 50}},  // 60 x 60, overflowing
        {UIViewContentModeScaleAspectFill, true, {50, 50}, {50, 35}},   // cut to the frame
        {UIViewContentModeTopLeft, false, {25, 45}, {50, 50}},
        {UIViewContentModeCenter, false, {50, 50}, {30, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        frame->setContentMode(c.mode);
        frame->setClipsToBounds(c.clips);
        auto image = window->renderImage();
        EXPECT_EQ(pixelAt(*image, c.red.x, c.red.y), kRed);
        EXPECT_EQ(pixelAt(*image, c.white.x, c.white.y), kWhite);
    }
}

TEST_F(UIWindowTest, ShadowsFollowTheContentWithoutAPathAndVanishWhenClipped) {
    auto window = makeWindow({100, 100});
    auto holder = std::make_shared<UIView>(CGRect::make(20, 20, 40, 40));  // no background
    auto dot = std::make_shared<UIView>(CGRect::make(0, 0, 10, 10));
    dot->setBackgroundColor(UIColor::redColor());
    holder->addSubview(dot);
    holder->layer()->setShadowOpacity(1);
    holder->layer()->setShadowRadius(0.5);
    holder->layer()->setShadowOffset({20, 0});
    window->addSubview(holder);
    auto image = window->renderImage();
    EXPECT_LT(pixelAt(*image, 45, 25) & 0xFF, 0x40u);  // the dot's shadow, 20 points right
    EXPECT_EQ(pixelAt(*image, 45, 45), kWhite);        // none under the empty part
    dot->setFrame(CGRect::make(0, 20, 10, 10));        // it moves with the content
    image = window->renderImage();
    EXPECT_EQ(pixelAt(*image, 45, 25), kWhite);
    EXPECT_LT(pixelAt(*image, 45, 45) & 0xFF, 0x40u);
    holder->setClipsToBounds(true);
    image = window->renderImage();
    EXPECT_EQ(pixelAt(*image, 45, 45), kWhite);
}

// A shadow's mask is made at a rounded scale and resampled: under a scaling transform that
// moves from frame to frame it still hugs the drawn card on every side.
TEST_F(UIWindowTest, ShadowsOfScaledLayersHugTheScaledCard) {
    auto window = makeWindow();
    auto card = std::make_shared<UIView>(CGRect::make(80, 80, 40, 40));
    card->setBackgroundColor(UIColor::blueColor());
    card->layer()->setShadowColor(UIColor::blackColor()->CGColor());
    card->layer()->setShadowOpacity(1);
    card->layer()->setShadowRadius(4);
    card->layer()->setShadowOffset({0, 0});
    card->layer()->setShadowPath(CGPath::createWithRect(card->bounds()));
    window->addSubview(card);
    for (double factor : {0.7, 0.73, 1.0}) {
        SCOPED_TRACE(factor);
        card->setTransform(CGAffineTransform::makeScale(factor, factor));
        auto image = window->renderImage();
        const double edge = 20 * factor;  // from the middle to the card's edge
        EXPECT_EQ(pixelAt(*image, 100, 100 + edge - 1), kBlue);
        for (auto [x, y] : {std::pair{100 + edge + 1, 100.0},
                            {100 - edge - 1, 100.0},
                            {100.0, 100 + edge + 1},
                            {100.0, 100 - edge - 1}}) {
            EXPECT_LT(pixelAt(*image, x, y) & 0xFF, 0xE0u) << x << "," << y;  // shaded
        }
        EXPECT_EQ(pixelAt(*image, 100 + edge + 12, 100), kWhite);  // beyond the blur
    }
}

// A view whose drawRect: runs the given painting.
class Painter : public UIView {
public:
    using UIView::UIView;
    std::function<void(CGContext&)> paint;
    void drawRect(const CGRect&) override {
        if (paint) paint(*UIGraphics::getCurrentContext());
    }
};

// Most views paint nothing in drawRect:; a bitmap of their bounds kept for that would cost
// memory for every view on screen.
TEST_F(UIWindowTest, ALayerKeepsABitmapOnlyWhileItsDrawingPaintsSomething) {
    struct Painting {
        std::function<void(CGContext&)> paint;
        bool paints;
    };
    const Painting nothing{[](CGContext&) {}, false};
    const Painting clear{[](CGContext& c) {
                             c.setRGBFillColor(1, 0, 0, 0);
                             c.fillRect(CGRect::make(0, 0, 100, 100));
                         },
                         false};
    const Painting square{[](CGContext& c) {
                              c.setRGBFillColor(1, 0, 0, 1);
                              c.fillRect(CGRect::make(10, 10, 20, 20));
                          },
                          true};
    // Painted past the context's own calls, straight through Cairo.
    const Painting cairoSquare{[](CGContext& c) {
                                   cairo_t* cr = c.cairo();
                                   cairo_set_source_rgb(cr, 1, 0, 0);
                                   cairo_rectangle(cr, 10, 10, 20, 20);
                                   cairo_fill(cr);
                               },
                               true};
    struct Case {
        const char* name;
        Painting first, then;
    };
    const Case cases[] = {
        {"nothing, then a square", nothing, square},
        {"a clear fill, then a square", clear, square},
        {"a square, then nothing", square, nothing},
        {"a square, then a clear fill", square, clear},
        {"nothing, then a square through Cairo", nothing, cairoSquare},
    };
    auto window = makeWindow();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto view = std::make_shared<Painter>(CGRect::make(50, 50, 100, 100));
        window->addSubview(view);
        for (const Painting& painting : {c.first, c.then}) {
            view->paint = painting.paint;
            view->setNeedsDisplay();
            auto image = window->renderImage();
            EXPECT_EQ(view->layer()->backingBytes() > 0, painting.paints);
            EXPECT_EQ(pixelAt(*image, 70, 70), painting.paints ? kRed : kWhite);
            EXPECT_EQ(pixelAt(*image, 90, 90), kWhite);
        }
        view->removeFromSuperview();
    }
}

// A bitmap that painted nothing serves the next layer of its size, but not with a state its
// drawing left unended.
TEST_F(UIWindowTest, ADrawingThatLeftItsStateUnendedHandsNothingOn) {
    auto window = makeWindow();
    auto careless = std::make_shared<Painter>(CGRect::make(200, 200, 100, 100));
    careless->paint = [](CGContext& c) {
        c.saveGState();
        c.translateCTM(30, 30);
    };
    window->addSubview(careless);
    window->renderImage();
    auto view = std::make_shared<Painter>(CGRect::make(50, 50, 100, 100));
    view->paint = [](CGContext& c) {
        c.setRGBFillColor(1, 0, 0, 1);
        c.fillRect(CGRect::make(10, 10, 20, 20));
    };
    window->addSubview(view);
    auto image = window->renderImage();
    EXPECT_EQ(pixelAt(*image, 70, 70), kRed);
    EXPECT_EQ(pixelAt(*image, 100, 100), kWhite);
}

// A layer drawn again shows nothing of its last drawing, wherever that inked.
TEST_F(UIWindowTest, ALayerDrawnAgainShowsNothingOfItsLastDrawing) {
    auto window = makeWindow();
    auto view = std::make_shared<Painter>(CGRect::make(50, 50, 100, 100));
    window->addSubview(view);
    view->paint = [](CGContext& c) {
        c.setRGBFillColor(1, 0, 0, 1);
        c.fillRect(CGRect::make(0, 0, 100, 100));
    };
    auto before = window->renderImage();
    EXPECT_EQ(pixelAt(*before, 55, 55), kRed);
    EXPECT_EQ(pixelAt(*before, 145, 145), kRed);
    view->paint = [](CGContext& c) {
        c.setRGBFillColor(1, 0, 0, 1);
        c.fillRect(CGRect::make(40, 40, 20, 20));
    };
    view->setNeedsDisplay();
    auto after = window->renderImage();
    EXPECT_EQ(pixelAt(*after, 100, 100), kRed);
    for (const CGPoint p : {CGPoint{55, 55}, CGPoint{145, 145}, CGPoint{55, 145}, CGPoint{145, 55}})
        EXPECT_EQ(pixelAt(*after, p.x, p.y), kWhite) << p.x << "," << p.y;
}

// A view out of sight (below a clipping view's visible part, or outside the window) is not
// drawn until it comes into view, by the end-of-turn pass or by a render; one whose shadow
// falls into view is drawn for it.
TEST_F(UIWindowTest, AViewOutOfSightIsDrawnWhenItComesIntoView) {
    auto window = makeWindow({200, 200});
    window->makeKeyAndVisible();
    auto scroller = std::make_shared<UIView>(CGRect::make(0, 0, 200, 200));
    scroller->setClipsToBounds(true);
    window->addSubview(scroller);
    int drawsIn = 0, drawsBelow = 0, drawsBeside = 0, drawsShadowing = 0;
    auto painter = [](const CGRect& frame, int& draws) {
        auto view = std::make_shared<Painter>(frame);
        view->paint = [&draws](CGContext& c) {
            ++draws;
            c.setRGBFillColor(1, 0, 0, 1);
            c.fillRect(CGRect::make(0, 0, 1000, 1000));
        };
        return view;
    };
    auto in = painter(CGRect::make(0, 20, 50, 50), drawsIn);
    auto below = painter(CGRect::make(0, 400, 50, 50), drawsBelow);
    scroller->addSubview(in);
    scroller->addSubview(below);
    auto beside = painter(CGRect::make(260, 20, 50, 50), drawsBeside);
    window->addSubview(beside);
    auto shadowing = painter(CGRect::make(205, 100, 50, 50), drawsShadowing);
    shadowing->layer()->setShadowOpacity(1);
    shadowing->layer()->setShadowRadius(0);
    shadowing->layer()->setShadowOffset(CGSize{-20, 0});
    window->addSubview(shadowing);

    settle();  // the end-of-turn pass
    EXPECT_EQ(drawsIn, 1);
    EXPECT_EQ(drawsBelow, 0);
    EXPECT_EQ(drawsBeside, 0);
    auto first = window->renderImage();
    EXPECT_EQ(drawsBelow, 0);
    EXPECT_EQ(drawsBeside, 0);
    EXPECT_EQ(drawsShadowing, 1);
    EXPECT_NE(pixelAt(*first, 195, 125), kWhite);  // the shadow

    scroller->setBounds(CGRect::make(0, 380, 200, 200));  // scrolled: "below" comes into view
    auto scrolled = window->renderImage();
    EXPECT_EQ(drawsBelow, 1);
    EXPECT_EQ(pixelAt(*scrolled, 25, 45), kRed);
    EXPECT_EQ(drawsIn, 1);

    beside->setCenter(CGPoint{100, 150});  // moved into the window: drawn by the render
    auto moved = window->renderImage();
    EXPECT_EQ(drawsBeside, 1);
    EXPECT_EQ(pixelAt(*moved, 100, 150), kRed);
    window->setHidden(true);
}

// A long view of which a little shows (a long card in a scrolled list) has a bitmap of that
// part and some room around it, not of all of it; the part drawn is pixel for pixel what a
// whole drawing shows. Scrolled beyond it, the view is drawn again where it shows; drawn
// into a picture of all of it, it is drawn whole.
TEST_F(UIWindowTest, ALongViewDrawsThePartThatShows) {
    auto window = makeWindow({200, 200});
    window->makeKeyAndVisible();
    auto scroller = std::make_shared<UIView>(CGRect::make(0, 0, 200, 200));
    scroller->setClipsToBounds(true);
    window->addSubview(scroller);
    // Bands 100 points high, red and blue in turn, crossed by a slanted line whose
    // anti-aliased edge shows any shift of the drawing.
    int draws = 0;
    auto paintBands = [&draws](CGContext& c) {
        ++draws;
        for (int band = 0; band < 80; ++band) {
            if (band % 2)
                c.setRGBFillColor(0, 0, 1, 1);
            else
                c.setRGBFillColor(1, 0, 0, 1);
            c.fillRect(CGRect::make(0, band * 100, 200, 100));
        }
        c.setRGBStrokeColor(0, 0, 0, 1);
        c.setLineWidth(1.3);
        c.moveToPoint(0.3, 0);
        c.addLineToPoint(199.7, 8000);
        c.strokePath();
    };
    auto makeLong = [&](UIView& parent) {
        auto view = std::make_shared<Painter>(CGRect::make(0, 0, 200, 8000));
        view->paint = paintBands;
        parent.addSubview(view);
        return view;
    };
    auto longView = makeLong(*scroller);
    scroller->setBounds(CGRect::make(0, 3000, 200, 200));

    auto first = window->renderImage();
    EXPECT_EQ(draws, 1);
    const CGRect part = longView->layer()->drawnPart();
    EXPECT_LE(part.minY(), 3000);
    EXPECT_GE(part.maxY(), 3200);
    EXPECT_LT(part.size.height, 1000);
    EXPECT_LT(longView->layer()->backingBytes(), size_t(200 * 1000 * 4 * 4));
    // The same view in a window that is not shown is drawn whole: the same pixels.
    auto hidden = makeWindow({200, 200});
    auto hiddenScroller = std::make_shared<UIView>(CGRect::make(0, 0, 200, 200));
    hiddenScroller->setClipsToBounds(true);
    hidden->addSubview(hiddenScroller);
    auto whole = makeLong(*hiddenScroller);
    hiddenScroller->setBounds(CGRect::make(0, 3000, 200, 200));
    auto wholeImage = hidden->renderImage();
    EXPECT_EQ(whole->layer()->drawnPart().size.height, 8000);
    EXPECT_TRUE(samePixels(*first, *wholeImage));

    // Scrolled far down: drawn again where it now shows.
    scroller->setBounds(CGRect::make(0, 6150, 200, 200));
    hiddenScroller->setBounds(CGRect::make(0, 6150, 200, 200));
    auto scrolled = window->renderImage();
    EXPECT_EQ(draws, 3);
    EXPECT_EQ(pixelAt(*scrolled, 100, 20), kBlue);  // 6170: band 61
    EXPECT_EQ(pixelAt(*scrolled, 190, 100), kRed);  // 6250: band 62
    EXPECT_TRUE(samePixels(*scrolled, *hidden->renderImage()));
    // A scroll within the part draws nothing again.
    scroller->setBounds(CGRect::make(0, 6160, 200, 200));
    window->renderImage();
    EXPECT_EQ(draws, 3);

    // A picture of the whole view: drawn whole for it.
    auto picture = UIGraphics::imageByDrawingOpaque(
        CGSize{200, 8000}, 1, [&](CGContext& c) { longView->layer()->renderInContext(c); },
        UIGraphics::OpaqueStart::Covered);
    EXPECT_EQ(pixelAt(*picture, 190, 50), kRed);
    EXPECT_EQ(pixelAt(*picture, 10, 7950), kBlue);
    EXPECT_EQ(pixelAt(*picture, 190, 3150), kBlue);
    window->setHidden(true);
}

// A long view sliding in from the window's side (a page of a pager) is drawn again as each
// sliver more of it shows; from its second drawing on it takes memory with room for all its
// width, so that the drawings after find that memory kept and map none of their own. Each
// frame shows what a whole drawing shows.
TEST_F(UIWindowTest, ALongViewSlidingInFromTheSideMapsItsMemoryOnce) {
    auto window = makeWindow({200, 400});
    window->makeKeyAndVisible();
    int draws = 0;
    auto view = std::make_shared<Painter>(CGRect::make(190, 0, 150, 8000));
    view->paint = [&draws](CGContext& c) {
        ++draws;
        c.setRGBFillColor(1, 0, 0, 1);
        c.fillRect(CGRect::make(0, 0, 75, 8000));
        c.setRGBFillColor(0, 0, 1, 1);
        c.fillRect(CGRect::make(75, 0, 75, 8000));
    };
    window->addSubview(view);
    window->renderImage();
    // Each step shows more than the part drawn before: drawn again each time.
    size_t mapped = 0;
    for (double x : {180.0, 165.0, 140.0, 100.0}) {
        SCOPED_TRACE(x);
        view->setFrame(CGRect::make(x, 0, 150, 8000));
        const auto frame = window->renderImage();
        if (x == 180.0)
            mapped = GraphicsMemory::current().pixelMapBytes;
        else
            EXPECT_LE(GraphicsMemory::current().pixelMapBytes, mapped);
        EXPECT_EQ(pixelAt(*frame, static_cast<int>(x) + 2, 300), kRed);
        if (x < 120) {
            EXPECT_EQ(pixelAt(*frame, static_cast<int>(x) + 80, 300), kBlue);
        }
    }
    EXPECT_EQ(draws, 5);
    EXPECT_EQ(view->layer()->drawnPart().size.width, 150);
    EXPECT_LT(view->layer()->drawnPart().size.height, 1000);  // still a part of its length
    window->setHidden(true);
}

// A long view sliding in is drawn again only where it is new: the part drawn before is kept
// in the larger bitmap. Each of its pixels is drawn once, and the frame that shows all its
// width is the one a window showing it at rest draws.
TEST_F(UIWindowTest, ALongViewSlidingInDrawsOnlyWhatIsNew) {
    std::vector<double> widths;  // of the part each drawing may paint
    const auto paint = [](std::vector<double>* drawn) {
        return [drawn](CGContext& c) {
            if (drawn) drawn->push_back(c.getClipBoundingBox().size.width);
            for (int i = 0; i < 40; ++i) {
                c.setRGBFillColor(i % 3 == 0, i % 3 == 1, i % 3 == 2, 0.8);
                c.fillEllipseInRect(CGRect::make(3.3 + i * 2.9, 10.6 + i * 9.1, 40.2, 25.7));
            }
        };
    };
    auto window = makeWindow({200, 400});
    window->makeKeyAndVisible();
    auto view = std::make_shared<Painter>(CGRect::make(190, 0, 150, 8000));
    view->paint = paint(&widths);
    window->addSubview(view);
    window->renderImage();
    std::shared_ptr<UIImage> frame;
    for (double x : {180.0, 165.0, 140.0, 100.0, 50.0}) {
        view->setFrame(CGRect::make(x, 0, 150, 8000));
        frame = window->renderImage();
    }
    EXPECT_GE(widths.size(), 4u);  // drawn again as it came in
    EXPECT_NEAR(std::accumulate(widths.begin(), widths.end(), 0.0), 150, 1)
        << ::testing::PrintToString(widths);
    window->setHidden(true);

    auto still = makeWindow({200, 400});
    still->makeKeyAndVisible();
    auto atRest = std::make_shared<Painter>(CGRect::make(50, 0, 150, 8000));
    atRest->paint = paint(nullptr);
    still->addSubview(atRest);
    // Soft edges may differ by a few levels where two slivers meet, as they do at the edge
    // of any part of a layer drawn: Cairo cuts a shape's outline at the bounds it draws in.
    const CGImage& slid = *frame->CGImage();
    const auto atRestFrame = still->renderImage();
    const CGImage& whole = *atRestFrame->CGImage();
    ASSERT_EQ(slid.width(), whole.width());
    ASSERT_EQ(slid.height(), whole.height());
    int far = 0;
    for (size_t y = 0; y < slid.height(); ++y) {
        for (size_t x = 0; x < slid.width(); ++x)
            far += !colorsNear(slid.pixelAt(x, y), whole.pixelAt(x, y), 16);
    }
    EXPECT_EQ(far, 0);
    still->setHidden(true);
}

// A bar blurs what lies under it in every frame that draws it; the blur is kept while the
// pixels under the bar stay the same, and made again, as a fresh one would be, once they
// change.
TEST_F(UIWindowTest, ABarsBackdropBlurIsKeptUntilThePixelsUnderItChange) {
    struct Scene {
        std::shared_ptr<UIWindow> window;
        std::shared_ptr<UIView> under, beside;
    };
    auto scene = [this](double underX) {
        Scene s{makeWindow(), std::make_shared<UIView>(CGRect::make(underX, 10, 40, 40)),
                std::make_shared<UIView>(CGRect::make(100, 150, 40, 40))};
        s.under->setBackgroundColor(UIColor::redColor());
        s.beside->setBackgroundColor(UIColor::blueColor());
        auto bar = std::make_shared<UIView>(CGRect::make(0, 0, 200, 64));
        bar->setBackgroundColor(UIColor::colorWithWhite(1, 0.5));
        detail::LayerRenderer::setBlursBackdrop(bar->layer(), true);
        s.window->addSubview(s.under);
        s.window->addSubview(s.beside);
        s.window->addSubview(bar);
        return s;
    };
    const Scene s = scene(20);
    const uint64_t made = detail::LayerRenderer::backdropBlursMade();
    const auto first = s.window->renderImage();
    EXPECT_EQ(detail::LayerRenderer::backdropBlursMade(), made + 1);
    const uint32_t soft = pixelAt(*first, 40, 30);
    EXPECT_NE(soft, kRed);                                            // blurred and veiled
    EXPECT_GT((soft >> 16) & 0xFF, soft & 0xFF) << std::hex << soft;  // still reddish

    // Nothing moved under the bar: the blur is kept and the picture is the same.
    EXPECT_TRUE(samePixels(*s.window->renderImage(), *first));
    s.beside->setFrame(CGRect::make(100, 140, 40, 40));
    const auto besideMoved = s.window->renderImage();
    EXPECT_EQ(detail::LayerRenderer::backdropBlursMade(), made + 1);
    EXPECT_EQ(pixelAt(*besideMoved, 120, 145), kBlue);

    // The red square moves under the bar: blurred again, as a fresh window blurs it.
    s.under->setFrame(CGRect::make(60, 10, 40, 40));
    const auto underMoved = s.window->renderImage();
    EXPECT_EQ(detail::LayerRenderer::backdropBlursMade(), made + 2);
    EXPECT_FALSE(samePixels(*underMoved, *besideMoved));
    const Scene fresh = scene(60);
    fresh.beside->setFrame(CGRect::make(100, 140, 40, 40));
    EXPECT_TRUE(samePixels(*underMoved, *fresh.window->renderImage()));
}

// A card's shadow is not painted under the whole pixels its opaque background covers, upright
// or quarter-turned: the picture is the one of a shadow painted in full with the card over it.
TEST_F(UIWindowTest, ACardsShadowIsNotPaintedUnderItsOpaqueBackground) {
    struct Case {
        const char* name;
        CGAffineTransform transform;
        double cornerRadius;
        double shadedY;  // just beyond the card's edge the shadow's offset turns to
    };
    const Case cases[] = {
        {"upright", CGAffineTransformIdentity, 0, 162},
        {"upright, rounded", CGAffineTransformIdentity, 8, 162},
        {"quarter-turned", CGAffineTransform::makeRotation(M_PI / 2), 0, 142},
        {"quarter-turned, scaled, half a point off the grid",
         CGAffineTransform::makeRotation(-M_PI / 2).scale(0.73, 0.73).translate(0.25, 0.5), 3, 68},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // With the shadow on the card, or on a clear layer of the same shape just under it.
        auto render = [&](bool ownShadow, const std::string& picture) {
            auto window = makeWindow();
            auto card = std::make_shared<UIView>(CGRect::make(60, 40, 80, 120));
            card->setBackgroundColor(UIColor::blueColor());
            card->layer()->setCornerRadius(c.cornerRadius);
            auto caster = ownShadow ? card : std::make_shared<UIView>(card->frame());
            caster->layer()->setShadowColor(UIColor::blackColor()->CGColor());
            caster->layer()->setShadowOpacity(0.5);
            caster->layer()->setShadowRadius(5);
            caster->layer()->setShadowOffset({2, 3});
            caster->layer()->setShadowPath(CGPath::createWithRect(card->bounds()));
            for (const auto& view : {caster, card}) {
                view->setTransform(c.transform);
                window->addSubview(view);
            }
            const uint64_t before = detail::LayerRenderer::shadowPixelsPainted();
            auto image = throughPNG(*window->renderImage(), picturePath(picture));
            return std::pair{image, detail::LayerRenderer::shadowPixelsPainted() - before};
        };
        const auto [own, ownPainted] = render(true, "card-shadow.png");
        const auto [full, fullPainted] = render(false, "card-shadow-in-full.png");
        ASSERT_TRUE(own && full);
        EXPECT_TRUE(samePixels(*own, *full));
        EXPECT_EQ(pixelAt(*own, 100, 100), kBlue);
        EXPECT_LT(pixelAt(*own, 100, c.shadedY) & 0xFF, 0xF0u);  // shaded
        // Most of the card's pixels (80 x 120 points at scale 2, a little less scaled) go
        // unpainted.
        EXPECT_LT(double(ownPainted) + 0.45 * 80 * 120 * 4, double(fullPainted));
    }
}

// Layers that cast the same shape (equal shadow paths, or plain backgrounds of one size,
// corners and opacity) share one shadow mask, each painted where its layer is; another shape
// or another opacity has a mask of its own.
TEST_F(UIWindowTest, LayersCastingTheSameShapeShareOneShadowMask) {
    auto window = makeWindow({400, 200});
    struct Caster {
        CGRect frame;
        bool path;
        double alpha;
    };
    // Sizes no other test uses, so that no mask of theirs is kept from before.
    const Caster casters[] = {
        {CGRect::make(20, 20, 73, 117), true, 1},     // a path
        {CGRect::make(120, 30, 73, 117), true, 1},    // an equal path: shared
        {CGRect::make(220, 20, 71, 117), true, 1},    // another path
        {CGRect::make(300, 20, 41, 67), false, 1},    // a background
        {CGRect::make(300, 110, 41, 67), false, 1},   // the same background: shared
        {CGRect::make(350, 20, 41, 67), false, 0.5},  // half opaque: its own
    };
    std::vector<std::shared_ptr<UIView>> views;
    for (const Caster& c : casters) {
        auto view = std::make_shared<UIView>(c.frame);
        view->setBackgroundColor(UIColor::colorWithRed(0, 0, 1, c.alpha));
        view->layer()->setShadowColor(UIColor::blackColor()->CGColor());
        view->layer()->setShadowOpacity(0.5);
        view->layer()->setShadowRadius(6);
        if (c.path) view->layer()->setShadowPath(CGPath::createWithRect(view->bounds()));
        window->addSubview(view);
        views.push_back(view);
    }
    const uint64_t before = detail::LayerRenderer::shadowMasksMade();
    auto image = window->renderImage();
    EXPECT_EQ(detail::LayerRenderer::shadowMasksMade() - before, 4u);
    // The shared mask shades the same around each of its layers.
    for (const CGPoint at : {CGPoint{-2, 50}, CGPoint{36, -2}, CGPoint{74, 50}}) {
        EXPECT_EQ(pixelAt(*image, 20 + at.x, 20 + at.y), pixelAt(*image, 120 + at.x, 30 + at.y));
        EXPECT_LT(pixelAt(*image, 20 + at.x, 20 + at.y) & 0xFF, 0xF8u);  // shaded
    }
    EXPECT_EQ(pixelAt(*image, 297, 40), pixelAt(*image, 297, 130));
    // Drawn again, every layer keeps its mask.
    window->renderImage();
    EXPECT_EQ(detail::LayerRenderer::shadowMasksMade() - before, 4u);
}

// The detail page's views are drawn turned by a quarter. Drawn content and its shadow come
// out as the upright picture turned, to the bit; and a view laid out at a fraction of a pixel
// shows its drawing on whole pixels, upright or turned, not resampled between them.
TEST_F(UIWindowTest, TurnedDrawingIsTheUprightOneTurnedAndLandsOnWholePixels) {
    auto render = [&](bool turned, double y, bool shadow, const std::string& picture) {
        auto window = makeWindow();
        auto holder = std::make_shared<UIView>(window->bounds());
        if (turned) holder->setTransform(CGAffineTransform::makeRotation(M_PI / 2));
        window->addSubview(holder);
        auto view = std::make_shared<Painter>(CGRect::make(30, y, 120, 50));
        view->paint = [](CGContext& c) {  // an L, which no turn maps onto itself
            c.setRGBFillColor(1, 0, 0, 1);
            c.fillRect(CGRect::make(0, 0, 120, 10));
            c.fillRect(CGRect::make(0, 0, 10, 50));
        };
        if (shadow) {
            view->layer()->setShadowColor(UIColor::blackColor()->CGColor());
            view->layer()->setShadowOpacity(0.5);
            view->layer()->setShadowRadius(4);
            view->layer()->setShadowOffset({3, 5});
        }
        holder->addSubview(view);
        auto image = throughPNG(*window->renderImage(), picturePath(picture));
        EXPECT_TRUE(image);
        return image;
    };
    const auto upright = render(false, 40, true, "drawn-upright.png");
    const auto turned = render(true, 40, true, "drawn-turned.png");
    ASSERT_TRUE(upright && turned);
    const CGImage& a = *upright->CGImage();
    const CGImage& b = *turned->CGImage();
    ASSERT_EQ(a.width(), b.width());
    ASSERT_EQ(a.width(), a.height());
    // Turned a quarter clockwise about the middle: pixel (x, y) goes to (side - 1 - y, x).
    const size_t side = a.width();
    size_t differ = 0;
    for (size_t y = 0; y < side; ++y)
        for (size_t x = 0; x < side; ++x) differ += a.pixelAt(x, y) != b.pixelAt(side - 1 - y, x);
    EXPECT_EQ(differ, 0u);
    EXPECT_EQ(pixelAt(*upright, 35, 45), kRed);
    EXPECT_LT(pixelAt(*upright, 100, 53) & 0xFF, 0xF0u);  // the shadow under the L's top bar

    // At y = 40.3 points (80.6 pixels), every pixel down the L's upright stroke and across its
    // turned one is the drawing's red or the window's white.
    for (const bool turn : {false, true}) {
        SCOPED_TRACE(turn ? "turned" : "upright");
        const auto image = render(turn, 40.3, false, turn ? "off-grid-turned.png" : "off-grid.png");
        ASSERT_TRUE(image);
        for (double along = 30; along < 100; along += 0.5) {
            const uint32_t pixel =
                turn ? pixelAt(*image, 200 - along, 35) : pixelAt(*image, 35, along);
            EXPECT_TRUE(pixel == kRed || pixel == kWhite) << std::hex << pixel << " at " << along;
        }
    }
}

// Under a view that paints every pixel it could show opaquely, the window's background and
// the views before it are not drawn; under one that paints a good part, the background is
// not painted there. Either way the picture is the one of everything drawn, to the bit. A
// view that lets any pixel through (not opaque, rounded, a pixel short, turned at a slant,
// hidden, clipped by its holder, or under a clip with an anti-aliased edge) leaves what is
// under it drawn.
TEST_F(UIWindowTest, WhatAnOpaqueViewHidesIsNotDrawn) {
    struct Case {
        const char* name;
        std::function<void(UIView& cover, UIView& holder)> shape;
        uint64_t left;  // layers left undrawn: the window's background, the red view, the holder's
    };
    const Case cases[] = {
        {"opaque, the window's size", [](UIView&, UIView&) {}, 2},
        {"quarter-turned about its centre",
         [](UIView& cover, UIView&) {
             cover.setTransform(CGAffineTransform::makeRotation(M_PI / 2));
         },
         2},
        {"under wrappers that each hold only the next",
         [](UIView& cover, UIView& holder) {
             // Deeper than the search goes through layers with several sublayers.
             auto held = cover.sharedFromThis<UIView>();
             held->removeFromSuperview();
             std::shared_ptr<UIView> into = holder.sharedFromThis<UIView>();
             for (int i = 0; i < 3; ++i) {
                 auto wrapper = std::make_shared<UIView>(CGRect::make(0, 0, 200, 200));
                 into->addSubview(wrapper);
                 into = wrapper;
             }
             into->addSubview(held);
         },
         2},
        {"reaching past an opaque holder that covers less",
         [](UIView&, UIView& holder) {
             // The holder's own background is left out too, under the cover inside it.
             holder.setFrame(CGRect::make(0, 0, 200, 100));
             holder.setBackgroundColor(UIColor::greenColor());
         },
         3},
        {"turned in its holder by a sublayer transform",
         [](UIView&, UIView& holder) {
             holder.layer()->setSublayerTransform(
                 CATransform3D::makeAffineTransform(CGAffineTransform::makeRotation(-M_PI / 2)));
         },
         2},
        {"translucent",
         [](UIView& cover, UIView&) { cover.setBackgroundColor(UIColor::colorWithWhite(0, 0.5)); },
         0},
        {"faded", [](UIView& cover, UIView&) { cover.setAlpha(0.9); }, 0},
        {"rounded", [](UIView& cover, UIView&) { cover.layer()->setCornerRadius(6); }, 0},
        {"a pixel short",
         [](UIView& cover, UIView&) { cover.setFrame(CGRect::make(0, 0, 200, 199.5)); }, 0},
        {"half a pixel off the grid",
         [](UIView& cover, UIView&) { cover.setFrame(CGRect::make(0.25, 0, 200, 200)); }, 0},
        {"at a slant",
         [](UIView& cover, UIView&) {
             cover.setTransform(CGAffineTransform::makeRotation(0.1).scale(1.05, 1.05));
         },
         0},
        {"hidden", [](UIView& cover, UIView&) { cover.setHidden(true); }, 0},
        {"clipped by its holder",
         [](UIView&, UIView& holder) {
             holder.setFrame(CGRect::make(0, 0, 200, 150));
             holder.setClipsToBounds(true);
         },
         0},
        {"in a rounded holder that clips",
         [](UIView&, UIView& holder) {
             holder.setBackgroundColor(UIColor::greenColor());
             holder.layer()->setCornerRadius(20);
             holder.setClipsToBounds(true);
         },
         0},
        {"in a holder that clips half a pixel off the grid",
         [](UIView&, UIView& holder) {
             holder.setBackgroundColor(UIColor::greenColor());
             holder.setFrame(CGRect::make(10.25, 10.25, 180, 180));
             holder.setClipsToBounds(true);
         },
         0},
        {"half the window's size, over part of the window's background",
         [](UIView& cover, UIView&) { cover.setFrame(CGRect::make(30, 20, 100, 120)); }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto render = [&](bool leaveOut) {
            auto window = makeWindow();
            auto under = std::make_shared<Painter>(CGRect::make(0, 0, 200, 200));
            under->paint = [](CGContext& context) {
                context.setRGBFillColor(1, 0, 0, 0.5);
                context.fillRect(CGRect::make(0, 0, 200, 100));
            };
            window->addSubview(under);
            auto holder = std::make_shared<UIView>(CGRect::make(0, 0, 200, 200));
            auto cover = std::make_shared<UIView>(CGRect::make(0, 0, 200, 200));
            cover->setBackgroundColor(UIColor::blueColor());
            holder->addSubview(cover);
            window->addSubview(holder);
            c.shape(*cover, *holder);
            return renderCounting(*window, leaveOut, detail::LayerRenderer::layersLeftUnderCovers);
        };
        const auto [picture, left] = render(true);
        const auto [everything, none] = render(false);
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(none, 0u);
        EXPECT_TRUE(samePixels(*picture, *everything));
    }
}

// A background that a sublayer paints over in part is painted only around that part, also
// while a bar elsewhere blurs what lies under it (drawn after, it reads the sublayer's
// pixels); not while a bar under the same background, drawn before the sublayer, blurs what
// reaches into the part. Either way the picture is the one of everything drawn, to the bit.
TEST_F(UIWindowTest, ABlurElsewhereLeavesABackgroundPaintedInPart) {
    for (const bool barInHolder : {false, true}) {
        SCOPED_TRACE(barInHolder ? "the bar in the holder" : "the bar over the holder");
        auto render = [&](bool leaveOut) {
            auto window = makeWindow();
            auto holder = std::make_shared<UIView>(CGRect::make(0, 0, 200, 200));
            holder->setBackgroundColor(UIColor::greenColor());
            auto cover = std::make_shared<UIView>(CGRect::make(0, 60, 200, 140));
            cover->setBackgroundColor(UIColor::blueColor());
            auto bar = std::make_shared<UIView>(CGRect::make(0, 30, 200, 40));
            bar->setBackgroundColor(UIColor::colorWithWhite(1, 0.5));
            detail::LayerRenderer::setBlursBackdrop(bar->layer(), true);
            window->addSubview(holder);
            if (barInHolder) holder->addSubview(bar);
            holder->addSubview(cover);
            if (!barInHolder) window->addSubview(bar);
            return renderCounting(*window, leaveOut,
                                  detail::LayerRenderer::backgroundsPaintedInPart);
        };
        const auto [picture, inPart] = render(true);
        const auto [everything, none] = render(false);
        EXPECT_EQ(inPart, barInHolder ? 0u : 1u);
        EXPECT_EQ(none, 0u);
        EXPECT_TRUE(samePixels(*picture, *everything));
    }
}

// A grid of photo cells, as the image picker's: a background is painted around every cell
// that paints over it opaquely (a grey one, or a photo without alpha and no background),
// and a cell's own background around the part its photo covers; not under a photo with
// alpha, a cell drawn with alpha, or a part too small to be worth it. The picture is the one
// of everything drawn, to the bit, also for cells off the pixel grid or rounded.
TEST_F(UIWindowTest, BackgroundsAreLeftOutUnderEveryCellAndUnderOpaquePhotos) {
    auto photo = [](bool opaque) {
        const size_t w = 48, h = 36;
        std::vector<uint8_t> pixels(w * h * 4);
        for (size_t y = 0; y < h; ++y)
            for (size_t x = 0; x < w; ++x) {
                uint8_t* px = &pixels[(y * w + x) * 4];
                px[0] = static_cast<uint8_t>(x * 5);
                px[1] = static_cast<uint8_t>(y * 7);
                px[2] = 90;
                px[3] = opaque ? 255 : 128;
                if (!opaque)
                    for (int i = 0; i < 3; ++i) px[i] = static_cast<uint8_t>(px[i] / 2);
            }
        return CGImage::createWithPixels(
            w, h, pixels, opaque ? kCGImageAlphaNoneSkipFirst : kCGImageAlphaPremultipliedFirst);
    };
    auto render = [&](bool leaveOut) {
        auto window = makeWindow();
        auto grid = std::make_shared<UIView>(CGRect::make(0, 0, 200, 200));
        grid->setBackgroundColor(UIColor::greenColor());
        window->addSubview(grid);
        for (int i = 0; i < 9; ++i) {
            auto cell =
                std::make_shared<UIView>(CGRect::make(4 + 65 * (i % 3), 4 + 65 * (i / 3), 62, 62));
            cell->setContentMode(UIViewContentModeScaleAspectFill);
            cell->setClipsToBounds(true);
            if (i != 4) cell->setBackgroundColor(grey());           // 4: a photo alone
            if (i != 1) cell->layer()->setContents(photo(i != 6));  // 1: grey, waiting
            if (i == 2) cell->setFrame(CGRect::make(134.25, 4.5, 62, 62));
            if (i == 3) cell->layer()->setCornerRadius(10);
            if (i == 7) cell->setAlpha(0.5);
            if (i == 8) cell->setFrame(CGRect::make(134, 134, 30, 30));  // too small
            grid->addSubview(cell);
        }
        return renderCounting(*window, leaveOut, detail::LayerRenderer::backgroundPartsLeftOut);
    };
    const auto [picture, parts] = render(true);
    const auto [everything, none] = render(false);
    // The grid's background around the seven cells that paint over it opaquely (not 7,
    // drawn with alpha, nor 8, too small); the photos cover five cells' own backgrounds (0,
    // 2, 3, 5, and 7's inside its group; 8's is too small, 6's photo has alpha, 4 has none).
    EXPECT_EQ(parts, 7u + 5u);
    EXPECT_EQ(none, 0u);
    EXPECT_TRUE(samePixels(*picture, *everything));
    throughPNG(*picture, picturePath("photo-grid.png"));
}

TEST_F(UIWindowTest, ShapeLayersStrokePartOfTheirPathAndMasksCutTheLayer) {
    auto window = makeWindow({100, 100});
    auto host = std::make_shared<UIView>(CGRect::make(0, 0, 100, 100));
    window->addSubview(host);
    auto line = CAShapeLayer::layer();
    line->setFrame(CGRect::make(0, 0, 100, 100));
    auto path = CGPath::create();
    path->moveToPoint({10, 50});
    path->addLineToPoint({90, 50});
    line->setPath(path);
    line->setFillColor(nullptr);
    line->setStrokeColor(UIColor::blueColor()->CGColor());
    line->setLineWidth(6);
    line->setStrokeEnd(0.5);  // from 10 to 50
    host->layer()->addSublayer(line);
    auto image = window->renderImage();
    EXPECT_EQ(pixelAt(*image, 30, 50), kBlue);
    EXPECT_EQ(pixelAt(*image, 70, 50), kWhite);

    auto masked = std::make_shared<UIView>(CGRect::make(0, 70, 100, 30));
    masked->setBackgroundColor(UIColor::redColor());
    auto mask = CAShapeLayer::layer();
    mask->setPath(CGPath::createWithEllipseInRect(CGRect::make(35, 0, 30, 30)));
    masked->layer()->setMask(mask);
    window->addSubview(masked);
    image = window->renderImage();
    EXPECT_EQ(pixelAt(*image, 50, 85), kRed);
    EXPECT_EQ(pixelAt(*image, 10, 85), kWhite);
}

TEST_F(UIWindowTest, RenderingShowsAnimationsAtTheClock) {
    auto window = makeWindow({100, 100});
    auto box = std::make_shared<UIView>(CGRect::make(0, 0, 20, 20));
    box->setBackgroundColor(UIColor::redColor());
    window->addSubview(box);
    UIView::animateWithDuration(1, 0, UIViewAnimationOptionCurveLinear,
                                [&] {
                                    box->setCenter({90, 10});
                                },
                                {});
    clock_.advanceBy(0.5);  // half-way: at x 40...60
    auto image = window->renderImage();
    EXPECT_EQ(pixelAt(*image, 50, 10), kRed);
    EXPECT_EQ(pixelAt(*image, 85, 10), kWhite);
    EXPECT_EQ(pixelAt(*image, 5, 10), kWhite);
    // The shell's cue: frames of a running animation count as changes once the window shows.
    window->setHidden(false);
    const uint64_t before = UIScreen::contentGeneration();
    clock_.advanceBy(0.1);
    EXPECT_GT(UIScreen::contentGeneration(), before);
    window->setHidden(true);
}

// A window shell draws again only when the content generation moved: changes that cannot
// show (under a hidden layer, in a view tree no visible window holds) leave it alone, however
// long they go on; showing or hiding anything, and a bare layer tree (a mask), always count.
TEST_F(UIWindowTest, OnlyChangesThatCanShowMoveTheContentGeneration) {
    auto window = makeWindow({200, 200});
    window->makeKeyAndVisible();
    auto hiddenParent = std::make_shared<UIView>(CGRect::make(0, 0, 100, 100));
    hiddenParent->setHidden(true);
    window->addSubview(hiddenParent);
    auto underHidden = std::make_shared<UIView>(CGRect::make(10, 10, 20, 20));
    hiddenParent->addSubview(underHidden);
    auto hiddenItself = std::make_shared<UIView>(CGRect::make(100, 0, 20, 20));
    hiddenItself->setHidden(true);
    window->addSubview(hiddenItself);
    auto detached = std::make_shared<UIView>(CGRect::make(0, 0, 20, 20));
    auto inHiddenWindow = std::make_shared<UIView>(CGRect::make(0, 0, 20, 20));
    auto otherWindow = makeWindow({50, 50});
    otherWindow->addSubview(inHiddenWindow);
    auto shown = std::make_shared<UIView>(CGRect::make(100, 100, 20, 20));
    window->addSubview(shown);
    auto bare = CALayer::layer();
    settle();

    // A breathing spinner: a view animating its scale for ever.
    auto breathe = [&](const std::shared_ptr<UIView>& view) {
        UIView::animateWithDuration(
            0.5, 0, UIViewAnimationOptionRepeat | UIViewAnimationOptionAutoreverse,
            [&] { view->setTransform(CGAffineTransform::makeScale(0.7, 0.7)); }, {});
    };
    struct Case {
        const char* what;
        std::function<void()> change;
        bool moves;
    } cases[] = {
        {"a view under a hidden view, animating", [&] { breathe(underHidden); }, false},
        {"a hidden view, animating", [&] { breathe(hiddenItself); }, false},
        {"a view in no window, animating", [&] { breathe(detached); }, false},
        {"a view in a hidden window, animating", [&] { breathe(inHiddenWindow); }, false},
        {"a hidden view, moved",
         [&] {
             hiddenItself->setCenter(CGPoint{150, 150});
         },
         false},
        {"a shown view, moved",
         [&] {
             shown->setCenter(CGPoint{120, 120});
         },
         true},
        {"a hidden view, shown", [&] { hiddenItself->setHidden(false); }, true},
        {"a shown view, hidden", [&] { shown->setHidden(true); }, true},
        {"a bare layer, moved",
         [&] {
             bare->setPosition(CGPoint{5, 5});
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint64_t before = UIScreen::contentGeneration();
        c.change();
        clock_.advanceBy(3);
        EXPECT_EQ(UIScreen::contentGeneration() != before, c.moves);
    }
    // The animations still run: they show the moment their view does.
    EXPECT_FALSE(underHidden->layer()->animationKeys().empty());
    const uint64_t before = UIScreen::contentGeneration();
    hiddenParent->setHidden(false);
    EXPECT_GT(UIScreen::contentGeneration(), before);
    window->setHidden(true);
}

TEST_F(UIWindowTest, TheScreenShowsVisibleWindowsByLevelAtTheirPlaces) {
    auto screen = UIScreen::mainScreen();
    EXPECT_EQ(screen->bounds(), CGRect::make(0, 0, 375, 667));
    EXPECT_EQ(screen->scale(), 2);
    auto main = makeWindow({375, 667});
    main->makeKeyAndVisible();
    auto alert = std::make_shared<UIWindow>(CGRect::make(100, 100, 50, 50));
    alert->setBackgroundColor(UIColor::redColor());
    alert->setWindowLevel(UIWindowLevelAlert);
    alert->setHidden(false);
    auto below = std::make_shared<UIWindow>(CGRect::make(100, 100, 50, 50));
    below->setBackgroundColor(UIColor::blueColor());
    below->setHidden(false);  // normal level, made later: still under the alert
    auto image = screen->snapshotImage();
    EXPECT_EQ(image->size(), (CGSize{375, 667}));
    EXPECT_EQ(pixelAt(*image, 120, 120), kRed);
    EXPECT_EQ(pixelAt(*image, 10, 10), kWhite);
    alert->setHidden(true);
    image = screen->snapshotImage();
    EXPECT_EQ(pixelAt(*image, 120, 120), kBlue);
    EXPECT_TRUE(main->isKeyWindow());
}

TEST_F(UIWindowTest, KeyWindowIsOneAtATimeAndVisibleWindowsAreKeptAlive) {
    std::vector<std::string> posted;
    auto center = NSNotificationCenter::defaultCenter();
    for (const char* name : {UIWindowDidBecomeKeyNotification, UIWindowDidResignKeyNotification}) {
        center->addObserver(
            this, [&posted, name](const NSNotification&) { posted.push_back(name); }, name);
    }
    std::weak_ptr<UIWindow> watch;
    {
        auto first = makeWindow();
        first->makeKeyAndVisible();
        watch = first;
    }
    EXPECT_FALSE(watch.expired());  // on screen
    auto second = makeWindow();
    second->makeKeyWindow();
    EXPECT_FALSE(watch.lock()->isKeyWindow());
    EXPECT_EQ(UIWindow::keyWindow(), second);
    EXPECT_EQ(UIApplication::sharedApplication()->keyWindow(), second);
    EXPECT_EQ(posted, (std::vector<std::string>{UIWindowDidBecomeKeyNotification,
                                                UIWindowDidResignKeyNotification,
                                                UIWindowDidBecomeKeyNotification}));
    watch.lock()->setHidden(true);
    EXPECT_TRUE(watch.expired());  // hidden and held by nobody
    center->removeObserver(this);
}

TEST_F(UIWindowTest, TheScreenTakesItsSizeAndScaleFromTheDeviceFacts) {
    ASSERT_TRUE(DeviceFacts::update([](DeviceFacts& facts) {
        facts.screenWidth = 414;
        facts.screenHeight = 736;
        facts.screenScale = 3;
    }));
    device_.restart();  // as after a restart of the app on that phone
    auto screen = UIScreen::mainScreen();
    EXPECT_EQ(screen->bounds(), CGRect::make(0, 0, 414, 736));
    EXPECT_EQ(screen->scale(), 3);
    EXPECT_EQ(UIGraphics::mainScreenScale(), 3);
    auto window = makeWindow({10, 10});
    EXPECT_EQ(window->contentScaleFactor(), 3);
    EXPECT_EQ(window->renderImage()->CGImage()->width(), 30u);
}

}  // namespace
