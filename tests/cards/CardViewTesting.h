#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/TextCard.h"
#include "platform/foundation/Data.h"
#include "tests/cards/CardLabelTesting.h"
#include "tests/support/TestHTTPServer.h"

// For the suites of the card views and cells: cards as the server sends them, pictures
// served from a loopback server, and a fixture with both.
namespace cards_test {

// What a test card holds; the rest is filled as the server would.
struct CardSpec {
    std::string id = "t1";
    std::string type = "vkv_0_0_0_0";  // the template's string form
    std::string content = {};
    std::string title = {};
    std::string from = {};
    std::optional<std::string> picPath = {};  // none: the object has no "picpath"
    int collects = 0;
    int comments = 0;
};

// A card filled from a server card object made of spec, by "林间" in the book "晚风".
std::shared_ptr<TextCard> makeCard(const CardSpec& spec);

// Colours of the served picture: sky above, hill below, a sun in the sky.
constexpr uint32_t kSky = 0x5B8DB8;
constexpr uint32_t kHill = 0x6E9E5A;
constexpr uint32_t kSun = 0xF2C14E;
// A landscape picture as PNG bytes: width x height pixels, sky over its upper 60 %.
Data landscapePNG(size_t width, size_t height);
// The same picture decoded, as a card's in-memory picture.
std::shared_ptr<UIImage> decodedLandscape(size_t width = 64, size_t height = 64);
// A reply carrying a landscape picture; with hold it is sent only once the server lets
// held replies go.
TestHTTPServer::Reply pictureReply(size_t width, size_t height, bool hold = false);

// Pixels in rect (points) of image in the yellow of the colour emoji faces (😀, 🌙), counted
// every half point.
int emojiYellowIn(const UIImage& image, const CGRect& rect);

// Whether the colour at (x, y) of image is near 0xRRGGBB.
bool colourNear(const UIImage& image, double x, double y, uint32_t rgb, int tolerance = 24);

}  // namespace cards_test

// A card test: the white key window of the label suites, a loopback picture server and
// the image loader stopped and drained at the end.
class CardViewTest : public CardLabelTest {
protected:
    void TearDown() override;
    // Runs the main run loop (time standing still) until predicate holds.
    bool waitFor(const std::function<bool()>& predicate, double limit = 10.0) {
        return clock_.runUntil(predicate, limit);
    }
    std::string pictureURL(const std::string& path) const { return server_.url(path); }
    // Starts the app again on a phone whose screen is width x height points (the screen
    // classes are worked out anew), with a new white key window of that size. Cards made
    // before take the old screen's font sizes.
    void useScreen(double width, double height);

    TestHTTPServer server_;
};
