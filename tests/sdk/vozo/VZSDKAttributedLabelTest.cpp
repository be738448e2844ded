// Groups: the label attributes text takes (paragraph-style mapping, the label's font and
// colour over a string's own); links (lookup, setText dropping them, detection on and
// off); taps (dispatch by kind, touches off links); layout (vertical alignment,
// sizeThatFits); drawing (head, middle and tail truncation, the strike line, links kept
// after a shrinking draw); a picture of the label on a phone screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "platform/graphics/CGColor.h"
#include "platform/graphics/CTFramesetter.h"
#include "platform/graphics/NSParagraphStyle.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/uikit/TouchDriver.h"
#include "platform/uikit/UIWindow.h"
#include "sdk/vozo/ui/VZSDKAttributedLabel.h"
#include "tests/platform/uikit/UIKitTest.h"
#include "tests/support/PictureFiles.h"

namespace {

// Fixture with a white key window the size of a phone screen. Tests that draw or tap put their
// labels in it through addLabel(), then render the window or send it touches; tests of text, links
// and sizes alone make a label on the stack and need no window. Pixel positions read from a
// rendered image are window coordinates, so a label's origin has to be added to them.
class VZSDKAttributedLabelTest : public UIKitTest {
protected:
    void SetUp() override {
        UIKitTest::SetUp();
        window_ = std::make_shared<UIWindow>(CGRect::make(0, 0, 375, 667));
        window_->setBackgroundColor(UIColor::whiteColor());
        window_->makeKeyAndVisible();
    }
    // Undoes SetUp in reverse order: the window goes before the base class is torn down.
    void TearDown() override {
        window_.reset();
        UIKitTest::TearDown();
    }
    // The 20-point font makes a Chinese character 20 points wide, and the positions and widths
    // expected in the drawing tests are worked out from that.
    std::shared_ptr<VZSDKAttributedLabel> addLabel(const CGRect& frame) {
        auto label = std::make_shared<VZSDKAttributedLabel>(frame);
        label->setFont(UIFont::systemFontOfSize(20));
        window_->addSubview(label);
        return label;
    }

    std::shared_ptr<UIWindow> window_;
};

// The paragraph style of the first character.
std::shared_ptr<const NSParagraphStyle> vzsdkLabelStyle(const VZSDKAttributedLabel& label) {
    return label.attributedText()->attributesAtIndex(0).object<NSParagraphStyle>(
        kCTParagraphStyleAttributeName);
}

// A point in the label on character index (scanning its middle rows), or none.
std::optional<CGPoint> vzsdkPointOn(const VZSDKAttributedLabel& label, NSUInteger index) {
    // The scan goes from the top row down and left to right and stops at the first hit, so the
    // point lies at the upper left of the character's area, not at its centre.
    for (double y = 0.5; y < label.bounds().height(); y += 1) {
        for (double x = 0.5; x < label.bounds().width(); x += 1) {
            if (label.characterIndexAtPoint({x, y}) == static_cast<int64_t>(index))
                return CGPoint{x, y};
        }
    }
    return std::nullopt;
}

// Writes down each call it accepts as one line of text. A call it declines returns false and
// leaves no line, so heard shows only where a tap ended up after the label had tried its other
// calls.
class VZSDKRecordingLabelDelegate : public VZSDKAttributedLabelDelegate {
public:
    // Set to false to decline that kind of link and make the label fall back to a more general
    // call.
    bool takesDates = true, takesLongDates = true, takesURLs = true;
    std::vector<std::string> heard;

    bool attributedLabelDidSelectLinkWithURL(VZSDKAttributedLabel&, const NSURL& url) override {
        if (takesURLs) heard.push_back("url " + url.absoluteString());
        return takesURLs;
    }
    bool attributedLabelDidSelectLinkWithAddress(
        VZSDKAttributedLabel&, const NSTextCheckingAddressComponents& address) override {
        heard.push_back("address " + address.at(NSTextCheckingCityKey));
        return true;
    }
    bool attributedLabelDidSelectLinkWithPhoneNumber(VZSDKAttributedLabel&,
                                                     const std::string& number) override {
        heard.push_back("phone " + number);
        return true;
    }
    bool attributedLabelDidSelectLinkWithDate(VZSDKAttributedLabel&, const NSDate& date) override {
        // The date is written as whole seconds since 1970, which keeps the expected text free of
        // time zones and formats.
        if (takesDates)
            heard.push_back("date " + std::to_string(int64_t(date.timeIntervalSince1970)));
        return takesDates;
    }
    bool attributedLabelDidSelectLinkWithDateTimeZoneDuration(VZSDKAttributedLabel&, const NSDate&,
                                                              const NSTimeZone& zone,
                                                              double duration) override {
        if (takesLongDates)
            heard.push_back("long date " + zone.name() + " " + std::to_string(int(duration)));
        return takesLongDates;
    }
    bool attributedLabelDidSelectLinkWithTextCheckingResult(
        VZSDKAttributedLabel&, const NSTextCheckingResult& result) override {
        // The type is written as its number: the tap test expects 8 for a date, 32 for a URL and
        // 1024 for a regular-expression match.
        heard.push_back("result " + std::to_string(uint64_t(result.resultType)));
        return true;
    }
};

// --- Label attributes

struct VZSDKStyleCase {
    // The first four members after the name's line of input are what the label is given; the want
    // members are what its paragraph style must then hold.
    const char* name;
    NSTextAlignment alignment;
    NSLineBreakMode mode;
    int64_t lines;
    NSTextAlignment wantAlignment;
    NSLineBreakMode wantMode;
};

// With one line the break mode passes through unchanged. The rows with 3 and 0 lines set two
// different truncating modes and both expect word wrapping, so the line count overrides the mode
// there.
const VZSDKStyleCase kVZSDKStyleCases[] = {
    {"left, one line keeps the mode", NSTextAlignment::Left, NSLineBreakMode::ByTruncatingMiddle, 1,
     NSTextAlignment::Left, NSLineBreakMode::ByTruncatingMiddle},
    {"centre", NSTextAlignment::Center, NSLineBreakMode::ByClipping, 1, NSTextAlignment::Center,
     NSLineBreakMode::ByClipping},
    {"right", NSTextAlignment::Right, NSLineBreakMode::ByTruncatingTail, 1, NSTextAlignment::Right,
     NSLineBreakMode::ByTruncatingTail},
    {"justified becomes natural", NSTextAlignment::Justified, NSLineBreakMode::ByCharWrapping, 1,
     NSTextAlignment::Natural, NSLineBreakMode::ByCharWrapping},
    {"several lines wrap by word", NSTextAlignment::Left, NSLineBreakMode::ByTruncatingTail, 3,
     NSTextAlignment::Left, NSLineBreakMode::ByWordWrapping},
    {"any number of lines wraps by word", NSTextAlignment::Left, NSLineBreakMode::ByTruncatingHead,
     0, NSTextAlignment::Left, NSLineBreakMode::ByWordWrapping},
};

TEST_F(VZSDKAttributedLabelTest, PlainTextTakesTheLabelsParagraphStyle) {
    for (const VZSDKStyleCase& c : kVZSDKStyleCases) {
        SCOPED_TRACE(c.name);
        VZSDKAttributedLabel label(CGRect::make(0, 0, 200, 40));
        label.setTextAlignment(c.alignment);
        label.setLineBreakMode(c.mode);
        label.setNumberOfLines(c.lines);
        // The text goes in last because the paragraph style is made from the label's settings at
        // the moment text is set.
        label.setText("文字");
        const auto style = vzsdkLabelStyle(label);
        ASSERT_TRUE(style);
        EXPECT_EQ(style->alignment(), c.wantAlignment);
        EXPECT_EQ(style->lineBreakMode(), c.wantMode);
    }
    // Spacing and insets, which reach only text set afterwards.
    VZSDKAttributedLabel label(CGRect::make(0, 0, 200, 40));
    label.setText("前");
    label.setLeading(3);
    label.setLineHeightMultiple(1.5);
    label.setFirstLineIndent(7);
    label.setTextInsets({.top = 1, .left = 2, .bottom = 4, .right = 8});
    // The leading is already 3 here, but the text was set before it, so its style still has 0.
    // Setting text again below picks up all the new values.
    EXPECT_EQ(vzsdkLabelStyle(label)->lineSpacing(), 0);
    label.setText("后");
    const auto style = vzsdkLabelStyle(label);
    EXPECT_EQ(style->lineSpacing(), 3);
    EXPECT_EQ(style->lineHeightMultiple(), 1.5);
    // The first line's indent is added to the left inset, 7 + 2 = 9, while the following lines get
    // the inset of 2 alone.
    EXPECT_EQ(style->firstLineHeadIndent(), 9);
    EXPECT_EQ(style->headIndent(), 2);
    // The top and bottom insets become the spacing before and after the paragraph.
    EXPECT_EQ(style->paragraphSpacingBefore(), 1);
    EXPECT_EQ(style->paragraphSpacing(), 4);
    EXPECT_EQ(style->tailIndent(), -8);  // back from the far edge
}

TEST_F(VZSDKAttributedLabelTest, LabelAttributesReplaceTheStringsOwn) {
    VZSDKAttributedLabel label(CGRect::make(0, 0, 200, 40));
    label.setFont(UIFont::systemFontOfSize(13));
    label.setTextColor(UIColor::redColor());
    // "Mark" is an attribute the label has no setting for, so it shows that the label replaces
    // only its own attributes and does not clear the rest.
    const NSAttributedString own(
        "自己", {{kCTFontAttributeName, UIFont::systemFontOfSize(30)},
                 {kCTForegroundColorAttributeName, UIColor::greenColor()->CGColor()},
                 {"Mark", 1}});
    // The form with a block argument, even a null one, puts the label's font and colour over the
    // string's own. The form with the string alone, used at the end of this test, does not.
    label.setText(own, nullptr);
    const TextAttributes& a = label.attributedText()->attributesAtIndex(1);
    EXPECT_EQ(a.object<UIFont>(kCTFontAttributeName)->pointSize(), 13);
    EXPECT_TRUE(a.object<CGColor>(kCTForegroundColorAttributeName)
                    ->isEqual(*UIColor::redColor()->CGColor()));
    EXPECT_EQ(a.number("Mark"), 1);  // other attributes stay
    EXPECT_EQ(label.text(), "自己");

    // The block's answer is the text.
    label.setText("原文", [](NSMutableAttributedString s) {
        s.appendAttributedString(NSAttributedString("加"));
        return s;
    });
    EXPECT_EQ(label.text(), "原文加");
    // An attributed string given as it is keeps its attributes.
    label.setText(own);
    EXPECT_EQ(label.attributedText()
                  ->attributesAtIndex(0)
                  .object<UIFont>(kCTFontAttributeName)
                  ->pointSize(),
              30);
}

// --- Links

TEST_F(VZSDKAttributedLabelTest, LinkLookupFirstAddedWinsAndEmptyNeverFound) {
    VZSDKAttributedLabel label(CGRect::make(0, 0, 200, 40));
    label.setText("0123456789");
    // Ranges are a start and a length: this one is empty, the URL covers 2 to 5 and the second
    // number 4 to 7. Characters 4 and 5 belong to both.
    label.addLinkToPhoneNumber("110", NSMakeRange(2, 0));
    label.addLinkToURL(*NSURL::URLWithString("http://a.test"), NSMakeRange(2, 4));
    label.addLinkToPhoneNumber("120", NSMakeRange(4, 4));
    struct Row {
        int64_t index;
        int kind;  // 0 none, 1 URL, 2 phone
    };
    // Index 2 gives the URL although the empty link there was added earlier. Index 5 gives the URL
    // because it came before the phone number, 6 and 7 lie in the number alone, and 8 is one past
    // its end. A negative index and NSNotFound find nothing.
    for (const Row& row : {Row{1, 0}, Row{2, 1}, Row{5, 1}, Row{6, 2}, Row{7, 2}, Row{8, 0},
                           Row{-1, 0}, Row{int64_t(NSNotFound), 0}}) {
        SCOPED_TRACE(row.index);
        const auto link = label.linkAtCharacterIndex(row.index);
        // The -1 for a link of some other type matches no row, so such a link fails the test.
        const int kind = !link                                               ? 0
                         : link->resultType == NSTextCheckingTypeLink        ? 1
                         : link->resultType == NSTextCheckingTypePhoneNumber ? 2
                                                                             : -1;
        EXPECT_EQ(kind, row.kind);
    }
    // The link attributes went into the text over the link's range only.
    const TextAttributes& linked = label.attributedText()->attributesAtIndex(3);
    // Character 3 lies in the URL's range only, and 9 lies outside every link added so far.
    EXPECT_EQ(linked.number(kCTUnderlineStyleAttributeName), 1);
    EXPECT_TRUE(linked.object<CGColor>(kCTForegroundColorAttributeName)
                    ->isEqual(*UIColor::blueColor()->CGColor()));
    EXPECT_FALSE(
        label.attributedText()->attributesAtIndex(9).contains(kCTUnderlineStyleAttributeName));
    // Without attributes the text is left alone.
    const auto before = label.attributedText();
    // With null attributes the link is recorded but not shown. The pointers are compared, not the
    // contents, so the label must keep the very same string object.
    label.addLinkWithTextCheckingResult(
        NSTextCheckingResult::phoneNumberCheckingResultWithRange(NSMakeRange(9, 1), "9"), nullptr);
    EXPECT_EQ(label.attributedText(), before);
    // The empty link counts too, although lookup never returns it: three links from the start and
    // the one just added.
    EXPECT_EQ(label.links().size(), 4u);
}

TEST_F(VZSDKAttributedLabelTest, SettingTextKeepsOnlyDetectedLinks) {
    VZSDKAttributedLabel label(CGRect::make(0, 0, 300, 40));
    label.setText("拨打13700005821或看http://vozo.example");
    label.addLinkToURL(*NSURL::URLWithString("http://added.test"), NSMakeRange(0, 2));
    EXPECT_EQ(label.links().size(), 1u);
    // A copy, because the label's own string is replaced by the calls below that set this text
    // again.
    const NSAttributedString text = *label.attributedText();

    label.setText(text);  // no detection: nothing is left
    EXPECT_TRUE(label.links().empty());

    // Detection takes effect when text is next set, so the same text goes in again. The links then
    // come in text order, the number before the address.
    label.setDataDetectorTypes(VZSDKDataDetectorTypePhoneNumber | VZSDKDataDetectorTypeLink);
    label.setText(text);
    ASSERT_EQ(label.links().size(), 2u);
    EXPECT_EQ(label.links()[0].phoneNumber, "13700005821");
    EXPECT_EQ(label.links()[1].URL->absoluteString(), "http://vozo.example");

    // Types of 0 keep the detector there was, though new text is not searched.
    label.setDataDetectorTypes(0);
    const std::string again = "再拨13912345678";
    // The range counts characters and not UTF-8 bytes: two Chinese characters and eleven digits
    // make 13. Asking directly still finds the number, while setting the same text below records
    // no link.
    EXPECT_EQ(label.detectedLinksInString(&again, NSMakeRange(0, 13)).size(), 1u);
    label.setText(again);
    EXPECT_TRUE(label.links().empty());
    // Only the kinds asked for are found.
    label.setDataDetectorTypes(VZSDKDataDetectorTypeLink);
    label.setText("再拨13912345678");
    EXPECT_TRUE(label.links().empty());
    // A null string gives no links, even with a range that is not empty.
    EXPECT_TRUE(label.detectedLinksInString(nullptr, NSMakeRange(0, 5)).empty());
}

// --- Taps

TEST_F(VZSDKAttributedLabelTest, TapsReachTheDelegateByKind) {
    auto label = addLabel(CGRect::make(10, 100, 355, 40));
    // Six words of two characters, each followed by a space except the last, so they start at 0,
    // 3, 6, 9, 12 and 15. Each word gets a link of its own kind below.
    label->setText("链接 电话 地址 日期 时区 其他");
    const NSDate day = NSDate::dateWithTimeIntervalSince1970(1714536000);
    label->addLinkToURL(*NSURL::URLWithString("http://vozo.example"), NSMakeRange(0, 2));
    label->addLinkToPhoneNumber("110", NSMakeRange(3, 2));
    label->addLinkToAddress({{NSTextCheckingCityKey, "北京市"}}, NSMakeRange(6, 2));
    label->addLinkToDate(day, NSMakeRange(9, 2));
    label->addLinkToDate(day, *NSTimeZone::timeZoneWithName("UTC"), 3600, NSMakeRange(12, 2));
    // Left with its default type, which the expected "result 1024" below confirms as the
    // regular-expression one. No specific delegate call fits it, so it goes straight to the
    // general one.
    NSTextCheckingResult other;  // a regular-expression match
    other.range = NSMakeRange(15, 2);
    label->addLinkWithTextCheckingResult(other);
    auto delegate = std::make_shared<VZSDKRecordingLabelDelegate>();
    label->setDelegate(delegate);
    TouchDriver touches(window_);
    // Finds the character and taps it in window coordinates, which is what the touch driver takes.
    // A failed ASSERT leaves only this lambda; the test itself goes on.
    const auto tapOn = [&](NSUInteger index) {
        const auto p = vzsdkPointOn(*label, index);
        ASSERT_TRUE(p);
        touches.tap(label->convertPointToView(*p, window_.get()));
    };

    for (NSUInteger index : {0, 3, 6, 9, 12, 15}) tapOn(index);
    // Declining the call with zone and duration makes the label offer the same link again as a
    // plain date, so the seventh line heard is "date 1714536000".
    delegate->takesLongDates = false;
    tapOn(12);  // the short form instead
    delegate->takesDates = false;
    delegate->takesURLs = false;
    tapOn(9);  // neither: the result itself
    // The URL call is declined as well, so this link arrives through the general call as "result
    // 32".
    tapOn(0);
    EXPECT_EQ(delegate->heard,
              (std::vector<std::string>{"url http://vozo.example", "phone 110", "address 北京市",
                                        "date 1714536000", "long date UTC 3600", "result 1024",
                                        "date 1714536000", "result 8", "result 32"}));

    // Off the links the label's tap never starts; without delegate nothing is heard.
    delegate->heard.clear();
    // Character 2 is the space between the first two words and belongs to no link.
    const auto gap = vzsdkPointOn(*label, 2);
    ASSERT_TRUE(gap);
    touches.tap(label->convertPointToView(*gap, window_.get()));
    label->setDelegate({});
    // This is the phone link that was heard earlier, so the silence now comes from the missing
    // delegate and not from the place tapped.
    tapOn(3);
    EXPECT_TRUE(delegate->heard.empty());
    // A point outside the label finds no link, even beside the first one.
    EXPECT_FALSE(label->linkAtPoint({-5, 10}));
    EXPECT_EQ(label->characterIndexAtPoint({354, 39}), int64_t(NSNotFound));  // past the text
}

// --- Layout

TEST_F(VZSDKAttributedLabelTest, VerticalAlignmentPlacesTheTextRectangle) {
    VZSDKAttributedLabel label(CGRect::make(0, 0, 200, 100));
    label.setFont(UIFont::systemFontOfSize(20));
    label.setText("一行");
    // The bounds start at y = 10 and not at 0, so a rectangle that forgot to add their origin
    // would fail.
    const CGRect bounds = CGRect::make(0, 10, 200, 100);
    // The line's height comes from the label's own framesetter and is narrowed to float before
    // rounding up, since the rectangles below are compared exactly.
    const double h = std::ceil(
        float(label.framesetter()
                  ->suggestFrameSizeWithConstraints(NSMakeRange(0, 2), nullptr, bounds.size)
                  .height));
    // Half the free height, rounded down. If the line were 24 points tall this would be floor(76 /
    // 2) = 38.
    const double half = std::floor((100 - h) / 2);
    struct Row {
        int32_t alignment;
        CGRect want;
    };
    // Alignment 0 starts half the free height down and reaches towards the bottom: with a 24-point
    // line, y = 48 and height 62. Alignment 1 leaves the bounds as they are, 2 moves them down by
    // the free height without shortening them, and the unlisted value 7 keeps the top but cuts the
    // height to the line's.
    for (const Row& row :
         {Row{0, CGRect::make(0, 10 + half, 200, h + half)}, Row{1, CGRect::make(0, 10, 200, 100)},
          Row{2, CGRect::make(0, 10 + 100 - h, 200, 100)}, Row{7, CGRect::make(0, 10, 200, h)}}) {
        SCOPED_TRACE(row.alignment);
        label.setVerticalAlignment(row.alignment);
        EXPECT_EQ(label.textRectForBounds(bounds, 1), row.want);
    }
    // Text as tall as the bounds is not moved.
    label.setVerticalAlignment(2);
    const CGRect tight = CGRect::make(0, 0, 200, h);
    EXPECT_EQ(label.textRectForBounds(tight, 0), tight);
}

TEST_F(VZSDKAttributedLabelTest, SizeThatFitsIsOnePointTallerThanTheLines) {
    VZSDKAttributedLabel label(CGRect::make(0, 0, 100, 40));
    label.setFont(UIFont::systemFontOfSize(20));
    label.setText("国国国国国国国国国国国国");  // 240 points on one line
    const auto setter = label.framesetter();
    // A range of length 0 stands for the whole string in Core Text, and 1e9 serves as no limit at
    // all.
    const CGSize one =
        setter->suggestFrameSizeWithConstraints(NSMakeRange(0, 0), nullptr, {1e9, 1e9});
    // A label of one line ignores the width of 100 it is offered and asks for the full width of
    // the line.
    EXPECT_EQ(label.sizeThatFits({100, 0}),
              (CGSize{std::ceil(one.width), std::ceil(float(one.height + 1))}));
    EXPECT_GE(one.width, 200);

    label.setNumberOfLines(2);  // the first two lines of five at width 50
    const CGSize two = label.sizeThatFits({50, 0});
    const CGSize all =
        setter->suggestFrameSizeWithConstraints(NSMakeRange(0, 0), nullptr, {50, 1e9});
    EXPECT_LE(two.width, 50);
    // Two 20-point lines need more than 40 points, and the limit of two must still leave the
    // result shorter than the whole text.
    EXPECT_GT(two.height, 2 * 20);
    EXPECT_LT(two.height, all.height);
    // Zero means no limit on lines, so the height is that of the whole text at this width, plus
    // the one point.
    label.setNumberOfLines(0);
    EXPECT_EQ(label.sizeThatFits({50, 0}).height, std::ceil(float(all.height + 1)));
}

// --- Drawing

// Where "…" is drawn on the line between top and bottom (points in the image): the
// centres of stretches at least 8 points wide whose ink lies in a band no taller than 4
// points (three dots), which no character of the test texts leaves.
std::vector<double> vzsdkEllipses(const UIImage& image, double left, double right, double top,
                                  double bottom) {
    std::vector<double> centres;
    // One pixel, in points, so that no column or row of the image is skipped.
    const double step = 1 / image.scale();
    double firstInk = -1, lastInk = -1;  // of the stretch of low columns so far
    // Ends the current stretch: records its centre if it is wide enough, then forgets it either
    // way. Low ink from 184 to 198, for example, gives 191.
    const auto close = [&] {
        if (firstInk >= 0 && lastInk - firstInk >= 8) centres.push_back((firstInk + lastInk) / 2);
        firstInk = lastInk = -1;
    };
    for (double x = left; x < right; x += step) {
        // The limits start the wrong way round, so a column without ink is recognised by its
        // bottom staying above its top.
        double inkTop = bottom, inkBottom = top;
        for (double y = top; y < bottom; y += step) {
            if (colorsNear(pixelAt(image, x, y), 0xFFFFFFFF, 90)) continue;
            inkTop = std::min(inkTop, y);
            inkBottom = std::max(inkBottom, y);
        }
        // A blank column does not end the stretch. The gaps between the three dots would otherwise
        // split them into pieces too narrow to count.
        if (inkBottom < inkTop) continue;  // a blank column
        // Ink taller than 4 points belongs to a character, which ends the stretch before it.
        if (inkBottom - inkTop > 4) {
            close();
            continue;
        }
        if (firstInk < 0) firstInk = x;
        lastInk = x;
    }
    // An ellipsis at the end of the line has no character after it to end its stretch.
    close();
    return centres;
}

TEST_F(VZSDKAttributedLabelTest, TruncationPutsTheEllipsisByMode) {
    struct Row {
        const char* name;
        NSLineBreakMode mode;
        int64_t lines;
        double from, to;  // where an ellipsis must be, in the label
    };
    // The label starts at x = 0, so image positions are label positions. With two lines, the head
    // mode expects its ellipsis in the same place as the tail mode.
    const Row rows[] = {
        {"head, one line", NSLineBreakMode::ByTruncatingHead, 1, 0, 22},
        {"middle, one line", NSLineBreakMode::ByTruncatingMiddle, 1, 70, 140},
        {"tail, one line", NSLineBreakMode::ByTruncatingTail, 1, 180, 210},
        {"head, two lines: at the end", NSLineBreakMode::ByTruncatingHead, 2, 180, 210},
    };
    const std::string text = "国国国国国国国国国国国国国国国国国国国国国国国国国国国国国国";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto label = addLabel(CGRect::make(0, 100, 210, 30 * double(row.lines)));
        label->setNumberOfLines(row.lines);
        label->setLineBreakMode(row.mode);
        label->setText(text);
        const auto image = window_->renderImage();
        // Only the last line is searched, 4 points in from its edges: y from 104 to 126 for one
        // line, and from 134 to 156 for two.
        const double top = 100 + 30 * double(row.lines - 1);
        const auto found = vzsdkEllipses(*image, 0, 210, top + 4, top + 26);
        EXPECT_TRUE(std::any_of(found.begin(), found.end(), [&](double x) {
            return x >= row.from && x <= row.to;
        })) << ::testing::PrintToString(found);
        EXPECT_EQ(found.size(), 1u);  // one "…", never a second one at the end
        // The next row draws its label in the same place, so this one has to go first.
        label->removeFromSuperview();
    }

    // A cut line ending in a newline drops it: "…" follows its last character at once.
    // In the middle mode the first paragraph fits whole, so the "…" also goes after it.
    for (const NSLineBreakMode mode :
         {NSLineBreakMode::ByTruncatingTail, NSLineBreakMode::ByTruncatingMiddle}) {
        auto label = addLabel(CGRect::make(0, 100, 210, 30));
        label->setLineBreakMode(mode);
        label->setText("国国国\n国国国");
        const auto found = vzsdkEllipses(*window_->renderImage(), 0, 210, 104, 126);
        ASSERT_EQ(found.size(), 1u);
        // Three characters of 20 points end at 60, and the middle of a 20-point ellipsis lies 10
        // further on, at 70.
        EXPECT_NEAR(found[0], 60 + 10, 6);
        label->removeFromSuperview();
    }
}

// The row with most pixels near colour between left and right, and that count.
std::pair<double, int> vzsdkLineRow(const UIImage& image, double left, double right, double top,
                                    double bottom, uint32_t colour) {
    // Finds a drawn line by its ink, since it fills more of one pixel row than letters do. The
    // count is in pixels, so callers divide it by the scale to get points.
    const double s = image.scale();
    // This comes back unchanged, as row -1 with a count of 0, when no pixel is near the colour.
    std::pair<double, int> best{-1, 0};
    for (double y = top; y < bottom; y += 1 / s) {
        int count = 0;
        for (double x = left; x < right; x += 1 / s)
            if (colorsNear(pixelAt(image, x, y), colour, 60)) ++count;
        // Only a larger count replaces the best row, so the topmost row of a thick line is the one
        // returned.
        if (count > best.second) best = {y, count};
    }
    return best;
}

TEST_F(VZSDKAttributedLabelTest, StrikeLineCrossesTheRunAndFollowsSuperscript) {
    // The height of the strike line for each superscript value, compared with one another after
    // the loop.
    std::map<int, double> rows;
    for (int superscript : {0, 1, -1}) {
        SCOPED_TRACE(superscript);
        // Centred in a tall label, so the text rectangle does not start at the top.
        auto label = addLabel(CGRect::make(20, 100, 300, 120));
        // The struck run is the only red in the window, so its pixels can be told from the plain
        // text. The end takes the attributes of the first character and so is neither red nor
        // struck.
        label->setText("plain ", [&](NSMutableAttributedString s) {
            s.appendAttributedString(NSAttributedString(
                "xxxxxxxx", {{kCTFontAttributeName, UIFont::systemFontOfSize(20)},
                             {kCTForegroundColorAttributeName, UIColor::redColor()->CGColor()},
                             {VZSDKStrikeOutAttribute, true},
                             {kCTSuperscriptAttributeName, superscript}}));
            s.appendAttributedString(NSAttributedString(" end", s.attributesAtIndex(0)));
            return s;
        });
        const auto image = window_->renderImage();
        const auto [y, count] = vzsdkLineRow(*image, 20, 320, 100, 220, 0xFFFF0000);
        // The box of all red ink, letters and line together. It starts null, so the first matching
        // pixel alone sets it.
        const CGRect red = [&] {
            CGRect box = CGRect::null();
            for (double py = 100; py < 220; py += 0.5)
                for (double px = 20; px < 320; px += 0.5)
                    if (colorsNear(pixelAt(*image, px, py), 0xFFFF0000, 60))
                        box = box.unionRect(CGRect::make(px, py, 0.5, 0.5));
            return box;
        }();
        // One unbroken red row as wide as the run.
        EXPECT_GE(count / image->scale(), red.width() - 2);
        // The row is compared with the other positions later, so each label has the same frame and
        // the same text.
        rows[superscript] = y;
        if (superscript == 0) {
            // Through the middle of the lowercase letters, not off the text.
            const CGRect xs = CGRect::make(red.minX(), 100, red.width(), 120);
            EXPECT_NEAR(y, (red.minY() + red.maxY()) / 2, 5) << xs.minY();
        }
        label->removeFromSuperview();
    }
    // y grows downwards in the image. With an ascender of 19 points the line would have to move
    // about 8.9 down for superscript and 4.8 up for subscript.
    const double ascent = UIFont::systemFontOfSize(20)->ascender();
    EXPECT_NEAR(rows[1] - rows[0], ascent * 0.47, 1.5);   // down for superscript
    EXPECT_NEAR(rows[0] - rows[-1], ascent * 0.25, 1.5);  // up for subscript
}

// The box of the pixels in rect (points) that match.
template <class Match>
CGRect vzsdkInkBox(const UIImage& image, const CGRect& rect, Match match) {
    // The box stays null when no pixel matches, which is how the highlighted label below is shown
    // to have no shadow.
    CGRect box = CGRect::null();
    for (double y = rect.minY(); y < rect.maxY(); y += 0.5)
        for (double x = rect.minX(); x < rect.maxX(); x += 0.5)
            if (match(pixelAt(image, x, y))) box = box.unionRect(CGRect::make(x, y, 0.5, 0.5));
    return box;
}

TEST_F(VZSDKAttributedLabelTest, ShadowFollowsTheOffsetAndSoftensWithTheRadius) {
    // The area reaches 20 points above and below the label, so ink that spills over its edges is
    // measured too.
    const CGRect area = CGRect::make(0, 80, 375, 100);
    // Red must lead the other two channels by more than 8, which lets in the pale edge of a blur
    // but neither white nor grey. A pixel of 255, 240, 240 counts; one of 255, 250, 250 does not.
    const auto reddish = [](uint32_t p) {
        const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        return r > 200 && r - g > 8 && r - b > 8;
    };
    const auto black = [](uint32_t p) { return colorsNear(p, 0xFF000000, 60); };
    auto label = addLabel(CGRect::make(20, 100, 300, 60));
    label->setShadowColor(UIColor::redColor());
    label->setShadowOffset({0, 6});
    label->setText("Shadow 影子");
    auto image = window_->renderImage();
    const CGRect text = vzsdkInkBox(*image, area, black);
    const CGRect sharp = vzsdkInkBox(*image, area, reddish);
    // A positive vertical offset moves the shadow down. With no blur its bottom edge lies 6 points
    // below the text's, and its left edge does not move.
    EXPECT_NEAR(sharp.maxY(), text.maxY() + 6, 1);
    EXPECT_NEAR(sharp.minX(), text.minX(), 1);

    label->setShadowRadius(6);
    // The label has to be drawn again with the new radius before the second picture is taken.
    label->setNeedsDisplay();
    settle();
    image = window_->renderImage();
    const CGRect soft = vzsdkInkBox(*image, area, reddish);
    // A blur spreads both ways, so the bottom edge moves out and the height grows by more than the
    // bottom edge alone must move.
    EXPECT_GT(soft.maxY(), sharp.maxY() + 2);
    EXPECT_GT(soft.height(), sharp.height() + 4);
    EXPECT_TRUE(vzsdkInkBox(*image, area, black) == text);  // the text itself stays sharp

    label->setHighlighted(true);  // no shadow while highlighted
    settle();
    EXPECT_TRUE(vzsdkInkBox(*window_->renderImage(), area, reddish).isNull());
}

TEST_F(VZSDKAttributedLabelTest, LinksStayAfterAShrinkingDraw) {
    auto label = addLabel(CGRect::make(0, 100, 150, 30));
    label->setAdjustsFontSizeToFitWidth(true);
    label->setMinimumScaleFactor(0.5);
    label->setDataDetectorTypes(VZSDKDataDetectorTypePhoneNumber);
    label->setText("请阅读用户协议，客服13700005821");
    // Added after the text, because setting text drops links added by hand. The detected number is
    // therefore first in the list and this one second.
    label->addLinkToURL(*NSURL::URLWithString("http://vozo.example/terms"), NSMakeRange(3, 4));
    ASSERT_EQ(label->links().size(), 2u);
    const auto before = label->attributedText();
    // The text has to be wider than the label's 150 points, or the draw would not shrink it and
    // the checks below would prove nothing.
    ASSERT_GT(label->sizeThatFits(CGSizeZero).width, 150);

    // Rendering the window draws the label, and that is when the text is shrunk.
    const auto image = window_->renderImage();
    ASSERT_EQ(label->links().size(), 2u);
    EXPECT_EQ(label->links()[0].resultType, NSTextCheckingTypePhoneNumber);
    EXPECT_EQ(label->links()[1].URL->absoluteString(), "http://vozo.example/terms");
    // The contents are compared here, not the pointers, so the label may hold a different string
    // object as long as it is equal.
    EXPECT_EQ(*label->attributedText(), *before);  // the fonts are back
    // The text was drawn smaller: lower than the 20-point font's.
    CGRect ink = CGRect::null();
    for (double y = 100; y < 130; y += 0.5)
        for (double x = 0; x < 150; x += 0.5)
            if (!colorsNear(pixelAt(*image, x, y), 0xFFFFFFFF, 90))
                ink = ink.unionRect(CGRect::make(x, y, 0.5, 0.5));
    // The minimum width shows that the text really was drawn; without any ink the height check
    // alone could pass.
    EXPECT_GT(ink.width(), 90);
    EXPECT_LT(ink.height(), 13);
    // And the link still answers a tap.
    EXPECT_TRUE(label->linkAtCharacterIndex(4));
}

// --- Picture

TEST_F(VZSDKAttributedLabelTest, PictureOfLinksTruncationAndStrike) {
    auto title = std::make_shared<UILabel>(CGRect::make(0, 20, 375, 44));
    title->setText("手机号登录");
    title->setTextAlignment(NSTextAlignment::Center);
    window_->addSubview(title);

    auto agreement = addLabel(CGRect::make(20, 100, 335, 50));
    agreement->setFont(UIFont::systemFontOfSize(14));
    agreement->setTextColor(UIColor::darkGrayColor());
    agreement->setNumberOfLines(0);
    agreement->setText(
        "登录即表示你同意《Vozo用户协议》和《隐私政策》，并授权应用读取你的公开信息。");
    // Both ranges take in the title brackets: characters 8 to 17 for the agreement and 19 to 24
    // for the policy, with the joining word at 18 left plain.
    agreement->addLinkToURL(*NSURL::URLWithString("http://vozo.example/terms"), NSMakeRange(8, 10));
    agreement->addLinkToURL(*NSURL::URLWithString("http://vozo.example/privacy"),
                            NSMakeRange(19, 6));

    auto middle = addLabel(CGRect::make(20, 170, 335, 30));
    middle->setFont(UIFont::systemFontOfSize(16));
    middle->setLineBreakMode(NSLineBreakMode::ByTruncatingMiddle);
    middle->setText(
        "晚风吹过山岗，林间的小路一直通向远方的湖边，湖边有一座木屋，屋里住着写书的人。");

    auto price = addLabel(CGRect::make(20, 220, 335, 30));
    price->setFont(UIFont::systemFontOfSize(16));
    price->setText("会员价 ", [](NSMutableAttributedString s) {
        // A copy of the first character's attributes, so the old price keeps the label's font and
        // differs only in colour and strike.
        TextAttributes struck = s.attributesAtIndex(0);
        struck.set(kCTForegroundColorAttributeName, UIColor::grayColor()->CGColor());
        struck.set(VZSDKStrikeOutAttribute, true);
        s.appendAttributedString(NSAttributedString("¥30.00", struck));
        // The new price goes back to the attributes of the first character, so the strike ends
        // with the old price.
        s.appendAttributedString(NSAttributedString(" ¥18.00", s.attributesAtIndex(0)));
        return s;
    });

    const auto image = window_->renderImage();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), (CGSize{375, 667}));
    EXPECT_EQ(image->scale(), 2);
    writePicture(*image, "vozo_attributed_label.png");

    // The links are blue and underlined: a blue row wider than any glyph stroke.
    const auto [y, count] = vzsdkLineRow(*image, 20, 355, 100, 150, 0xFF0000FF);
    // The image has two pixels to a point, so this asks for more than 40 points of blue in one
    // row.
    EXPECT_GT(count / 2, 40);
    // Character 9 is the first letter inside the agreement's bracket, well within the first link.
    const auto linkPoint = vzsdkPointOn(*agreement, 9);
    ASSERT_TRUE(linkPoint);
    EXPECT_TRUE(agreement->linkAtPoint(*linkPoint));
    bool blueInk = false;
    // The point found is at the edge of the character and may itself be blank, so the blue is
    // looked for in a 20-point square around it. The label's origin, 20 and 100, is added to reach
    // image positions.
    for (double x = 0; x < 20 && !blueInk; x += 0.5)
        for (double dy = -10; dy < 10 && !blueInk; dy += 0.5)
            blueInk =
                colorsNear(pixelAt(*image, 20 + linkPoint->x - 10 + x, 100 + linkPoint->y + dy),
                           0xFF0000FF, 40);
    EXPECT_TRUE(blueInk);
    // The struck price has its grey line.
    const auto [strikeY, strikeCount] = vzsdkLineRow(*image, 20, 355, 220, 250, 0xFF7F7F7F);
    // Halved for the same two pixels to a point: the grey row must be over 30 points long, and the
    // next check keeps it off the label's top edge at 220.
    EXPECT_GT(strikeCount / 2, 30);
    EXPECT_GT(strikeY, 225);
}

}  // namespace
