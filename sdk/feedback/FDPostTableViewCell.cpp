/*
 * Fills and lays out two kinds of feedback row from a message item. In both, configCell copies the
 * item's values into the subviews and asks for layout, and layoutSubviews then computes the frames
 * that depend on the cell's size or text. The rows share the helpers here that turn an item's
 * creation time into a relative text. Cells are reused, so configCell has to set or hide whatever
 * an earlier item may have left behind.
 */
#include "sdk/feedback/FDPostTableViewCell.h"

#include <cmath>

#include "platform/device/UIDevice.h"
#include "platform/foundation/BundleVersion.h"
#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSDateFormatter.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/NSTimeZone.h"
#include "platform/graphics/NSStringDrawing.h"
#include "platform/graphics/TextAttributes.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIScreen.h"
#include "sdk/feedback/FDFeedback.h"
#include "sdk/feedback/FDFeedbackItem.h"

namespace {

std::string cellText(const char* key) {
    return NSBundle::mainBundle()->localizedStringForKey(key, "", "FDFeedbackLocalizable");
}

bool cellSystemAtLeast8() {
    return BundleVersion::compareNumeric(UIDevice::currentDevice()->systemVersion(), "8.0") >= 0;
}

// The stored time is in milliseconds while NSDate takes seconds: 1500 becomes 1.5.
NSDate cellDateOf(const Value& item) {
    return NSDate::dateWithTimeIntervalSince1970(item[FDFeedbackItem::kCreatedAt].doubleValue() /
                                                 1000);
}

}  // namespace

// Works on elapsed time, cut down to whole units, not on calendar days: 3599 s is 59 minutes, and
// 90000 s is 25 hours, hence d = 1 and "Yesterday". A date in the future gives a negative s and so
// reads "Just now". From d = 3 on, the date itself is shown.
std::string FDHumanableInfoFromDate(const NSDate& date) {
    const double s = NSDate::date().timeIntervalSince1970 - date.timeIntervalSince1970;
    if (s < 60) return cellText("Just now");
    const double m = s / 60;
    // The translated text is itself the format string, so every translation must keep exactly one
    // %d; the same holds for the hours.
    if (m < 60) return NSString::format(cellText("%d minutes ago").c_str(), int(m));
    const double h = m / 60;
    if (h < 24) return NSString::format(cellText("%d hours ago").c_str(), int(h));
    const int d = int(h / 24);
    if (d == 1) return cellText("Yesterday");
    if (d == 2) return cellText("The day before yesterday");
    NSDateFormatter formatter("MM-dd");
    formatter.setTimeZone(NSTimeZone::defaultTimeZone());
    return formatter.stringFromDate(date);
}

FDPostTableViewCell::FDPostTableViewCell(std::string reuseIdentifier)
    : UITableViewCell(UITableViewCellStyleSubtitle, std::move(reuseIdentifier)) {
    setSelectionStyle(UITableViewCellSelectionStyleNone);

    playRecordButton_ = UIButton::buttonWithType(UIButtonTypeCustom);
    playRecordButton_->setFrame(CGRect{{10, 5}, {100, 30}});
    // The caps of 18 and 10 points keep the bubble's corners undistorted while the middle
    // stretches to the button's 100 x 30.
    if (auto bubble = UIImage::imageNamed("bubble_min.png"))
        playRecordButton_->setBackgroundImage(bubble->stretchableImageWithLeftCapWidth(18, 10),
                                              UIControlStateNormal);
    playRecordButton_->setImage(UIImage::imageNamed("fedo_fb_audio_play_default"),
                                UIControlStateNormal);
    // The left inset of 15 and the right one of 70 leave 100 - 15 - 70 = 15 points for the icon,
    // at the left end of the bubble.
    playRecordButton_->setImageEdgeInsets({0, 15, 0, 70});
    addSubview(playRecordButton_);

    durationLabel_ = std::make_shared<UILabel>(CGRect{{115, 5}, {30, 30}});
    durationLabel_->setFont(UIFont::systemFontOfSize(12));
    durationLabel_->setTextColor(UIColor::colorWithWhite(100 / 255.0, 1));
    addSubview(durationLabel_);

    lineView_ = std::make_shared<UIView>();
    lineView_->setBackgroundColor(UIColor::colorWithWhite(216 / 255.0, 1));
    lineView_->setAutoresizingMask(0x3F);  // every direction
    addSubview(lineView_);

    // Zero means no limit on lines; long messages need it, and so do the line breaks configCell
    // puts in for voice and picture rows.
    textLabel()->setNumberOfLines(0);
    textLabel()->setFont(UIFont::systemFontOfSize(14));
    textLabel()->setLineBreakMode(NSLineBreakMode::ByWordWrapping);
    detailTextLabel()->setFont(UIFont::systemFontOfSize(11));
    detailTextLabel()->setTextColor(UIColor::colorWithWhite(155 / 255.0, 1));

    iconImageView_ = std::make_shared<UIImageView>();
    addSubview(iconImageView_);
}

// Made at the first call, so merely asking for the button adds it to the cell. Code that only
// wants to know whether it exists must use hasThumbImageButton or the field.
const std::shared_ptr<UIButton>& FDPostTableViewCell::thumbImageButton() {
    if (!thumbImageButton_) {
        thumbImageButton_ = UIButton::buttonWithType(UIButtonTypeCustom);
        addSubview(thumbImageButton_);
    }
    return thumbImageButton_;
}

void FDPostTableViewCell::layoutSubviews() {
    UITableViewCell::layoutSubviews();
    const CGSize size = bounds().size;
    iconImageView_->setFrame(CGRect{{0, 0}, {3, size.height}});
    // One device pixel in points: 0.5 at scale 2, a third at scale 3. The lower bound of 1 keeps a
    // scale under 1 from causing a division by zero.
    const CGFloat line = 1.0 / std::max(1.0, std::floor(UIScreen::mainScreen()->scale()));
    lineView_->setFrame(CGRect{{0, size.height - line}, {size.width, line}});
}

void FDPostTableViewCell::setDuration(double seconds) {
    // The fraction is dropped, not rounded: 7.9 shows as 7".
    durationLabel_->setText(NSString::format("%ld\"", long(seconds)));
}

void FDPostTableViewCell::configCell(const Value& item) {
    // Hidden first, because a reused cell may still show the previous item's picture; only the
    // picture branch below brings it back. The field is tested directly so that text rows don't
    // create a button.
    if (thumbImageButton_) thumbImageButton_->setHidden(true);
    const bool own = FDFeedbackItem::isUserReply(item);
    iconImageView_->setBackgroundColor(
        own ? UIColor::colorWithWhite(219 / 255.0, 1)
            : UIColor::colorWithRed(15 / 255.0, 176 / 255.0, 170 / 255.0, 1));
    // Audio is tested before the picture, so an item with both is shown as a voice row.
    const bool voice = item.find(FDFeedbackItem::kAudio) != nullptr;
    playRecordButton_->setHidden(!voice);
    durationLabel_->setHidden(!voice);
    if (voice) {
        setDuration(item[FDFeedbackItem::kAudioLength].doubleValue());
        // Only line breaks go into the label, which also clears the previous row's text. Systems
        // before 8.0 get one break more, here and for pictures.
        textLabel()->setText(cellSystemAtLeast8() ? "\n" : "\n\n");
    } else if (const Value* picId = item.find(FDFeedbackItem::kPicId)) {
        // Without a thumbnail the button stays hidden, yet the row still gets its line breaks and
        // not the item's content.
        if (auto thumb = FDFeedback::sharedInstance()->thumbImageByID(picId->stringValue())) {
            // This accessor call creates the button if needed, which is what lets the next two
            // lines use the field.
            thumbImageButton()->setHidden(false);
            thumbImageButton_->setFrame(CGRect{{13, 5}, thumb->size()});
            thumbImageButton_->setImage(thumb, UIControlStateNormal);
        }
        textLabel()->setText(cellSystemAtLeast8() ? "\n\n" : "\n\n\n");
    } else {
        textLabel()->setText(item[FDFeedbackItem::kContent].stringValue());
    }
    const auto colour = item[FDFeedbackItem::kIsFailed].boolValue()
                            ? UIColor::colorWithRed(1, 0, 0, 1)
                            : UIColor::blackColor();
    textLabel()->setTextColor(colour);
    detailTextLabel()->setTextColor(colour);
    detailTextLabel()->setText(FDHumanableInfoFromDate(cellDateOf(item)));
    setNeedsLayout();
}

FDChatTableViewCell::FDChatTableViewCell(std::string reuseIdentifier)
    : UITableViewCell(UITableViewCellStyleDefault, std::move(reuseIdentifier)) {
    setSelectionStyle(UITableViewCellSelectionStyleNone);
    messageLabel_ = std::make_shared<UILabel>(
        CGRect{{0, 0}, {UIScreen::mainScreen()->bounds().size.width, 30}});
    messageLabel_->setBackgroundColor(UIColor::clearColor());
    messageLabel_->setFont(UIFont::systemFontOfSize(14));
    messageLabel_->setNumberOfLines(0);
    addSubview(messageLabel_);
    timestampLabel_ = std::make_shared<UILabel>(CGRect{{0, 0}, {30, 20}});
    timestampLabel_->setBackgroundColor(UIColor::clearColor());
    timestampLabel_->setFont(UIFont::systemFontOfSize(10));
    addSubview(timestampLabel_);
    // The background comes last because setMessageBackgroundView inserts it below messageLabel_,
    // which must already be a subview.
    auto background = std::make_shared<UIImageView>(messageLabel_->frame());
    if (auto bubble = UIImage::imageNamed("bubble_min.png"))
        background->setImage(bubble->stretchableImageWithLeftCapWidth(20, 20));
    setMessageBackgroundView(background);
}

// The old bubble leaves the cell before the new one goes in directly beneath the text, so bubbles
// don't pile up or cover the words.
void FDChatTableViewCell::setMessageBackgroundView(std::shared_ptr<UIImageView> view) {
    if (messageBackgroundView_) messageBackgroundView_->removeFromSuperview();
    messageBackgroundView_ = std::move(view);
    if (messageBackgroundView_)
        insertSubviewBelowSubview(messageBackgroundView_, messageLabel_.get());
}

void FDChatTableViewCell::configCell(const Value& item) {
    messageLabel_->setText(item[FDFeedbackItem::kContent].stringValue());
    // Only the side is remembered here; the frames also depend on the measured text, so
    // layoutSubviews works them out.
    isRightAlign_ = FDFeedbackItem::isUserReply(item);
    timestampLabel_->setText(FDHumanableInfoFromDate(cellDateOf(item)));
    setNeedsLayout();
}

void FDChatTableViewCell::layoutSubviews() {
    UITableViewCell::layoutSubviews();
    TextAttributes attributes;
    // The font and the width of 215 must match those of messageLabel_, or the measured line breaks
    // would differ from the drawn ones and the bubble would not fit.
    attributes.set(NSFontAttributeName, UIFont::systemFontOfSize(14));
    const CGSize text = boundingRectWithSize(messageLabel_->text(), {215, 0},
                                             NSStringDrawingUsesLineFragmentOrigin, attributes)
                            .size;
    const CGFloat w = text.width, h = text.height;
    CGFloat x;
    if (isRightAlign_) {
        // In a cell 320 wide, text of width 100 starts at x = 195. The bubble runs from 187 to 307
        // and the time from 115 to 185, just left of it.
        x = bounds().size.width - w - 25;
        messageBackgroundView_->setFrame(CGRect{{x - 8, 16}, {w + 20, h + 15}});
        timestampLabel_->setFrame(CGRect{{x - 80, 20}, {70, 20}});
    } else {
        // For the same text on the left, the bubble runs from 5 to 130 and the time begins at 130,
        // right beside it and near its lower edge.
        x = 20;
        messageBackgroundView_->setFrame(CGRect{{5, 16}, {w + 25, h + 15}});
        timestampLabel_->setFrame(CGRect{{w + 30, h + 8}, {70, 20}});
    }
    messageLabel_->setFrame(CGRect{{x, 20}, {215, h + 6}});
}
