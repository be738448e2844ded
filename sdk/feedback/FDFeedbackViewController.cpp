/*
 * Runs the feedback screen: a message thread above a tool bar for text, voice and photos, and a
 * web page of questions that shares its place. loadView() builds the views, and
 * updateLayoutWithOrientation() places them again at each rotation or change of edit mode.
 * Messages go to the facade, whose thread, read through topicAndReplies(), is the only source of
 * the table's rows; its call-backs reload the table. Voice messages pass through the facade's
 * recorder, with one timer animating the play button. Blocks that may run later hold the screen
 * through a ResponderRef and test it first.
 */
#include "sdk/feedback/FDFeedbackViewController.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/device/AVAudioSession.h"
#include "platform/device/UIDevice.h"
#include "platform/foundation/BundleVersion.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/NSTimer.h"
#include "platform/foundation/NSURL.h"
#include "platform/graphics/NSAttributedString.h"
#include "platform/graphics/NSStringDrawing.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/NSValue.h"
#include "platform/uikit/UIActivityIndicatorView.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UIKeyboard.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UINavigationItem.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIScreenEdgePanGestureRecognizer.h"
#include "platform/uikit/UITapGestureRecognizer.h"
#include "platform/uikit/UIWindow.h"
#include "sdk/feedback/FDChatToolBar.h"
#include "sdk/feedback/FDFeedbackItem.h"
#include "sdk/feedback/FDFeedbackLog.h"
#include "sdk/feedback/FDFullScreenPhotoView.h"
#include "sdk/feedback/FDPostTableViewCell.h"
#include "sdk/feedback/FDRadialView.h"
#include "sdk/feedback/FDTextView.h"

namespace {

// The English text is itself the key, so rewording one here also needs a matching entry in the
// FDFeedbackLocalizable table.
std::string fdScreenText(const char* key) {
    return NSBundle::mainBundle()->localizedStringForKey(key, "", "FDFeedbackLocalizable");
}

std::shared_ptr<UIColor> fdTealSelection() {
    return UIColor::colorWithRed(36 / 255.0, 184 / 255.0, 187 / 255.0, 1);
}

// "IM: %@ Phone: %@ \nEmail: %@ Other: %@" filled with the contact fields in order.
std::string fdContactLine(const Value& info) {
    std::string format = fdScreenText("IM: %@ Phone: %@ \nEmail: %@ Other: %@");
    const Value& contact = info[FDFeedbackItem::kContact];
    // The fields are filled in by position, not by name, so a translated format has to keep the
    // order IM, phone, email, other.
    const char* keys[] = {"im", "phone", "email", "plain"};
    std::string out;
    size_t k = 0, pos = 0;
    while (true) {
        const size_t at = format.find("%@", pos);
        if (at == std::string::npos) break;
        out += format.substr(pos, at - pos);
        // Placeholders after the fourth are dropped from the text. A field that is missing or null
        // reads "(null)", while an empty string leaves its place blank.
        if (k < 4) {
            const Value* v = contact.isDictionary() ? contact.find(keys[k]) : nullptr;
            out += v && !v->isNull() ? v->stringValue() : "(null)";
        }
        ++k;
        pos = at + 2;
    }
    return out + format.substr(pos);
}

// Looks at the flag alone, unlike FDFeedbackItem::isFailed(), because it also serves the user
// information dictionary, which need not carry an item type.
bool fdIsFailed(const Value& info) {
    const Value* failed = info.isDictionary() ? info.find(FDFeedbackItem::kIsFailed) : nullptr;
    return failed && failed->boolValue();
}

}  // namespace

FDFeedbackViewController::FDFeedbackViewController() { setTitle(fdScreenText("Feedback")); }

FDFeedbackViewController::~FDFeedbackViewController() {
    if (playRecordButtonAnimationTimer_) playRecordButtonAnimationTimer_->invalidate();
    // Drops the three keyboard observers that viewDidLoad() registered under this object.
    NSNotificationCenter::defaultCenter()->removeObserver(this);
    if (inputToolBar_ && observerToken_)
        inputToolBar_->inputTextView()->removeContentSizeObserver(observerToken_);
    // The facade reports to nobody once its screen has gone (a weak reference reads empty).
}

const Value::Array& FDFeedbackViewController::topicAndReplies() const {
    return feedback()->topicAndReplies();
}

const std::shared_ptr<FDRecorder>& FDFeedbackViewController::recorder() const {
    return feedback()->getRecorder();
}

bool FDFeedbackViewController::systemAtLeast(const char* version) const {
    return BundleVersion::compareNumeric(UIDevice::currentDevice()->systemVersion(), version) >= 0;
}

int64_t FDFeedbackViewController::fdInterfaceOrientation() const {
    return int64_t(UIApplication::sharedApplication()->statusBarOrientation());
}

int FDFeedbackViewController::topOffset() const { return systemAtLeast("7.0") ? 20 : 0; }

// The height that bars cover above the content. From 7.0 on the view reaches under them: 64 in
// portrait (orientations 1 and 2), 32 in landscape (3 and 4), and 0 for other values such as the 0
// that loadView() starts with. Before 7.0 only the modal screen's own 44-point bar counts.
double FDFeedbackViewController::topViewOffset() const {
    if (systemAtLeast("7.0")) {
        if (currentOrientation_ == 1 || currentOrientation_ == 2) return 64;
        if (currentOrientation_ == 3 || currentOrientation_ == 4) return 32;
        return 0;
    }
    return modalStyle_ ? 44 : 0;
}

// The area available to the view. Before 8.0 the screen's bounds stay in portrait, so landscape
// swaps them; from 8.0 on they turn with the interface. Example for a pushed screen before 7.0 on
// a 320 by 480 display in orientation 3: swapped to 480 by 320, less 20 and less 32, which leaves
// 480 by 268.
CGSize FDFeedbackViewController::getViewSize(int64_t orientation) const {
    CGSize size = UIScreen::mainScreen()->bounds().size;
    const bool landscape = orientation == 3 || orientation == 4;
    if (landscape && !systemAtLeast("8.0")) std::swap(size.width, size.height);
    if (!systemAtLeast("7.0")) {
        size.height -= 20;
        // A modal screen keeps this height, since its own bar lies inside the view and is counted
        // by topViewOffset() instead.
        if (!modalStyle_) {
            if (orientation == 1 || orientation == 2) size.height -= 44;
            if (landscape) size.height -= 32;
        }
    }
    return size;
}

// --- Building the view

void FDFeedbackViewController::loadView() {
    UIViewController::loadView();
    view()->setBackgroundColor(UIColor::whiteColor());
    // The value 0 is no orientation, so the frames made by loadViewFrame() are provisional until
    // updateLayoutWithOrientation() runs further down.
    currentOrientation_ = 0;
    loadViewFrame();

    // The table and the tool bar are children of feedbackView_ and use its coordinates, so
    // loadViewFrame() has to come first. The bar gets the lowest 44 points and the table ends
    // above it.
    const CGRect area = feedbackView_->bounds();
    const CGRect tableFrame =
        modalStyle_ ? CGRect{{0, topViewOffset()},
                             {area.size.width, area.size.height - 44 - topViewOffset()}}
                    : CGRect{{0, 0}, {area.size.width, area.size.height - 44}};
    mTableView_ = std::make_shared<UITableView>(tableFrame, UITableViewStylePlain);
    mTableView_->registerClass<FDPostTableViewCell>(FDPostTableViewCell::kReuseIdentifier);
    mTableView_->registerClass<FDChatTableViewCell>(FDChatTableViewCell::kReuseIdentifier);
    mTableView_->setDataSource(this);
    mTableView_->setDelegate(this);
    mTableView_->setAllowsSelection(true);
    mTableView_->setSeparatorStyle(UITableViewCellSeparatorStyleNone);
    mTableView_->setSeparatorColor(UIColor::redColor());
    feedbackView_->addSubview(mTableView_);

    inputToolBar_ =
        std::make_shared<FDChatToolBar>(CGRect{{0, area.size.height - 44}, {area.size.width, 44}});
    inputToolBar_->setIsAudioEnabled(feedback()->audioEnabled());
    feedbackView_->addSubview(inputToolBar_);
    inputToolBar_->rightButton()->addTarget(this, &FDFeedbackViewController::sendButtonPressed,
                                            UIControlEventTouchUpInside);
    inputToolBar_->plusButton()->addTarget(this, &FDFeedbackViewController::presentPhotoLibrary,
                                           UIControlEventTouchUpInside);
    inputToolBar_->leftButton()->addTarget(this, &FDFeedbackViewController::leftButtonPressed,
                                           UIControlEventTouchUpInside);
    // The touch events together make up one recording: down starts it, up inside ends and sends
    // it, up outside throws it away. The two drag events change only what the user sees while
    // recording goes on.
    auto& record = inputToolBar_->recordButton();
    record->addTarget(this, &FDFeedbackViewController::recordButtonTouchDownAction,
                      UIControlEventTouchDown);
    record->addTarget(this, &FDFeedbackViewController::recordButtonTouchUpInside,
                      UIControlEventTouchUpInside);
    record->addTarget(this, &FDFeedbackViewController::recordButtonTouchUpOutside,
                      UIControlEventTouchUpOutside);
    record->addTarget(this, &FDFeedbackViewController::recordButtonDragExitAction,
                      UIControlEventTouchDragExit);
    record->addTarget(this, &FDFeedbackViewController::recordButtonDragEnterAction,
                      UIControlEventTouchDragEnter);

    if (!modalStyle_) {
        if (titleColor_) {
            if (auto nav = navigationController())
                nav->navigationBar()->setTitleTextAttributes(
                    {{NSForegroundColorAttributeName, titleColor_}});
        }
    } else {
        // This creates navBar_, so the title colour can be set only after it.
        setModalStyle();
        if (titleColor_)
            navBar_->setTitleTextAttributes({{NSForegroundColorAttributeName, titleColor_}});
    }

    setHidesBottomBarWhenPushed(true);
    // Needs the tool bar, the table and, on a modal screen, navBar_; called before the tool bar
    // exists it would stop after placing the two pages.
    updateLayoutWithOrientation(fdInterfaceOrientation());
    radialView_ = std::make_shared<FDRadialView>(CGRect{{0, 0}, {150, 150}});
    radialView_->setCenter(
        CGPoint{view()->bounds().size.width / 2, view()->bounds().size.height / 2});
    radialView_->setHidden(true);
    // Added last so that it lies above both pages. It stays hidden until showRecordView().
    view()->addSubview(radialView_);
}

void FDFeedbackViewController::loadViewFrame() {
    auto makeSwitch = [this](const char* title, void (FDFeedbackViewController::*action)()) {
        auto button = UIButton::buttonWithType(UIButtonTypeCustom);
        button->setTitle(title, UIControlStateNormal);
        button->setTitleColor(UIColor::blackColor(), UIControlStateNormal);
        button->setTitleColor(fdTealSelection(), UIControlStateSelected);
        button->addTarget(this, action, UIControlEventTouchUpInside);
        return button;
    };
    faqButton_ = makeSwitch("常见问题", &FDFeedbackViewController::touchFaqView);
    feedbackButton_ = makeSwitch("意见反馈", &FDFeedbackViewController::touchFeedbackView);
    lineView_ = std::make_shared<UIView>();
    lineView_->setBackgroundColor(fdTealSelection());
    faqView_ = std::make_shared<UIWebView>();
    faqView_->setBackgroundColor(UIColor::whiteColor());
    faqView_->setDelegate(this);
    feedbackView_ = std::make_shared<UIView>();
    feedbackView_->setBackgroundColor(UIColor::whiteColor());
    for (const std::shared_ptr<UIView>& v : std::initializer_list<std::shared_ptr<UIView>>{
             faqButton_, feedbackButton_, lineView_, faqView_, feedbackView_})
        view()->addSubview(v);
    // Places every view made above, so all of them must exist by now. touchFeedbackView() follows
    // because it moves the line within the frame set here.
    reloadViewFrame();
    touchFeedbackView();
}

void FDFeedbackViewController::setModalStyle() {
    navBar_ = std::make_shared<UINavigationBar>(
        CGRect{{0, double(topOffset())}, {view()->bounds().size.width, 44}});
    auto item = std::make_shared<UINavigationItem>(fdScreenText("Feedback"));
    auto closeItem =
        std::make_shared<UIBarButtonItem>(fdScreenText("Close"), UIBarButtonItemStyleDone);
    closeItem->setTarget(this, &FDFeedbackViewController::close);
    if (titleColor_) closeItem->setTintColor(titleColor_);
    item->setRightBarButtonItem(closeItem);
    navBar_->pushNavigationItem(item);
    navBar_->setDelegate(sharedFromThis<FDFeedbackViewController>());
    view()->addSubview(navBar_);
}

// Lays the header of two half-width buttons under the bars and gives both pages the same frame
// below it, as only one of them shows at a time. Example for 7.0 or later, portrait, 320 by 480,
// with needNavButton_ on: y is 64, the line lies at 64 + 44 - 2 = 106, and the pages start at 108
// and are 372 high.
void FDFeedbackViewController::reloadViewFrame() {
    const bool seven = systemAtLeast("7.0") && !systemAtLeast("8.0");
    // In landscape on 7.x the status bar's 20 points are added to the 32 of the navigation bar.
    // The sum of 52 is where updateLayoutWithOrientation() lets the modal bar end.
    const double s = seven && (currentOrientation_ == 3 || currentOrientation_ == 4) ? 20 : 0;
    const CGSize size = getViewSize(currentOrientation_);
    const double W = size.width, H = size.height;
    const double y = s + topViewOffset();
    const double h = needNavButton_ ? 44 : 0;
    feedbackButton_->setFrame(CGRect{{0, y}, {W / 2, h}});
    faqButton_->setFrame(CGRect{{W / 2, y}, {W / 2, h}});
    // The 2-point line lies along the bottom of the header's buttons; a header 0 high has
    // no line (2 points above it would show under the bar over the content).
    const double line = std::min(2.0, h);
    // The line's place follows the selected button, so turning the device on the questions page
    // keeps it under the right half.
    lineView_->setFrame(
        CGRect{{faqButton_->isSelected() ? W / 2 : 0, y + h - line}, {W / 2, line}});
    const CGRect content{{0, y + h}, {W, H - y - h}};
    feedbackView_->setFrame(content);
    faqView_->setFrame(content);
    if (faqViewIndicator_)
        faqViewIndicator_->setCenter(CGPoint{content.size.width / 2, content.size.height / 2});
}

void FDFeedbackViewController::updateLayoutWithOrientation(int64_t orientation) {
    // Stored before anything is placed, because topViewOffset() and reloadViewFrame() read the
    // orientation from this field.
    currentOrientation_ = orientation;
    if (fullScreenView_) {
        fullScreenView_->setOrientation(orientation);
        fullScreenView_->resetViewFrame();
    }
    reloadViewFrame();
    if (!inputToolBar_) return;
    // The bar's height is set afresh and not carried over: 82 while the contact details are
    // edited, else 44, even if a long text had made the bar taller.
    const double t = inputToolBar_->isEditMode() ? 82 : 44;
    const double W = getViewSize(orientation).width;
    if (orientation == 1 || orientation == 2) {
        if (navBar_) navBar_->setFrame(CGRect{{0, double(topOffset())}, {W, 44}});
    } else if (orientation == 3 || orientation == 4) {
        double b = 0;
        if (systemAtLeast("8.0"))
            b = UIDevice::currentDevice()->userInterfaceIdiom() == UIDevice::UIUserInterfaceIdiomPad
                    ? 20
                    : 0;
        else if (systemAtLeast("7.0"))
            b = 20;
        if (navBar_) navBar_->setFrame(CGRect{{0, b}, {W, 32}});
    } else {
        return;
    }
    // Read after reloadViewFrame(), which has already taken the bars and the header off this
    // height. With 372 points and a bar of 44, the bar starts at 328 and the table is 328 high.
    const double H = feedbackView_->frame().size.height;
    inputToolBar_->setFrame(CGRect{{inputToolBar_->frame().origin.x, H - t}, {W, t}});
    mTableView_->setFrame(CGRect{{0, 0}, {W, H - t}});
    if (infoButton_) infoButton_->setFrame(CGRect{{W - 100, 0}, {100, 40}});
}

void FDFeedbackViewController::willAnimateRotationToInterfaceOrientation(int64_t orientation,
                                                                         double) {
    updateLayoutWithOrientation(orientation);
}

// --- Life cycle

void FDFeedbackViewController::viewDidLoad() {
    ResponderRef<FDFeedbackViewController> self(this);
    auto center = NSNotificationCenter::defaultCenter();
    // All three observers are registered under this object, which lets the destructor remove them
    // with a single call.
    center->addObserver(
        this,
        [self](const NSNotification& n) {
            if (auto* s = self.get()) s->keyboardWillShowAction(n);
        },
        UIKeyboardWillShowNotification);
    center->addObserver(
        this,
        [self](const NSNotification& n) {
            if (auto* s = self.get()) s->keyboardWillHideAction(n);
        },
        UIKeyboardWillHideNotification);
    center->addObserver(
        this,
        [self](const NSNotification& n) {
            if (auto* s = self.get()) s->keyboardDidShow(n);
        },
        UIKeyboardDidShowNotification);
}

void FDFeedbackViewController::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    auto self = sharedFromThis<FDFeedbackViewController>();
    // Set at every appearance and not once at loading, so that the call-backs come here again when
    // the user returns to this screen.
    feedback()->setDelegate(self);
    recorder()->setDelegate(self);
    mTableView_->setDelegate(this);
    refreshData();
    scrollToBottomAnimated(true);
    if (auto nav = navigationController()) {
        // Remembered for viewWillDisappear(), which puts the shared navigation bar back as the
        // other screens had it.
        previousBarStyle_ = int(nav->navigationBar()->barStyle());
        nav->navigationBar()->setBarStyle(UIBarStyleDefault);
    }
    // The bar edits a copy, so the facade's details change only when updateUserInfo() is called.
    // This must come before fillInfoLabel(), which reads the text from the bar.
    inputToolBar_->setContactInfo(mutableDeepCopy(feedback()->getUserInfo()));
    fillInfoLabel();
    inputToolBar_->cleanInputText();
    setTableBottomInset(0);
    view()->endEditing(true);
    updateLayoutWithOrientation(fdInterfaceOrientation());
}

void FDFeedbackViewController::viewDidAppear(bool animated) {
    UIViewController::viewDidAppear(animated);
    UIImagePickerController::prepareFirstScreenAhead();
    // isObserving_ keeps a repeated appearance from adding a second observer, which would apply
    // each growth of the text twice. stopObservingComposer() clears it when the screen goes.
    if (!isObserving_ && systemAtLeast("7.0")) {
        ResponderRef<FDFeedbackViewController> self(this);
        observerToken_ = inputToolBar_->inputTextView()->addContentSizeObserver(
            [self](CGSize oldSize, CGSize newSize) {
                if (auto* s = self.get()) s->composerContentSizeChanged(oldSize, newSize);
            });
        isObserving_ = true;
    }
    scrollToBottomAnimated(true);
    if (auto nav = navigationController()) {
        // UIKit's swipe back stops working once a custom left item replaces the system's back
        // button, unless the gesture gets another delegate; this screen becomes that delegate.
        if (const auto& pop = nav->interactivePopGestureRecognizer()) pop->setDelegate(this);
    }
    view()->endEditing(true);
    // Brings the system's question up now and not in the middle of the first hold on the record
    // button. The answer is ignored, as recordButtonTouchDownAction() asks again.
    if (feedback()->audioEnabled() && systemAtLeast("7.0"))
        AVAudioSession::sharedInstance()->requestRecordPermission([](bool) {});
}

void FDFeedbackViewController::viewWillDisappear(bool animated) {
    UIViewController::viewWillDisappear(animated);
    if (auto nav = navigationController())
        nav->navigationBar()->setBarStyle(UIBarStyle(previousBarStyle_));
    view()->endEditing(true);
    stopRecordAndPlayback();
    inputToolBar_->inputTextView()->endEditing(true);
    if (faqViewIndicator_) faqViewIndicator_->stopAnimating();
}

void FDFeedbackViewController::viewDidDisappear(bool animated) {
    UIViewController::viewDidDisappear(animated);
    stopObservingComposer();
    inputToolBar_->inputTextView()->endEditing(true);
    view()->endEditing(true);
}

void FDFeedbackViewController::stopObservingComposer() {
    // Removing an observer that was never added is harmless.
    if (inputToolBar_) inputToolBar_->inputTextView()->removeContentSizeObserver(observerToken_);
    // A token of 0 stands for no observer: the destructor tests for it, and the next
    // viewDidAppear() may register a new one.
    observerToken_ = 0;
    isObserving_ = false;
}

// Puts the caller's button in the place of the back button and makes it pop this screen. Null
// takes the left item away, which gives the bar its standard back button again.
void FDFeedbackViewController::setBackButton(const std::shared_ptr<UIButton>& button) {
    if (!button) {
        navigationItem()->setLeftBarButtonItem(nullptr);
        return;
    }
    button->addTarget(this, &FDFeedbackViewController::backToPrevious, UIControlEventTouchUpInside);
    navigationItem()->setLeftBarButtonItem(
        std::make_shared<UIBarButtonItem>(std::static_pointer_cast<UIView>(button)));
}

// Switches swipe back on again once a screen has been shown. A null screen, or one outside a
// navigation controller, is passed over.
void FDFeedbackViewController::navigationControllerDidShowViewController(
    UINavigationController&, const std::shared_ptr<UIViewController>& shown, bool) {
    if (auto nav = shown ? shown->navigationController() : nullptr) {
        if (const auto& pop = nav->interactivePopGestureRecognizer()) pop->setEnabled(true);
    }
}

void FDFeedbackViewController::backToPrevious() {
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

// The way out of the modal screen, as backToPrevious() is for a pushed one. Editing ends first so
// that the keyboard leaves with the screen.
void FDFeedbackViewController::close() {
    view()->endEditing(true);
    dismissViewControllerAnimated(true);
}

// --- Thread table

NSInteger FDFeedbackViewController::tableViewNumberOfRowsInSection(UITableView&, NSInteger) {
    return NSInteger(topicAndReplies().size());
}

std::shared_ptr<UITableViewCell> FDFeedbackViewController::tableViewCellForRowAtIndexPath(
    UITableView& tableView, const NSIndexPath& indexPath) {
    auto cell =
        std::dynamic_pointer_cast<FDPostTableViewCell>(tableView.dequeueReusableCellWithIdentifier(
            FDPostTableViewCell::kReuseIdentifier, indexPath));
    const auto& items = topicAndReplies();
    // A row beyond the thread's present end gets the cell unfilled, so that the array is not read
    // out of range.
    if (!cell || indexPath.row() < 0 || size_t(indexPath.row()) >= items.size()) return cell;
    cell->configCell(items[size_t(indexPath.row())]);
    auto& play = cell->playRecordButton();
    // The tag carries the row number to playRecordButtonPressed() and thumbButtonPressed(), which
    // are handed nothing but the button.
    play->setTag(indexPath.row());
    // A reused cell's button still has this screen as target from its former row. Removing it
    // first keeps the action registered once, however often the cell is filled.
    play->removeTarget(this);
    play->addTarget(this, &FDFeedbackViewController::playRecordButtonPressed,
                    UIControlEventTouchUpInside);
    if (cell->hasThumbImageButton()) {
        auto& thumb = cell->thumbImageButton();
        thumb->setTag(indexPath.row());
        thumb->removeTarget(this);
        thumb->addTarget(this, &FDFeedbackViewController::thumbButtonPressed,
                         UIControlEventTouchUpInside);
    }
    // The playing message keeps its animated button when its row is filled again.
    if (playRecordButtonAnimationTimer_ && playRecordButtonAnimationTimer_->isValid() &&
        recorder()->currentReplyId() ==
            items[size_t(indexPath.row())][FDFeedbackItem::kReplyId].stringValue())
        animatedButton_ = play;
    return cell;
}

CGFloat FDFeedbackViewController::tableViewHeightForRowAtIndexPath(UITableView& tableView,
                                                                   const NSIndexPath& indexPath) {
    const auto& items = topicAndReplies();
    if (indexPath.row() < 0 || size_t(indexPath.row()) >= items.size()) return 0;
    const Value& item = items[size_t(indexPath.row())];
    const std::string content = item[FDFeedbackItem::kContent].isString()
                                    ? item[FDFeedbackItem::kContent].stringValue()
                                    : "";
    // Text decides the height before a picture does. In a table 320 wide the text wraps at 280,
    // and a measured height of 33.4 gives 34 + 28 = 62. Without text, a row with a picture id is
    // 77 high and any other, such as a voice message, 60.
    if (!content.empty()) {
        const CGRect r =
            boundingRectWithSize(content, CGSize{tableView.bounds().size.width - 40, 0},
                                 NSStringDrawingUsesLineFragmentOrigin,
                                 {{NSFontAttributeName, UIFont::systemFontOfSize(14)}});
        return std::ceil(r.size.height) + 28;
    }
    return item.find(FDFeedbackItem::kPicId) ? 77 : 60;
}

CGFloat FDFeedbackViewController::tableViewHeightForHeaderInSection(UITableView&, NSInteger) {
    // Must match the height of the strip that infoView() builds, whose label and button are laid
    // out for 40 points.
    return 40;
}

std::shared_ptr<UIView> FDFeedbackViewController::tableViewViewForHeaderInSection(UITableView&,
                                                                                  NSInteger) {
    return infoView();
}

const std::shared_ptr<UIView>& FDFeedbackViewController::infoView() {
    // The strip is built at the first request and then reused. Later changes go through infoLabel_
    // and infoButton_, which therefore stay valid for as long as the screen.
    if (infoView_) return infoView_;
    const double W = feedbackView_ ? feedbackView_->frame().size.width
                                   : UIScreen::mainScreen()->bounds().size.width;
    infoView_ = std::make_shared<UIView>(CGRect{{0, 0}, {W, 40}});
    infoView_->setBackgroundColor(UIColor::colorWithWhite(238 / 255.0, 1));
    // Two lines of the kit's 12-point font need 34 points: the label takes the row's
    // height less 2 at each edge, so the contact line is not cut to one line.
    infoLabel_ = std::make_shared<UILabel>(CGRect{{4, 2}, {W - 90, 36}});
    infoLabel_->setNumberOfLines(0);
    infoLabel_->setBackgroundColor(UIColor::clearColor());
    infoLabel_->setFont(UIFont::systemFontOfSize(12));
    infoView_->addSubview(infoLabel_);
    infoButton_ = UIButton::buttonWithType(UIButtonTypeCustom);
    infoButton_->setFrame(CGRect{{W - 100, 0}, {100, 40}});
    infoButton_->setBackgroundColor(UIColor::clearColor());
    infoButton_->titleLabel()->setFont(UIFont::systemFontOfSize(15));
    infoButton_->titleLabel()->setNumberOfLines(0);
    infoButton_->setTitle(fdScreenText("Update info"), UIControlStateNormal);
    infoButton_->setTitleColor(UIColor::blackColor(), UIControlStateNormal);
    infoButton_->addTarget(this, &FDFeedbackViewController::sectionTapped,
                           UIControlEventTouchUpInside);
    infoView_->addSubview(infoButton_);
    infoView_->setUserInteractionEnabled(true);
    ResponderRef<FDFeedbackViewController> self(this);
    // Makes the whole strip open the contact editor, not just the button at its right end.
    auto tap = std::make_shared<UITapGestureRecognizer>();
    tap->addTarget([self](UIGestureRecognizer&) {
        if (auto* s = self.get()) s->sectionTapped();
    });
    infoView_->addGestureRecognizer(tap);
    // Must come after infoLabel_ is set: without a label fillInfoLabel() would call infoView() in
    // turn.
    fillInfoLabel();
    return infoView_;
}

void FDFeedbackViewController::fillInfoLabel() {
    // Without a label the strip is built first. infoView() calls back here once the label exists,
    // so the text is filled in on either path.
    if (!infoLabel_) {
        infoView();
        return;
    }
    const Value& info = inputToolBar_ ? inputToolBar_->contactInfo() : Value::emptyDictionary();
    infoLabel_->setText(fdContactLine(info));
    // Red shows that the contact details could not be sent at the last attempt.
    infoLabel_->setTextColor(fdIsFailed(info) ? UIColor::redColor() : UIColor::blackColor());
}

void FDFeedbackViewController::scrollToBottomAnimated(bool animated) {
    if (!mTableView_) return;
    // The count comes from the table and not from the thread, so the target is a row the table
    // already knows, even if the thread has grown since the last reload. A single row needs no
    // scrolling.
    const NSInteger rows = mTableView_->numberOfRowsInSection(0);
    if (rows < 2) return;
    mTableView_->scrollToRowAtIndexPath(NSIndexPath::indexPathForRow(rows - 1, 0),
                                        UITableViewScrollPositionBottom, animated);
}

void FDFeedbackViewController::scrollViewWillBeginDragging(UIScrollView&) {
    // The flag goes on only when the keyboard is fully up, so a drag that begins while it is still
    // rising does not close it.
    if (isKeyboardShow_) view()->endEditing(true);
}

void FDFeedbackViewController::setTableBottomInset(double bottom) {
    UIEdgeInsets insets = mTableView_->contentInset();
    insets.bottom = bottom;
    mTableView_->setContentInset(insets);
}

// --- Keyboard and composer growth

void FDFeedbackViewController::keyboardWillShowAction(const NSNotification&) {
    const CGRect end = UIKeyboard::frame();
    const double k = end.size.height;
    const double H = feedbackView_->frame().size.height;
    const double t = inputToolBar_->frame().size.height;
    const double duration = UIKeyboard::kAnimationDuration;
    // The bar is set directly on top of the keyboard. With a page 372 high, a keyboard of 216 and
    // a bar of 44, its top goes to 372 - 216 - 44 = 112.
    const double y = systemAtLeast("8.0") ? H - end.size.height - t : H - k - t;
    ResponderRef<FDFeedbackViewController> self(this);
    UIView::animateWithDuration(duration, [self, y] {
        if (auto* s = self.get()) {
            CGRect f = s->inputToolBar_->frame();
            f.origin.y = y;
            s->inputToolBar_->setFrame(f);
        }
    });
    // The table keeps its frame and only its bottom inset grows: by the keyboard, 10 points of
    // space and whatever the bar has beyond 44. A keyboard of 216 gives 226 with a bar of 44 and
    // 264 with one of 82.
    setTableBottomInset(k + 10 + t - 44);
    scrollToBottomAnimated(true);
}

void FDFeedbackViewController::keyboardWillHideAction(const NSNotification&) {
    isKeyboardShow_ = false;
    const double H = feedbackView_->frame().size.height;
    const double t = inputToolBar_->frame().size.height;
    ResponderRef<FDFeedbackViewController> self(this);
    UIView::animateWithDuration(UIKeyboard::kAnimationDuration, [self, H, t] {
        if (auto* s = self.get()) {
            CGRect f = s->inputToolBar_->frame();
            f.origin.y = H - t;
            s->inputToolBar_->setFrame(f);
        }
    });
    // With the keyboard gone, 10 points of space remain plus the bar's extra height, so a bar of
    // 44 gives 10 and one of 80 gives 46.
    setTableBottomInset(t + 10 - 44);
}

void FDFeedbackViewController::keyboardDidShow(const NSNotification&) { isKeyboardShow_ = true; }

void FDFeedbackViewController::composerContentSizeChanged(CGSize oldSize, CGSize newSize) {
    // In edit mode updateLayoutWithOrientation() fixes the bar's height, so changes of the text
    // size are not followed.
    if (inputToolBar_->isEditMode()) return;
    adjustInputToolbarForComposerTextViewContentSizeChange(newSize.height - oldSize.height);
    scrollToBottomAnimated(false);
}

// Turns a change in text height into a change of the bar's height, letting its top edge rise no
// higher than topViewOffset(). Example: with the top at 100, a limit of 64 and dy 50, the edge
// would reach 50, so dy is cut to 36 and the bar stops at 64.
void FDFeedbackViewController::adjustInputToolbarForComposerTextViewContentSizeChange(double dy) {
    // The kit's text view shows its text from the top and does not scroll: its offset is 0.
    const double composerOffset = 0;
    const double top = inputToolBar_->frame().origin.y;
    // The bar already touches the limit. More text leaves its size alone, while less text shrinks
    // it by 8 points less than the text lost: dy -20 becomes -12.
    if (top == topViewOffset()) {
        if (dy > 0 || composerOffset > -dy) {
            scrollComposerTextViewToBottomAnimated(true);
            return;
        }
        dy = composerOffset + 8 + dy;
    }
    if (top - dy <= topViewOffset()) {
        dy = top - topViewOffset();
        scrollComposerTextViewToBottomAnimated(true);
    }
    adjustInputToolbarHeightByDelta(dy);
    if (dy < 0) scrollComposerTextViewToBottomAnimated(false);
}

// Changes the height and moves the top edge the opposite way, so the lower edge stays on the
// keyboard or the page's end. A bar of 44 at 328 with dy 17 becomes 61 high and starts at 311.
void FDFeedbackViewController::adjustInputToolbarHeightByDelta(double dy) {
    CGRect frame = inputToolBar_->frame();
    double height = frame.size.height + dy, applied = dy;
    if (height < 44) {
        height = 44;
        applied = 0;
        // During voice input the bar goes back to the foot of the page, whatever position it had
        // before.
        if (inputToolBar_->isAudioInput()) frame.origin.y = feedbackView_->frame().size.height - 44;
    }
    frame.origin.y -= applied;
    frame.size.height = height;
    // The tool bar lays the composer and its buttons out from its height.
    inputToolBar_->setFrame(frame);
    // The layout is forced now, so the composer and the buttons fit the new height before
    // composerContentSizeChanged() scrolls the table.
    inputToolBar_->setNeedsLayout();
    inputToolBar_->layoutIfNeeded();
    UIEdgeInsets insets = mTableView_->contentInset();
    // Truncation makes a loss of less than one point count as no shrinking: dy -17 clears the
    // inset, while dy -0.5 takes the other branch.
    if (std::trunc(dy) < 0)
        insets.bottom = 0;
    else
        insets.bottom += applied;
    mTableView_->setContentInset(insets);
}

void FDFeedbackViewController::scrollComposerTextViewToBottomAnimated(bool) {
    // The kit's text view lays its text out from the top and has no offset to move; the
    // tool bar's growth keeps the last line in sight up to the bar's maximum.
}

// --- Contact details and the page switch

void FDFeedbackViewController::setIsEditMode(bool editing) {
    inputToolBar_->setIsEditMode(editing);
    auto& composer = inputToolBar_->inputTextView();
    composer->resignFirstResponder();
    updateLayoutWithOrientation(fdInterfaceOrientation());
    if (editing) {
        composer->becomeFirstResponder();
    } else {
        composer->setKeyboardType(UIKeyboardTypeDefault);
        composer->resignFirstResponder();
    }
}

void FDFeedbackViewController::sectionTapped() { setIsEditMode(true); }

// Acts as cancel for the contact editor: what was typed is dropped and the bar gets the facade's
// stored details back. Outside edit mode this handler does nothing.
void FDFeedbackViewController::leftButtonPressed() {
    if (!inputToolBar_->isEditMode()) return;
    setIsEditMode(false);
    inputToolBar_->cleanInputText();
    inputToolBar_->setContactInfo(mutableDeepCopy(feedback()->getUserInfo()));
}

void FDFeedbackViewController::touchFaqView() {
    faqButton_->setSelected(true);
    feedbackButton_->setSelected(false);
    feedbackView_->setHidden(true);
    faqView_->setHidden(false);
    CGRect line = lineView_->frame();
    line.origin.x = feedbackView_->frame().size.width / 2;
    lineView_->setFrame(line);
    // The page is requested at every visit. If there is no address, or it does not parse as a URL,
    // no request is made.
    if (auto address = FDFeedback::FAQWebUrl())
        if (auto url = NSURL::URLWithString(*address)) faqView_->loadRequest(NSURLRequest(*url));
    if (!faqViewIndicator_) {
        faqViewIndicator_ =
            std::make_shared<UIActivityIndicatorView>(UIActivityIndicatorViewStyleGray);
        // Stopping the indicator thus also hides it, which the load call-backs,
        // touchFeedbackView() and viewWillDisappear() count on.
        faqViewIndicator_->setHidesWhenStopped(true);
        faqView_->addSubview(faqViewIndicator_);
    }
    faqViewIndicator_->setCenter(
        CGPoint{faqView_->bounds().size.width / 2, faqView_->bounds().size.height / 2});
    faqViewIndicator_->startAnimating();
    view()->endEditing(true);
}

// The reverse of touchFaqView(), and also the screen's starting state: loadViewFrame() calls it
// before the indicator exists, hence the test on it.
void FDFeedbackViewController::touchFeedbackView() {
    feedbackButton_->setSelected(true);
    faqButton_->setSelected(false);
    feedbackView_->setHidden(false);
    faqView_->setHidden(true);
    if (faqViewIndicator_) faqViewIndicator_->stopAnimating();
    CGRect line = lineView_->frame();
    line.origin.x = 0;
    lineView_->setFrame(line);
    view()->endEditing(true);
}

void FDFeedbackViewController::webViewDidFinishLoad(UIWebView&) {
    if (faqViewIndicator_) faqViewIndicator_->stopAnimating();
}

void FDFeedbackViewController::webViewDidFailLoadWithError(UIWebView&, const NSError&) {
    if (faqViewIndicator_) faqViewIndicator_->stopAnimating();
}

// Lets the modal screen's own bar extend its background up under the status bar. setModalStyle()
// makes this object the bar's delegate for that purpose.
UIBarPosition FDFeedbackViewController::positionForBar(UIView&) { return UIBarPositionTopAttached; }

void FDFeedbackViewController::refreshData() { feedback()->reloadData(); }

void FDFeedbackViewController::tapViewAction() { view()->endEditing(true); }

void FDFeedbackViewController::handleLongPress(CGPoint pointInTable, bool began) {
    // A long press goes on reporting while the finger stays down; reacting only to its start opens
    // the editor once.
    if (!began) return;
    if (mTableView_->indexPathForRowAtPoint(pointInTable))
        setIsEditMode(true);
    else
        FDFeedbackLog::log("long press on table view but not on a row");
}

Value FDFeedbackViewController::mutableDeepCopy(const Value& dictionary) {
    // Values are copied whole: nested dictionaries come along as copies of their own.
    return dictionary.isDictionary() ? dictionary : Value::emptyDictionary();
}

// --- Data call-backs

void FDFeedbackViewController::getFinishedWithError(const std::optional<NSError>&) {
    // The error is not looked at: the table shows what the thread holds now, whether or not the
    // fetch succeeded.
    mTableView_->reloadData();
    scrollToBottomAnimated(true);
}

void FDFeedbackViewController::postFinishedWithError(const std::optional<NSError>& error) {
    // Only this code brings up an alert. Other failures show through the label's colour and the
    // reloaded rows.
    if (error && error->code == -1009) {
        auto alert =
            std::make_shared<UIAlertView>(error->localizedDescription(), "", fdScreenText("OK"));
        showAlert(alert);
    }
    // Called to make sure infoLabel_ exists, since the table may not have asked for its header
    // yet.
    infoView();
    infoLabel_->setTextColor(fdIsFailed(feedback()->getUserInfo()) ? UIColor::redColor()
                                                                   : UIColor::blackColor());
    if (currentIndexPath_) mTableView_->reloadData();
    // The thread is fetched after failed posts as well as successful ones.
    feedback()->get();
}

void FDFeedbackViewController::showAlert(std::shared_ptr<UIAlertView> alert) {
    alert->setDelegate(this);
    // The member keeps the alert alive while it is on the screen; a new alert takes the place of
    // the one before.
    alert_ = std::move(alert);
    alert_->show();
}

// --- Sending

void FDFeedbackViewController::sendButtonPressed() {
    // The same button serves two purposes: outside edit mode it sends a message, in edit mode it
    // saves the contact details.
    if (!inputToolBar_->isEditMode()) {
        Value payload = Value::emptyDictionary();
        if (inputToolBar_->textValid()) {
            // The text has to be taken before cleanInputText() empties the field. Without valid
            // text the payload stays empty and still goes to sendData().
            payload.set(FDFeedbackItem::kContent, inputToolBar_->textContent());
            inputToolBar_->cleanInputText();
            setIsEditMode(false);
        }
        sendData(payload);
        return;
    }
    setIsEditMode(false);
    // Shows the new details at once, before the service has answered. postFinishedWithError()
    // later sets the colour according to the outcome.
    infoLabel()->setText(fdContactLine(inputToolBar_->contactInfo()));
    inputToolBar_->cleanInputText();
    feedback()->updateUserInfo(inputToolBar_->contactInfo());
}

void FDFeedbackViewController::sendData(const Value& payload) {
    mTableView_->reloadData();
    scrollToBottomAnimated(true);
    auto lastRow = [this]() -> std::optional<NSIndexPath> {
        const auto n = topicAndReplies().size();
        // The size is made signed before the subtraction, so an empty thread gives row -1 and not
        // a huge number. alertViewDidDismissWithButtonIndex() tests for a negative row.
        return NSIndexPath::indexPathForRow(NSInteger(n) - 1, 0);
    };
    currentIndexPath_ = lastRow();
    feedback()->sendButtonPressed(payload);
    // Taken again because sending may have added an item: with three messages before and four
    // after, the row goes from 2 to 3.
    currentIndexPath_ = lastRow();
    mTableView_->reloadData();
    scrollToBottomAnimated(true);
}

void FDFeedbackViewController::presentPhotoLibrary() {
    auto picker = std::make_shared<UIImagePickerController>();
    picker->setDelegate(this);
    picker->setSourceType(UIImagePickerControllerSourceTypeSavedPhotosAlbum);
    presentViewController(picker, true);
}

void FDFeedbackViewController::imagePickerControllerDidFinishPickingMediaWithInfo(
    UIImagePickerController& picker, const UIImagePickerMediaInfo& info) {
    const auto source = picker.sourceType();
    if (source != UIImagePickerControllerSourceTypeSavedPhotosAlbum &&
        source != UIImagePickerControllerSourceTypePhotoLibrary)
        return;
    // A photo is posted as a message of its own, apart from any text in the composer. The picker
    // closes even when it delivered no image.
    if (auto image = info.image(UIImagePickerControllerOriginalImage))
        feedback()->post(Value::emptyDictionary(), nullptr, image);
    picker.dismissViewControllerAnimated(true);
}

void FDFeedbackViewController::imagePickerControllerDidCancel(UIImagePickerController& picker) {
    picker.dismissViewControllerAnimated(true);
}

void FDFeedbackViewController::tableViewDidSelectRowAtIndexPath(UITableView&,
                                                                const NSIndexPath& indexPath) {
    // Kept because the answer to the alert arrives later, when the table may no longer have a
    // selection.
    currentIndexPath_ = indexPath;
    const auto& items = topicAndReplies();
    if (indexPath.row() >= 0 && size_t(indexPath.row()) < items.size() &&
        fdIsFailed(items[size_t(indexPath.row())])) {
        showAlert(std::make_shared<UIAlertView>(fdScreenText("Send again?"), "",
                                                fdScreenText("Cancel"),
                                                std::vector<std::string>{fdScreenText("Resend")}));
    }
    view()->endEditing(true);
}

void FDFeedbackViewController::alertViewDidDismissWithButtonIndex(UIAlertView&, NSInteger index) {
    // Index 1 is the Resend button. The alerts that have only an OK button report 0 and end here
    // too.
    if (index != 1) return;
    // The selected row; the table's selection may have been cleared by a reload since.
    std::optional<NSIndexPath> row = mTableView_->indexPathForSelectedRow();
    if (!row) row = currentIndexPath_;
    const auto& items = topicAndReplies();
    if (!row || row->row() < 0 || size_t(row->row()) >= items.size()) return;
    // A copy and not a reference, because sending can change the thread's array while the item is
    // still in use.
    const Value item = items[size_t(row->row())];
    feedback()->sendButtonPressed(item);
}

// --- Voice

void FDFeedbackViewController::recordButtonTouchDownAction(UIButton& button) {
    // Systems before 7.0 have no microphone permission to ask for, so recording starts directly.
    if (!systemAtLeast("7.0")) {
        startRecordWithSender(button);
        return;
    }
    bool granted = false;
    AVAudioSession::sharedInstance()->requestRecordPermission(
        [&granted](bool answer) { granted = answer; });
    if (granted) {
        startRecordWithSender(button);
    } else {
        showAlert(std::make_shared<UIAlertView>(
            fdScreenText("Permission denied"),
            fdScreenText("Setting Permission for recording in Settings -> Privacy -> Microphone"),
            fdScreenText("OK")));
    }
}

void FDFeedbackViewController::startRecordWithSender(UIButton& button) {
    // Playback ends first, so that the recorder does not play and record at the same time and the
    // new recording does not pick up the old message.
    stopPlayback();
    button.setTitle(fdScreenText("Release to stop"), UIControlStateNormal);
    button.setBackgroundColor(UIColor::colorWithWhite(219 / 255.0, 1));
    ResponderRef<FDFeedbackViewController> self(this);
    // Runs after this touch handler has returned, and so after startRecording() has been called.
    DispatchQueue::main()->async([self] {
        if (auto* s = self.get()) s->showRecordView();
    });
    recorder()->startRecording();
}

void FDFeedbackViewController::recordButtonDragExitAction(UIButton& button) {
    // Recording continues outside the button. Sliding back in and letting go still sends the
    // message; where the finger lifts decides.
    showCancelView();
    button.setTitle(fdScreenText("Hold to speak"), UIControlStateNormal);
}

void FDFeedbackViewController::recordButtonDragEnterAction(UIButton&) { showRecordView(); }

void FDFeedbackViewController::recordButtonTouchUpOutside(UIButton& button) {
    button.setBackgroundColor(UIColor::clearColor());
    button.setTitle(fdScreenText("Hold to speak"), UIControlStateNormal);
    // The recording is thrown away and nothing is sent. stopRecordAndPlayback() also comes through
    // here when no recording is running, so each step has to tolerate that.
    recorder()->cancelRecording();
    hideRecordView();
}

void FDFeedbackViewController::recordButtonTouchUpInside(UIButton& button) {
    button.setBackgroundColor(UIColor::clearColor());
    // When the time limit ends a recording, updateDuration() calls this while the finger is still
    // down. The real lift that follows finds no recording and stops here, so the message is not
    // sent twice.
    if (!recorder()->isRecording()) return;
    button.setTitle(fdScreenText("Hold to speak"), UIControlStateNormal);
    recorder()->stopRecording();
    // A recording below the minimum leaves the overlay visible and changes it to the warning;
    // otherwise the overlay is hidden.
    if (recorder()->duration() < kMinRecordSeconds) {
        ResponderRef<FDFeedbackViewController> self(this);
        DispatchQueue::main()->async([self] {
            if (auto* s = self.get()) s->showWarningView();
        });
    } else {
        hideRecordView();
    }
    // The payload is empty because the sound is not passed along: it stays in the recorder, which
    // belongs to the facade.
    if (recorder()->audioData()) sendData(Value::emptyDictionary());
}

void FDFeedbackViewController::sendButtonLongPressed(bool began, bool ended) {
    auto& record = inputToolBar_->recordButton();
    if (began) recordButtonTouchDownAction(*record);
    if (ended) recordButtonTouchUpInside(*record);
}

void FDFeedbackViewController::updateDuration(double seconds) {
    const double remaining = kMaxRecordSeconds - seconds;
    // Reaching the limit counts as letting go inside the button, so the recording is sent and not
    // lost.
    if (remaining <= 0) {
        recordButtonTouchUpInside(*inputToolBar_->recordButton());
        return;
    }
    // The cast cuts the fraction off, so 9.7 seconds left are shown as 9.
    if (remaining <= 10) showCountInfo(long(remaining));
}

void FDFeedbackViewController::showRecordView() {
    radialView_->showRecordInfo();
    radialView_->setHidden(false);
}

void FDFeedbackViewController::hideRecordView() { radialView_->setHidden(true); }

void FDFeedbackViewController::showCancelView() { radialView_->showCancelInfo(); }

// Only changes what the overlay says. It relies on the overlay being visible already, as
// showRecordView() leaves it.
void FDFeedbackViewController::showWarningView() { radialView_->showWarningView(); }

void FDFeedbackViewController::showCountInfo(long seconds) {
    radialView_->showCountSecondInfo(seconds);
}

std::string FDFeedbackViewController::audioPath() const { return recorder()->filePath(); }

void FDFeedbackViewController::stopRecordAndPlayback() {
    stopPlayback();
    // Takes the path of a finger lifted outside the button, so leaving the screen in the middle of
    // a recording discards it.
    if (inputToolBar_) recordButtonTouchUpOutside(*inputToolBar_->recordButton());
}

void FDFeedbackViewController::playRecordButtonPressed(UIButton& button) {
    const auto& items = topicAndReplies();
    if (button.tag() < 0 || size_t(button.tag()) >= items.size()) return;
    const std::string replyId = items[size_t(button.tag())][FDFeedbackItem::kReplyId].stringValue();
    if (recorder()->isPlaying()) {
        // Compared by reply id, since a message's row can shift when the thread is reloaded, and
        // before stopPlayback(), which may change the recorder's state. Pressing the playing
        // message just stops it; pressing another one switches to that.
        const bool same = recorder()->currentReplyId() == replyId;
        stopPlayback();
        if (same) return;
    }
    startPlaybackWithSender(button);
}

void FDFeedbackViewController::startPlaybackWithSender(UIButton& button) {
    const auto& items = topicAndReplies();
    // The tag is used as an index without a test here; playRecordButtonPressed() has already
    // checked its range.
    recorder()->startPlaybackWithReplyId(
        items[size_t(button.tag())][FDFeedbackItem::kReplyId].stringValue());
    playRecordButtonAnimationIndex_ = 0;
    // An earlier timer must end before it is replaced, or two of them would advance the same
    // index.
    if (playRecordButtonAnimationTimer_) playRecordButtonAnimationTimer_->invalidate();
    // Held weakly, because the cell may go while its message plays.
    // tableViewCellForRowAtIndexPath() points it at the new button when the row is filled again.
    animatedButton_ = button.sharedFromThis<UIButton>();
    ResponderRef<FDFeedbackViewController> self(this);
    playRecordButtonAnimationTimer_ = NSTimer::scheduledTimerWithTimeInterval(
        0.3333, true, [self](const std::shared_ptr<NSTimer>& timer) {
            if (auto* s = self.get()) s->playRecordButtonAnimationAction(timer);
        });
    // Shows the first picture at once and not after the first third of a second.
    playRecordButtonAnimationTimer_->fire();
}

void FDFeedbackViewController::playRecordButtonAnimationAction(const std::shared_ptr<NSTimer>&) {
    char name[32];
    // The index 0, 1, 2, 3 gives the endings 01, 02, 03, 01, a cycle of three pictures.
    std::snprintf(name, sizeof name, "fedo_fb_audio_play_%02lu",
                  playRecordButtonAnimationIndex_ % 3 + 1);
    if (auto button = animatedButton_.lock())
        button->setImage(UIImage::imageNamed(name), UIControlStateNormal);
    ++playRecordButtonAnimationIndex_;
}

void FDFeedbackViewController::stopPlayback() {
    recorder()->stopPlayback();
    // The timer object is kept after it ends, so only isValid() tells whether an animation is
    // running. Without one, the button's picture is left alone.
    if (playRecordButtonAnimationTimer_ && playRecordButtonAnimationTimer_->isValid()) {
        if (auto button = animatedButton_.lock())
            button->setImage(UIImage::imageNamed("fedo_fb_audio_play_default"),
                             UIControlStateNormal);
        playRecordButtonAnimationTimer_->invalidate();
    }
}

// The message has reached its end by itself, so the recorder needs no stop; only the picture and
// the timer are reset.
void FDFeedbackViewController::audioPlayerDidFinishPlaying() {
    if (auto button = animatedButton_.lock())
        button->setImage(UIImage::imageNamed("fedo_fb_audio_play_default"), UIControlStateNormal);
    if (playRecordButtonAnimationTimer_) playRecordButtonAnimationTimer_->invalidate();
}

// --- Photos

void FDFeedbackViewController::thumbButtonPressed(UIButton& button) {
    const auto& items = topicAndReplies();
    if (button.tag() < 0 || size_t(button.tag()) >= items.size()) return;
    auto cell = std::dynamic_pointer_cast<FDPostTableViewCell>(
        mTableView_->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(button.tag(), 0)));
    // The button's own frame is the fallback when the table has no cell for the row. Otherwise the
    // thumbnail's frame is converted from its parent's coordinates to those of this screen's view.
    CGRect rect = button.frame();
    if (cell && cell->hasThumbImageButton()) {
        auto& thumb = cell->thumbImageButton();
        if (auto* parent = thumb->superviewPointer())
            rect = parent->convertRectToView(thumb->frame(), view().get());
    }
    inputToolBar_->inputTextView()->resignFirstResponder();
    auto image =
        feedback()->imageByID(items[size_t(button.tag())][FDFeedbackItem::kPicId].stringValue());
    // Without the picture at hand the tap has no effect beyond closing the keyboard.
    if (!image) return;
    auto window = UIApplication::sharedApplication()->keyWindow();
    if (!window) return;
    fullScreenView_ = std::make_shared<FDFullScreenPhotoView>(window->bounds());
    fullScreenView_->setOrientation(currentOrientation_);
    // Placed in the window and not in this screen's view, so that the photo covers the navigation
    // bar too.
    window->addSubview(fullScreenView_);
    ResponderRef<FDFeedbackViewController> self(this);
    // The member keeps the photo view until it calls back. Meanwhile updateLayoutWithOrientation()
    // turns it along with the screen.
    fullScreenView_->addImage(image, rect, [self] {
        if (auto* s = self.get()) s->fullScreenView_.reset();
    });
}
