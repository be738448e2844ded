/*
 * Runs the feedback input bar as a small state machine over three flags: edit mode, voice input
 * and whether the text is valid. Typing reaches it through the text-change notification, which
 * re-checks the text and then picks the buttons to show; in edit mode the same notification writes
 * the text into contactInfo_. The left button and the segmented control are made when first asked
 * for, so code here goes through their accessors before using the members directly. Mode changes
 * only set flags, texts and visibility, and layoutSubviews places everything for the current mode.
 */
#include "sdk/feedback/FDChatToolBar.h"

#include "platform/device/UIDevice.h"
#include "platform/foundation/BundleVersion.h"
#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSCharacterSet.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/NSString.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UISegmentedControl.h"
#include "sdk/feedback/FDTextView.h"

namespace {

std::string barText(const char* key) {
    return NSBundle::mainBundle()->localizedStringForKey(key, "", "FDFeedbackLocalizable");
}

std::shared_ptr<UIColor> barBlue() { return UIColor::colorWithRed(0, 122 / 255.0, 1, 1); }

// The comparison is numeric because a plain string comparison would put "10.0" before "7.0".
bool systemBefore7() {
    return BundleVersion::compareNumeric(UIDevice::currentDevice()->systemVersion(), "7.0") < 0;
}

// The contact field each segment edits, its keyboard and its placeholder.
struct ContactField {
    // The name of the entry inside contactInfo_'s "contact" dictionary.
    const char* key;
    UIKeyboardType keyboard;
    const char* placeholder;
};
// The rows must stay in the order of the segments built in segmentedControl(): index 2 is "Email"
// there and "email" here. The index checks against 3 below depend on there being four rows.
constexpr ContactField kContactFields[] = {
    {"im", UIKeyboardTypeNumberPad, "for IM number"},
    {"phone", UIKeyboardTypeNumberPad, "for phone number"},
    {"email", UIKeyboardTypeEmailAddress, "for email address"},
    {"plain", UIKeyboardTypeDefault, "anything else?"},
};

}  // namespace

FDChatToolBar::FDChatToolBar(const CGRect& frame) : UIView(frame) {
    setBackgroundColor(UIColor::colorWithWhite(247 / 255.0, 1));
    if (systemBefore7()) setTintColor(UIColor::colorWithWhite(245 / 255.0, 1));

    recordButton_ = UIButton::buttonWithType(UIButtonTypeCustom);
    recordButton_->setFrame(CGRect{{45, 8}, {263, 28}});
    recordButton_->layer()->setBorderWidth(0.5);
    recordButton_->layer()->setBorderColor(UIColor::lightGrayColor()->CGColor());
    recordButton_->layer()->setCornerRadius(5);
    recordButton_->setTitle(barText("Hold to speak"), UIControlStateNormal);
    recordButton_->setTitleColor(UIColor::colorWithWhite(88 / 255.0, 1), UIControlStateNormal);
    recordButton_->setHidden(true);
    addSubview(recordButton_);

    rightButton_ =
        UIButton::buttonWithType(systemBefore7() ? UIButtonTypeCustom : UIButtonTypeSystem);
    rightButton_->setTitleColor(UIColor::colorWithWhite(180 / 255.0, 1), UIControlStateDisabled);
    rightButton_->setTitle(barText("Send"), UIControlStateNormal);
    rightButton_->setEnabled(false);
    addSubview(rightButton_);

    plusButton_ = UIButton::buttonWithType(UIButtonTypeCustom);
    if (auto path = NSBundle::mainBundle()->pathForResource("fedo_add_photo@2x", "png"))
        plusButton_->setImage(UIImage::imageWithContentsOfFile(*path), UIControlStateNormal);
    plusButton_->setHidden(true);
    addSubview(plusButton_);

    inputTextView_ = std::make_shared<FDTextView>();
    inputTextView_->setPlaceholder(barText("Feedback"));
    inputTextView_->layer()->setZPosition(500);
    addSubview(inputTextView_);

    // The handler captures this without owning it, so the destructor has to remove the observer.
    // The notification is asked for without naming a text view, which is why the handler checks
    // the sender itself.
    NSNotificationCenter::defaultCenter()->addObserver(
        this, [this](const NSNotification& n) { didChangeTextViewText(n); },
        UITextViewTextDidChangeNotification);
    // Sets the first state of the buttons: with an empty composer in chat mode the photo button
    // shows and Send is hidden. It needs the composer and both buttons, so it comes last.
    textDidUpdate(false);
}

FDChatToolBar::~FDChatToolBar() { NSNotificationCenter::defaultCenter()->removeObserver(this); }

// The hidden state is taken from the flags at the moment the button is made; from then on
// setIsAudioEnabled and setIsEditMode keep it up to date.
const std::shared_ptr<UIButton>& FDChatToolBar::leftButton() {
    if (!leftButton_) {
        leftButton_ = UIButton::buttonWithType(UIButtonTypeCustom);
        leftButton_->setTitleColor(barBlue(), UIControlStateNormal);
        leftButton_->setImage(UIImage::imageNamed("ToolViewInputVoice"), UIControlStateNormal);
        leftButton_->addTarget(this, &FDChatToolBar::toggleInputTypeButtonPressed,
                               UIControlEventTouchUpInside);
        leftButton_->setHidden(!isAudioEnabled_ && !isEditMode_);
        addSubview(leftButton_);
    }
    return leftButton_;
}

const std::shared_ptr<UISegmentedControl>& FDChatToolBar::segmentedControl() {
    if (!segmentedControl_) {
        segmentedControl_ = std::make_shared<UISegmentedControl>(std::vector<std::string>{
            barText("IM"), barText("Phone"), barText("Email"), barText("Other")});
        segmentedControl_->setTintColor(UIColor::grayColor());
        segmentedControl_->setSelectedSegmentIndex(0);
        segmentedControl_->addTarget(this, &FDChatToolBar::segmentedControlValueChangedAction,
                                     UIControlEventValueChanged);
        segmentedControl_->setHidden(!isEditMode_);
        addSubview(segmentedControl_);
    }
    return segmentedControl_;
}

void FDChatToolBar::setIsAudioEnabled(bool enabled) {
    isAudioEnabled_ = enabled;
    // In edit mode this button is "Cancel" and must stay visible, so the new setting is only
    // stored; leaving edit mode applies it.
    if (leftButton_ && !isEditMode_) leftButton_->setHidden(!enabled);
    setNeedsLayout();
}

void FDChatToolBar::segmentedControlValueChangedAction(UISegmentedControl& control) {
    updateInfoAtIndex(control.selectedSegmentIndex());
    inputTextView_->resignFirstResponder();  // and back, so that the keyboard changes
    inputTextView_->becomeFirstResponder();
}

void FDChatToolBar::updateInfoAtIndex(int64_t index) {
    if (index < 0 || index > 3) return;
    const ContactField& field = kContactFields[index];
    inputTextView_->setKeyboardType(field.keyboard);
    inputTextView_->setPlaceholder(barText(field.placeholder));
    // didChangeTextViewText stores each edit in contactInfo_, so going to another segment and back
    // finds what was typed.
    inputTextView_->setText(contactInfo_["contact"][field.key].stringValue());
}

// Line breaks stay, unlike in checkRightButton: a text of just "\n" is returned as it is here, but
// counts as empty there.
std::string FDChatToolBar::textContent() const {
    return NSString::stringByTrimmingCharactersInSet(inputTextView_->text(),
                                                     NSCharacterSet::whitespaceCharacterSet());
}

void FDChatToolBar::cleanInputText() { inputTextView_->setText(""); }

// Touches no view: the record button and the composer keep their visibility until another method
// changes it.
void FDChatToolBar::reset() {
    isShowingInfo_ = false;
    isAudioInput_ = false;
}

bool FDChatToolBar::checkRightButton() {
    const std::string trimmed = NSString::stringByTrimmingCharactersInSet(
        inputTextView_->text(), NSCharacterSet::whitespaceAndNewlineCharacterSet());
    const size_t length = NSString::length(trimmed);
    // The limits apply to the trimmed text: "  hi \n" counts as 2 and is valid, blanks alone count
    // as 0 and are not, and 2000 passes where 2001 fails.
    textValid_ = length >= 1 && length <= kMaxTextLength;
    return textValid_;
}

void FDChatToolBar::textDidUpdate(bool) {
    // Valid text comes before both modes: Send is shown and enabled and takes the place of the
    // photo button, which sits in the same corner.
    if (checkRightButton()) {
        rightButton_->setHidden(false);
        rightButton_->setEnabled(true);
        rightButton_->setTitle(barText("Send"), UIControlStateNormal);
        rightButton_->setTitleColor(barBlue(), UIControlStateNormal);
        plusButton_->setHidden(true);
    } else if (isAudioInput_) {
        rightButton_->setHidden(true);
        plusButton_->setHidden(true);
    } else {
        // Without valid text, edit mode keeps a disabled Send in view, while chat mode offers the
        // photo button instead.
        plusButton_->setHidden(isEditMode_);
        rightButton_->setHidden(!isEditMode_);
        rightButton_->setEnabled(false);
    }
}

void FDChatToolBar::didChangeTextViewText(const NSNotification& notification) {
    // Changes in other text views arrive here too. The cast to UITextView comes before the one to
    // void because a base's address can differ from that of the whole object, and identities are
    // compared as bare addresses.
    if (notification.object.identity() !=
        static_cast<const void*>(static_cast<const UITextView*>(inputTextView_.get())))
        return;
    textDidUpdate(true);
    if (isEditMode_ && segmentedControl_) {
        const int64_t index = segmentedControl_->selectedSegmentIndex();
        if (index < 0 || index > 3) return;
        // The inner dictionary is copied, changed and set back as a whole; a "contact" that is
        // missing or of another kind starts as an empty dictionary.
        Value contact = contactInfo_["contact"].isDictionary() ? contactInfo_["contact"]
                                                               : Value::emptyDictionary();
        contact.set(kContactFields[index].key, inputTextView_->text());
        contactInfo_.set("contact", contact);
    }
}

void FDChatToolBar::toggleInputTypeButtonPressed() {
    // In edit mode the same button serves as "Cancel", and its tap still arrives at this target,
    // so it must not switch the input.
    if (isEditMode_) return;
    isAudioInput_ = !isAudioInput_;
    if (isAudioInput_) {
        inputTextView_->setText("");
        leftButton()->setImage(UIImage::imageNamed("ToolViewInputText"), UIControlStateNormal);
        recordButton_->setHidden(false);
        inputTextView_->setHidden(true);
        inputTextView_->resignFirstResponder();
        rightButton_->setHidden(true);
        plusButton_->setHidden(true);
    } else {
        leftButton()->setImage(UIImage::imageNamed("ToolViewInputVoice"), UIControlStateNormal);
        recordButton_->setHidden(true);
        inputTextView_->setHidden(false);
        inputTextView_->becomeFirstResponder();
        rightButton_->setHidden(!textValid_);
        plusButton_->setHidden(textValid_);
    }
}

void FDChatToolBar::setIsEditMode(bool editing) {
    if (!editing) {
        isEditMode_ = false;
        isAudioInput_ = false;
        segmentedControl()->setHidden(true);
        // The accessor makes the button if it is missing, which lets the next lines use the member
        // directly.
        leftButton()->setHidden(!isAudioEnabled_);
        leftButton_->setTitle("", UIControlStateNormal);
        leftButton_->setImage(UIImage::imageNamed("ToolViewInputVoice"), UIControlStateNormal);
        recordButton_->setHidden(true);
        inputTextView_->setHidden(false);
        inputTextView_->setKeyboardType(UIKeyboardTypeDefault);
        inputTextView_->setPlaceholder(barText("Feedback"));
        rightButton_->setTitle(barText("Send"), UIControlStateNormal);
        // Only the return to the chat height of 44 happens here; the greater height for editing is
        // up to the screen.
        CGRect f = frame();
        f.size.height = 44;
        setFrame(f);
        // Has to follow the clearing of both flags, as it chooses the buttons by them.
        textDidUpdate(false);
    } else {
        isEditMode_ = true;
        // Contact fields are typed, so voice input is left first; otherwise the composer would
        // stay hidden behind the record button.
        if (isAudioInput_) {
            isAudioInput_ = false;
            recordButton_->setHidden(true);
            inputTextView_->setHidden(false);
            inputTextView_->becomeFirstResponder();
            rightButton_->setHidden(false);
        }
        if (!textValid_) plusButton_->setHidden(true);
        leftButton()->setHidden(false);
        leftButton_->setTitle(barText("Cancel"), UIControlStateNormal);
        leftButton_->setImage(nullptr, UIControlStateNormal);
        segmentedControl()->setHidden(false);
        rightButton_->setTitle(barText("Send"), UIControlStateNormal);
        // Replaces what the composer held with the stored value of the selected field, and sets
        // that field's keyboard and placeholder.
        updateInfoAtIndex(segmentedControl_->selectedSegmentIndex());
    }
    setNeedsLayout();
}

// Return closes the keyboard in edit mode and adds no line. Only a change that is exactly "\n" is
// caught, so pasted text with a line break inside goes through.
bool FDChatToolBar::textViewShouldChangeTextInRange(UITextView&, NSRange, const std::string& text) {
    if (isEditMode_ && text == "\n") {
        inputTextView_->resignFirstResponder();
        return false;
    }
    return true;
}

void FDChatToolBar::layoutSubviews() {
    UIView::layoutSubviews();
    // Set at layout and only when there is none, so a delegate the screen has set earlier is kept.
    if (!inputTextView_->delegate()) inputTextView_->setDelegate(this);
    const CGFloat W = bounds().size.width, H = bounds().size.height;
    auto& left = leftButton();
    if (isEditMode_) {
        // At 320 by 82 the composer spans x 73 to 257 and y 10 to 38, Send starts at 257, and the
        // segments lie below from y 46 to 74.
        left->setFrame(CGRect{{5, 4}, {60, 40}});
        rightButton_->setFrame(CGRect{{W - 63, 4}, {60, 40}});
        inputTextView_->setFrame(CGRect{{73, 10}, {W - 136, H - 54}});
        segmentedControl()->setFrame(CGRect{{5, H - 36}, {W - 10, 28}});
        const CGFloat centreY =
            inputTextView_->frame().origin.y + inputTextView_->frame().size.height / 2;
        plusButton_->setFrame(CGRect{{W - 55, centreY - 12.5}, {25, 25}});
    } else {
        // The buttons hang from the bottom edge, so a bar that grows with its text stretches the
        // composer alone. At 320 by 44 the composer ends at x 251 with or without voice: 43 + 208
        // or 5 + 246.
        left->setFrame(CGRect{{5, H - 35}, {30, 30}});
        rightButton_->setFrame(CGRect{{W - 71, H - 42}, {60, 40}});
        inputTextView_->setFrame(isAudioEnabled_ ? CGRect{{43, 8}, {W - 112, H - 16}}
                                                 : CGRect{{5, 8}, {W - 74, H - 16}});
        // Send and the photo button are hidden during voice input, so the record button may reach
        // 50 points into their place, to x 301 in a 320-point bar.
        CGRect record = inputTextView_->frame();
        record.size.width += 50;
        recordButton_->setFrame(record);
        plusButton_->setFrame(CGRect{{W - 55, H - 35}, {25, 25}});
    }
}
