#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/NSError.h"
#include "platform/foundation/Value.h"
#include "platform/uikit/NSIndexPath.h"
#include "platform/uikit/UIAlertView.h"
#include "platform/uikit/UIGestureRecognizer.h"
#include "platform/uikit/UIImagePickerController.h"
#include "platform/uikit/UINavigationBar.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UITableView.h"
#include "platform/uikit/UIViewController.h"
#include "platform/uikit/UIWebView.h"
#include "sdk/feedback/FDFeedback.h"
#include "sdk/feedback/FDRecorder.h"

class FDChatToolBar;
class FDFullScreenPhotoView;
class FDRadialView;
struct NSNotification;
class NSTimer;
class UIActivityIndicatorView;
class UIButton;
class UIColor;
class UIImageView;
class UILabel;
class UIView;

// The feedback screen: the thread of the user's messages and the developers' replies over
// the input tool bar, with a header row of the user's contact details ("Update info" edits
// them in the tool bar) and a question page in a web view behind a two-button switch whose
// header is 0 points high (the thread is what shows). Pushed on a navigation stack, or
// modal with a bar of its own and a close button. The thread, posting and the recorder are
// the facade's; the screen hands it what the user typed, picked or recorded. Once on screen
// it readies the photo picker's first screen (UIImagePickerController::
// prepareFirstScreenAhead()), for the tool bar's picture button.
// Texts are keys of "FDFeedbackLocalizable".
// Thread: main thread only.
class FDFeedbackViewController : public UIViewController,
                                 public UITableViewDataSource,
                                 public UITableViewDelegate,
                                 public FDFeedbackDataDelegate,
                                 public UINavigationBarDelegate,
                                 public UIAlertViewDelegate,
                                 public RecorderDelegate,
                                 public UIImagePickerControllerDelegate,
                                 public UIWebViewDelegate,
                                 public UIGestureRecognizerDelegate,
                                 public UINavigationControllerDelegate {
public:
    static constexpr double kMaxRecordSeconds = 60;
    static constexpr double kMinRecordSeconds = 1.0;

    FDFeedbackViewController();
    ~FDFeedbackViewController() override;

    const Value::Array& topicAndReplies() const;
    // The shared facade (of the device). Read each time rather than kept: the facade owns
    // its screens.
    static std::shared_ptr<FDFeedback> feedback() { return FDFeedback::sharedInstance(); }
    bool modalStyle() const { return modalStyle_; }
    void setModalStyle(bool modal) { modalStyle_ = modal; }
    void setTitleColor(std::shared_ptr<UIColor> color) { titleColor_ = std::move(color); }
    const std::shared_ptr<UIColor>& titleColor() const { return titleColor_; }
    // The button becomes the left bar button, popping the screen when tapped; nullptr
    // takes it away again, so the navigation bar shows its own back button.
    void setBackButton(const std::shared_ptr<UIButton>& button);
    void backToPrevious();
    void close();

    // Views (made with the screen's view).
    const std::shared_ptr<UIView>& feedbackView() const { return feedbackView_; }
    const std::shared_ptr<UIWebView>& faqView() const { return faqView_; }
    const std::shared_ptr<UIActivityIndicatorView>& faqViewIndicator() const {
        return faqViewIndicator_;
    }
    const std::shared_ptr<UIButton>& faqButton() const { return faqButton_; }
    const std::shared_ptr<UIButton>& feedbackButton() const { return feedbackButton_; }
    const std::shared_ptr<UIView>& lineView() const { return lineView_; }
    const std::shared_ptr<UINavigationBar>& navBar() const { return navBar_; }
    const std::shared_ptr<UITableView>& mTableView() const { return mTableView_; }
    const std::shared_ptr<FDChatToolBar>& inputToolBar() const { return inputToolBar_; }
    const std::shared_ptr<UIView>& infoView();
    const std::shared_ptr<UILabel>& infoLabel() {
        infoView();
        return infoLabel_;
    }
    const std::shared_ptr<UIButton>& infoButton() {
        infoView();
        return infoButton_;
    }
    const std::shared_ptr<FDRadialView>& radialView() const { return radialView_; }
    const std::shared_ptr<FDFullScreenPhotoView>& fullScreenView() const { return fullScreenView_; }
    const std::optional<NSIndexPath>& currentIndexPath() const { return currentIndexPath_; }
    const std::shared_ptr<NSTimer>& playRecordButtonAnimationTimer() const {
        return playRecordButtonAnimationTimer_;
    }
    const std::shared_ptr<FDRecorder>& recorder() const;

    int topOffset() const;
    double topViewOffset() const;
    int64_t currentOrientation() const { return currentOrientation_; }
    bool isObserving() const { return isObserving_; }
    bool isKeyboardShow() const { return isKeyboardShow_; }
    CGSize getViewSize(int64_t orientation) const;

    // Life cycle.
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void willAnimateRotationToInterfaceOrientation(int64_t orientation, double duration);

    // Layout.
    void loadViewFrame();
    void reloadViewFrame();
    void setModalStyle();
    void updateLayoutWithOrientation(int64_t orientation);
    void scrollToBottomAnimated(bool animated);
    void scrollComposerTextViewToBottomAnimated(bool animated);
    void adjustInputToolbarForComposerTextViewContentSizeChange(double dy);
    void adjustInputToolbarHeightByDelta(double dy);
    void keyboardWillShowAction(const NSNotification& notification);
    void keyboardWillHideAction(const NSNotification& notification);
    void keyboardDidShow(const NSNotification& notification);

    // Contact details and the page switch.
    void setIsEditMode(bool editing);
    void sectionTapped();
    void leftButtonPressed();
    void touchFaqView();
    void touchFeedbackView();
    void refreshData();
    // Calls updateData with true, which does nothing.
    void updateTextField() { updateData(true); }
    void updateData(bool /*update*/) {}
    void tapViewAction();
    void handleLongPress(CGPoint pointInTable, bool began);
    static Value mutableDeepCopy(const Value& dictionary);

    // Composing and sending.
    void sendButtonPressed();
    void sendData(const Value& payload);
    void presentPhotoLibrary();
    void recordButtonTouchDownAction(UIButton& button);
    void recordButtonTouchUpInside(UIButton& button);
    void recordButtonTouchUpOutside(UIButton& button);
    void recordButtonDragExitAction(UIButton& button);
    void recordButtonDragEnterAction(UIButton& button);
    void sendButtonLongPressed(bool began, bool ended);
    void startRecordWithSender(UIButton& button);
    void playRecordButtonPressed(UIButton& button);
    void startPlaybackWithSender(UIButton& button);
    void stopPlayback();
    void playRecordButtonAnimationAction(const std::shared_ptr<NSTimer>& timer);
    void thumbButtonPressed(UIButton& button);
    void showRecordView();
    void hideRecordView();
    void showCancelView();
    void showWarningView();
    void showCountInfo(long seconds);
    std::string audioPath() const;

    // FDFeedbackDataDelegate
    void getFinishedWithError(const std::optional<NSError>& error) override;
    void postFinishedWithError(const std::optional<NSError>& error) override;
    void stopRecordAndPlayback() override;
    // RecorderDelegate
    void updateDuration(double seconds) override;
    void audioPlayerDidFinishPlaying() override;
    // UITableViewDataSource / UITableViewDelegate
    NSInteger tableViewNumberOfRowsInSection(UITableView& tableView, NSInteger section) override;
    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(
        UITableView& tableView, const NSIndexPath& indexPath) override;
    CGFloat tableViewHeightForRowAtIndexPath(UITableView& tableView,
                                             const NSIndexPath& indexPath) override;
    CGFloat tableViewHeightForHeaderInSection(UITableView& tableView, NSInteger section) override;
    std::shared_ptr<UIView> tableViewViewForHeaderInSection(UITableView& tableView,
                                                            NSInteger section) override;
    void tableViewDidSelectRowAtIndexPath(UITableView& tableView,
                                          const NSIndexPath& indexPath) override;
    void scrollViewWillBeginDragging(UIScrollView& scrollView) override;
    // UIAlertViewDelegate
    void alertViewDidDismissWithButtonIndex(UIAlertView& alertView, NSInteger index) override;
    // UIImagePickerControllerDelegate
    void imagePickerControllerDidFinishPickingMediaWithInfo(
        UIImagePickerController& picker, const UIImagePickerMediaInfo& info) override;
    void imagePickerControllerDidCancel(UIImagePickerController& picker) override;
    // UIWebViewDelegate
    void webViewDidFinishLoad(UIWebView& webView) override;
    void webViewDidFailLoadWithError(UIWebView& webView, const NSError& error) override;
    // UINavigationBarDelegate
    UIBarPosition positionForBar(UIView& bar) override;
    // UINavigationControllerDelegate: the shown controller's back swipe is enabled again.
    // (The screen becomes the back swipe's delegate in viewDidAppear, with the default
    // answers: the navigation controller still keeps it from beginning at the root.)
    void navigationControllerDidShowViewController(UINavigationController& nav,
                                                   const std::shared_ptr<UIViewController>& shown,
                                                   bool animated) override;

    const std::shared_ptr<UIAlertView>& lastAlert() const { return alert_; }

private:
    int64_t fdInterfaceOrientation() const;
    bool systemAtLeast(const char* version) const;
    void fillInfoLabel();
    void showAlert(std::shared_ptr<UIAlertView> alert);
    void stopObservingComposer();
    void composerContentSizeChanged(CGSize oldSize, CGSize newSize);
    void setTableBottomInset(double bottom);

    bool modalStyle_ = false;
    bool needNavButton_ = false;
    std::shared_ptr<UIColor> titleColor_;
    std::shared_ptr<UIView> feedbackView_, lineView_, infoView_;
    std::shared_ptr<UIWebView> faqView_;
    std::shared_ptr<UIActivityIndicatorView> faqViewIndicator_;
    std::shared_ptr<UIButton> faqButton_, feedbackButton_, infoButton_;
    std::shared_ptr<UILabel> infoLabel_;
    std::shared_ptr<UINavigationBar> navBar_;
    std::shared_ptr<UITableView> mTableView_;
    std::shared_ptr<UIImageView> outgoingBubbleImageView_, incomingBubbleImageView_;
    std::shared_ptr<FDChatToolBar> inputToolBar_;
    std::optional<NSIndexPath> currentIndexPath_;
    int previousBarStyle_ = 0;
    bool isObserving_ = false;
    uint64_t observerToken_ = 0;
    bool isKeyboardShow_ = false;
    unsigned long playRecordButtonAnimationIndex_ = 0;
    std::shared_ptr<NSTimer> playRecordButtonAnimationTimer_;
    std::weak_ptr<UIButton> animatedButton_;
    std::shared_ptr<FDRadialView> radialView_;
    std::shared_ptr<FDFullScreenPhotoView> fullScreenView_;
    std::shared_ptr<UIAlertView> alert_;
    int64_t currentOrientation_ = 0;
};
