#pragma once

#include <memory>
#include <vector>

#include "platform/foundation/NSNotification.h"
#include "platform/uikit/NSLayoutConstraint.h"
#include "platform/uikit/UIGestureRecognizer.h"
#include "platform/uikit/UIImagePickerController.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UISwitch.h"
#include "platform/uikit/UITextField.h"
#include "platform/uikit/UITextView.h"
#include "platform/uikit/UIViewController.h"

class QVAlphaButton;
class QVCheckableButton;
class TextCard;
class UIBarButtonItem;

// The first step of composing a card: the text, its title and source line, an optional top
// picture from the photo album, the category (and the user's first commercial tag where the
// user has one), the original and private switches, and the book it goes into (the book
// step's remembered book, shown by name). "完成" checks that the text is not blank and
// pushes the book step with the card; the close button dismisses the whole composer and
// nothing is sent.
//
// Always the root of its own navigation controller, presented modally: for a new card made
// with no card, for an edit given a copy of the card and the edit flag before its view
// loads. While the keyboard is up the text panel fills the space between the bar and the
// keyboard, and neither the close button nor "完成" is on the bar. On a short screen the
// picture and the text panel are lower than laid out, so that every row fits. Once on
// screen it readies the photo picker's first screen ahead of a tap on the picture
// (UIImagePickerController::prepareFirstScreenAhead()).
//
// Views come from the layout file "NewTextCardViewController". Thread: main thread only.
class NewTextCardViewController : public UIViewController,
                                  public UIImagePickerControllerDelegate,
                                  public UINavigationControllerDelegate {
public:
    static constexpr const char* kLayoutFileName = "NewTextCardViewController";
    static constexpr const char* kBlankTextMessage = "还未写下字句";
    static constexpr const char* kNoBookName = "无";
    static constexpr const char* kPrivateText = "仅自己可见";
    static constexpr const char* kPublicText = "所有人可见";
    static constexpr double kMessageDuration = 1.5;
    // Category buttons are tagged with the category id plus this.
    static constexpr int kCategoryTagBase = 100;

    NewTextCardViewController();
    ~NewTextCardViewController() override;

    const std::shared_ptr<TextCard>& textCard() const { return textCard_; }
    void setTextCard(std::shared_ptr<TextCard> card) { textCard_ = std::move(card); }
    bool isEditMode() const { return isEditMode_; }
    void setIsEditMode(bool edit) { isEditMode_ = edit; }
    const std::shared_ptr<UIBarButtonItem>& rightBarButtonItem() const {
        return rightBarButtonItem_;
    }
    const std::vector<std::shared_ptr<QVCheckableButton>>& commercialTagButtons() const {
        return commercialTagButtons_;
    }

    // Fills the controls from card: its stored picture (loaded from the web), title, text,
    // source line, category, commercial tag and switches.
    void initWithTextCard(const std::shared_ptr<TextCard>& card);

    // A blank text shows "还未写下字句" for 1.5 s; otherwise the controls' values go into the
    // card and the book step is pushed with it.
    void onTapDone();
    void onTapClose();
    // The bare book step, pushed without animation, only to change the remembered book.
    void onTapChooseBooks();
    // Presents the photo album picker (editing allowed).
    void onTapTopImage(UIGestureRecognizer& recognizer);
    void onTapCategoryButton(QVCheckableButton& button);
    void onTapCommercialButton(QVCheckableButton& button);
    void onPrivateSwitchValueChanged(UISwitch& sender);
    void hideKeyBoard();
    // Unchecks the first category's button, then checks the one of category.
    void setCategoryButtonCheck(int category);
    // Checks every commercial-tag button whose tag is within 0.001 of tag.
    void setCommercialTagButtonCheck(double tag);

    void didBeginEditingText(const NSNotification& notification);
    void didEndEditingText(const NSNotification& notification);
    void textViewTextDidChanged(const NSNotification& notification);

    // A picked picture replaces the shown one; a cancelled picker removes it. Either way an
    // edited card forgets its stored picture path.
    void imagePickerControllerDidFinishPickingMediaWithInfo(
        UIImagePickerController& picker, const UIImagePickerMediaInfo& info) override;
    void imagePickerControllerDidCancel(UIImagePickerController& picker) override;

    // Outlets, filled by the layout file.
    std::weak_ptr<UIImageView> topImageView;
    std::weak_ptr<UILabel> label_addPic;
    std::weak_ptr<UILabel> label_canbenull;
    std::weak_ptr<UITextField> tfield_title;
    std::weak_ptr<UITextField> tfield_from;
    std::weak_ptr<UITextView> tv_content;
    std::weak_ptr<UITextField> tv_placeholder;
    std::weak_ptr<UIView> textPanel;
    std::weak_ptr<UIView> categoryView;
    std::weak_ptr<QVAlphaButton> btn_pickBook;
    std::weak_ptr<UISwitch> originalSwitch;
    std::weak_ptr<UISwitch> privateSwitch;
    std::weak_ptr<UILabel> booksLabel;
    std::weak_ptr<UILabel> privateLabel;
    std::weak_ptr<NSLayoutConstraint> categoryViewHeightCons;
    std::weak_ptr<NSLayoutConstraint> textPanelVerticalSpace;
    std::weak_ptr<NSLayoutConstraint> textPanelHeight;
    // The category row's distance from the top of the view.
    std::weak_ptr<NSLayoutConstraint> categoryViewVerticalSpace;

protected:
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    // Saves the text panel's laid-out constraints once, then clamps the remembered book to
    // the own books and shows its name ("无" without books).
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void didReceiveMemoryWarning() override;

private:
    // On a screen too short for the laid-out picture and text panel (and the category row,
    // doubled or not), makes both smaller in proportion so every row ends on the screen.
    void fitToScreenHeight();
    void setPictureLabelsHidden(bool hidden);
    void movePanel(double verticalSpace, double height);

    std::shared_ptr<TextCard> textCard_;
    bool isEditMode_ = false;
    double defaultTextPanelVerticalSpace_ = -1.0;
    double defaultTextPanelHeight_ = -1.0;
    std::shared_ptr<UIBarButtonItem> rightBarButtonItem_;
    std::vector<std::shared_ptr<QVCheckableButton>> commercialTagButtons_;
};
