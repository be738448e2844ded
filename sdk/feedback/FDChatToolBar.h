#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/uikit/UITextView.h"
#include "platform/uikit/UIView.h"
#include "sdk/feedback/FDRecorder.h"

class FDTextView;
struct NSNotification;
class UIButton;
class UISegmentedControl;

// The input bar at the bottom of the feedback screen. In chat mode: the composer, Send,
// the photo button and, while voice is available, the voice/text switch with its
// hold-to-speak button. In contact-editing mode (82 points high, set by the screen): a
// segmented control of the four contact fields above the composer, which then edits the
// selected field of contactInfo, and "Cancel" on the left. The screen wires the buttons
// and sets the frame; texts are keys of "FDFeedbackLocalizable".
//
// Voice input is offered only while isAudioEnabled is on: without it the switch is not
// shown in chat mode.
// Thread: main thread only.
class FDChatToolBar : public UIView, public UITextViewDelegate, public RecorderDelegate {
public:
    static constexpr size_t kMaxTextLength = 2000;

    explicit FDChatToolBar(const CGRect& frame = CGRectZero);
    ~FDChatToolBar() override;

    const std::shared_ptr<FDTextView>& inputTextView() const { return inputTextView_; }
    const std::shared_ptr<UIButton>& rightButton() const { return rightButton_; }
    const std::shared_ptr<UIButton>& leftButton();
    const std::shared_ptr<UIButton>& recordButton() const { return recordButton_; }
    const std::shared_ptr<UIButton>& plusButton() const { return plusButton_; }
    const std::shared_ptr<UISegmentedControl>& segmentedControl();

    bool textValid() const { return textValid_; }
    bool isAudioEnabled() const { return isAudioEnabled_; }
    void setIsAudioEnabled(bool enabled);
    bool isAudioInput() const { return isAudioInput_; }
    bool isEditMode() const { return isEditMode_; }
    void setIsEditMode(bool editing);
    Value& contactInfo() { return contactInfo_; }
    void setContactInfo(Value info) { contactInfo_ = std::move(info); }

    void updateInfoAtIndex(int64_t index);
    void segmentedControlValueChangedAction(UISegmentedControl& control);
    // The composer's text without spaces and tabs at its ends.
    std::string textContent() const;
    void cleanInputText();
    void reset();
    bool checkRightButton();
    void textDidUpdate(bool animated);
    void didChangeTextViewText(const NSNotification& notification);
    void toggleInputTypeButtonPressed();

    bool textViewShouldChangeTextInRange(UITextView& textView, NSRange range,
                                         const std::string& text) override;
    void layoutSubviews() override;

private:
    std::shared_ptr<FDTextView> inputTextView_;
    std::shared_ptr<UIButton> rightButton_, leftButton_, recordButton_, plusButton_;
    std::shared_ptr<UISegmentedControl> segmentedControl_;
    bool textValid_ = false;
    bool isAudioEnabled_ = false;
    bool isAudioInput_ = false;
    bool isEditMode_ = false;
    bool isShowingInfo_ = false;
    Value contactInfo_ = Value::emptyDictionary();
};
