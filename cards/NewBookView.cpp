/*
 * Runs the panel on which a book is created, edited or shown. initWithFrame loads the layout in
 * create mode, and fillDataWithBook may then switch the mode and fill in a book. The done button
 * leads to onDone, which checks the name and sends the request under the veil. The reply ends in
 * onSuccess, which updates the own books, tells the delegate and fades the panel out, or in
 * onFailInOperaton, which lifts the veil and shows a toast, leaving the form for another try.
 * mode_ and editBook_ steer these steps.
 */
#include "cards/NewBookView.h"

#include "app/AccountManager.h"
#include "app/Book.h"
#include "app/GlobalToDo.h"
#include "app/QVHttpJsonOperationManager.h"
#include "app/ServerAPI.h"
#include "app/ServerFailureToast.h"
#include "cards/detail/CardCellStyle.h"
#include "cards/detail/CardPicture.h"
#include "images/UIImageView+WebCache.h"
#include "platform/foundation/NSCharacterSet.h"
#include "platform/foundation/NSString.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UINib.h"
#include "platform/uikit/UIViewController.h"
#include "ui/QVTextNotificationView.h"

namespace {

// Grows and shrinks with the panel in both directions.
constexpr unsigned kNewBookFlexibleBox =
    UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight;
// Keeps size and distance from the top and shares a change of width between the two sides: in a
// 320-point panel the 160-point cover moves from x 107.5 to 80.
constexpr unsigned kNewBookCentred =
    UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin;

std::shared_ptr<UIColor> newBookGrey() { return UIColor::colorWithWhite(74 / 255.0, 1); }

// The layout file "NewBookView" (375 x 667): the backdrop over the whole panel; the form, a
// clear view as large as the panel holding the 160-point cover (its placeholder over it),
// the name field on its underline and the done button; the close button in the top left
// corner, over the form; and the veil with its circle over everything.
std::vector<std::shared_ptr<UIView>> buildNewBookLayout(UINibBuilder& b, UIResponder*) {
    const CGRect whole = CGRect::make(0, 0, 375, 667);
    auto panel = b.make<NewBookView>(whole);
    auto backdrop = b.make<UIImageView>(whole);
    backdrop->setAutoresizingMask(kNewBookFlexibleBox);

    auto close = UIButton::buttonWithType(UIButtonTypeCustom);
    // The button comes from its own factory and not from make, so it is handed to the builder
    // separately.
    b.adopt(close);
    close->setFrame(CGRect::make(8, 22, 44, 44));
    close->setTitle("×", UIControlStateNormal);
    close->setTitleColor(newBookGrey(), UIControlStateNormal);
    close->titleLabel()->setFont(UIFont::fontWithName("HelveticaNeue-Light", 34));

    // 107.5 + 160 + 107.5 = 375. The placeholder uses the same frame, so it hides the cover
    // exactly.
    const CGRect coverFrame = CGRect::make(107.5, 104, 160, 160);
    auto cover = b.make<UIImageView>(coverFrame);
    cover->setContentMode(UIViewContentModeScaleAspectFit);
    cover->setBackgroundColor(UIColor::whiteColor());
    cover->setAutoresizingMask(kNewBookCentred);
    auto placeholder = b.make<UIView>(coverFrame);
    placeholder->setBackgroundColor(UIColor::colorWithWhite(246 / 255.0, 1));
    placeholder->setAutoresizingMask(kNewBookCentred);
    auto hint = b.make<UILabel>(CGRect::make(0, 0, 160, 160));
    detail::CardCellStyle::styleSmallLine(*hint, 15);
    hint->setTextColor(UIColor::colorWithWhite(150 / 255.0, 1));
    hint->setNumberOfLines(2);
    hint->setText("+\n添加封面");
    placeholder->addSubview(hint);

    auto field = b.make<UITextField>(CGRect::make(57.5, 296, 260, 40));
    field->setFont(UIFont::fontWithName("FZZXHJW--GB1-0", 18));
    field->setTextColor(newBookGrey());
    field->setTextAlignment(NSTextAlignment::Center);
    field->setPlaceholder("文集名");
    // Its return key completes the form, as the button below does: 完成, not a new line.
    field->setReturnKeyType(UIReturnKeyDone);
    field->setAutoresizingMask(kNewBookCentred);
    // Starts at 336, where the name field ends (296 + 40), with the field's left edge and width.
    auto underline = b.make<UIView>(CGRect::make(57.5, 336, 260, 1));
    underline->setBackgroundColor(UIColor::colorWithWhite(170 / 255.0, 1));
    underline->setAutoresizingMask(kNewBookCentred);

    auto done = UIButton::buttonWithType(UIButtonTypeCustom);
    b.adopt(done);
    done->setFrame(CGRect::make(137.5, 366, 100, 36));
    done->setTitle("完成", UIControlStateNormal);
    done->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
    done->titleLabel()->setFont(UIFont::fontWithName("FZZXHJW--GB1-0", 16));
    done->setBackgroundColor(UIColor::colorWithRed(105 / 255.0, 145 / 255.0, 172 / 255.0, 1));
    done->layer()->setCornerRadius(2);
    done->setAutoresizingMask(kNewBookCentred);

    auto veil = b.make<UIView>(whole);
    veil->setBackgroundColor(UIColor::colorWithWhite(1, 0.6));
    veil->setAutoresizingMask(kNewBookFlexibleBox);
    // Veil and circle start hidden; showSending shows and hides them together.
    veil->setHidden(true);
    auto circle = b.make<QVCircleLoadingView>(CGRect::make(175.5, 321.5, 24, 24));
    circle->setBackgroundColor(newBookGrey());
    // The extra top and bottom margins keep the circle in the middle vertically too (321.5 + 24 +
    // 321.5 = 667), where the form's parts keep their distance from the top.
    circle->setAutoresizingMask(kNewBookCentred | UIViewAutoresizingFlexibleTopMargin |
                                UIViewAutoresizingFlexibleBottomMargin);
    circle->setHidden(true);

    auto form = b.make<UIView>(whole);
    form->setAutoresizingMask(kNewBookFlexibleBox);
    // Later subviews lie on top, so the placeholder has to follow the cover here, and the circle
    // the veil in the loop below.
    for (const std::shared_ptr<UIView>& v :
         std::initializer_list<std::shared_ptr<UIView>>{cover, placeholder, field, underline, done})
        form->addSubview(v);
    for (const std::shared_ptr<UIView>& v :
         std::initializer_list<std::shared_ptr<UIView>>{backdrop, form, close, veil, circle})
        panel->addSubview(v);
    panel->backgroundImageView = backdrop;
    panel->formView = form;
    panel->button_close = close;
    panel->topImageView = cover;
    panel->coverView = placeholder;
    panel->tfield_bookName = field;
    panel->view_underLine = underline;
    panel->doneButton = done;
    panel->maskView = veil;
    panel->loadingView = circle;
    return {panel};
}

}  // namespace

NewBookView::NewBookView(const CGRect& frame) : QVBlurredFormPanel(frame) {}

NewBookView::~NewBookView() = default;

// Returns null if the layout yields no panel of this class, so callers have to check.
std::shared_ptr<NewBookView> NewBookView::initWithFrame(const CGRect& frame) {
    if (!UINib::hasLayout(kNibName)) UINib::registerLayout(kNibName, buildNewBookLayout);
    const auto top = UINib::loadNibNamed(kNibName, nullptr);
    auto panel = top.empty() ? nullptr : std::dynamic_pointer_cast<NewBookView>(top.front());
    if (!panel) return nullptr;
    // The layout is built at 375 x 667; the resizing masks fit its parts to the frame asked for.
    panel->setFrame(frame);
    panel->mode_ = kModeCreate;
    return panel;
}

void NewBookView::awakeFromNib() {
    // The name field and the done button stay above the keyboard, below the close button.
    setUpPanel({.nameField = tfield_bookName.lock(),
                .pictureViews = {topImageView.lock(), coverView.lock()},
                .shadowedPicture = topImageView.lock(),
                .aboveKeyboard = {tfield_bookName.lock(), doneButton.lock()},
                .blurTint = UIColor::colorWithWhite(1, 0.1)});
    // The button keeps this closure and the panel keeps the button, so the closure must not own
    // the panel. A tap that finds the panel gone does nothing.
    ResponderRef<NewBookView> self(this);
    if (auto done = doneButton.lock())
        done->addTarget(
            [self](UIControl&, const UIEvent*) {
                if (NewBookView* panel = self.get()) panel->onTapDoneButton();
            },
            UIControlEventTouchUpInside);
}

// Sets the mode first, since the later steps depend on it. Show mode loses its done button even
// without a book; create mode returns before the book is stored, so a book passed along with it is
// ignored.
void NewBookView::fillDataWithBook(std::shared_ptr<Book> book, int64_t mode) {
    mode_ = mode;
    if (mode == kModeShow)
        if (auto done = doneButton.lock()) done->setHidden(true);
    if (mode == kModeCreate) return;
    editBook_ = std::move(book);
    if (!editBook_) return;
    if (!editBook_->picPath().empty())
        detail::CardPicture::load(topImageView.lock(), editBook_->picPath());
    // Hidden for a book without a picture too, which then shows the cover's white background.
    if (auto placeholder = coverView.lock()) placeholder->setHidden(true);
    if (auto field = tfield_bookName.lock()) {
        field->setText(editBook_->bookName);
        // Together with the hidden button this makes show mode read-only; onDone refuses that mode
        // as well.
        if (mode == kModeShow) field->setUserInteractionEnabled(false);
    }
}

// The delegate doubles as the host of the picture picker if it is a view controller; otherwise, or
// once it is gone, the answer is null.
std::shared_ptr<UIViewController> NewBookView::pickerHost() const {
    return std::dynamic_pointer_cast<UIViewController>(delegate_.lock());
}

void NewBookView::didPickPicture(const UIImagePickerMediaInfo& info) {
    if (auto cover = topImageView.lock()) {
        // In edit mode the book's own cover may still be loading; if it arrived after the pick, it
        // would replace the picked picture.
        wi_cancelCurrentImageLoad(*cover);
        auto picked = info.image(UIImagePickerControllerEditedImage);
        // The user's cropped version wins; the original serves when there is none.
        cover->setImage(picked ? picked : info.image(UIImagePickerControllerOriginalImage));
    }
    if (auto placeholder = coverView.lock()) placeholder->setHidden(true);
}

void NewBookView::didCancelPicking() {
    // Create mode is the one that starts with the placeholder showing, so only there does it come
    // back.
    if (mode_ == kModeCreate)
        if (auto placeholder = coverView.lock()) placeholder->setHidden(false);
    if (auto cover = topImageView.lock()) detail::CardPicture::clear(*cover);
}

void NewBookView::onTapDoneButton() { onDone(); }

// Both the checks in onDone and the name stored in onSuccess come from here, so the spaces around
// a name reach neither the server nor the book. " 诗 " gives "诗"; a name of spaces alone gives "",
// which onDone turns down as empty. A missing field also gives "".
std::string NewBookView::trimmedName() const {
    auto field = tfield_bookName.lock();
    if (!field) return {};
    return NSString::stringByTrimmingCharactersInSet(field->text(),
                                                     NSCharacterSet::whitespaceCharacterSet());
}

// Checks in order for an empty, a too long and a duplicate name. The first that fails shows its
// toast and returns before anything is sent or the keyboard is dismissed.
void NewBookView::onDone() {
    if (mode_ == kModeShow) return;  // read-only: nothing to send
    const std::string name = trimmedName();
    if (name.empty()) return showNameToast(kEmptyNameMessage);
    // A name of exactly kMaxNameLength still passes.
    if (NSString::length(name) > kMaxNameLength) return showNameToast(kLongNameMessage);
    // Edits skip this check: a listed book that keeps its name would match itself and could not be
    // saved.
    if (mode_ == kModeCreate) {
        for (const auto& book : AccountManager::sharedAccountManager()->myBooks())
            if (book && book->bookName == name) return showNameToast(kDuplicateNameMessage);
    }
    if (auto field = tfield_bookName.lock()) field->resignFirstResponder();
    showSending(true);

    // Stays empty for a new book; an edit carries the id of the book it changes.
    std::optional<std::string> bookId;
    if (mode_ == kModeEdit && editBook_) bookId = editBook_->bookId;
    // The request holds the panel until its reply is handled: a tap on the veil may close the
    // panel meanwhile, but a book the server made or renamed still reaches the own books, the
    // delegate and the user page.
    auto self = sharedFromThis<NewBookView>();
    auto success = [self](const Value& reply) { self->onSuccess(reply); };
    auto failure = [self](const ServerAPI::Failure& why) { self->onFailInOperaton(why); };
    auto cover = topImageView.lock();
    // A cover view without an image counts as no picture, and the request goes out through the
    // call that takes none.
    if (cover && cover->image())
        ServerAPI::newbook(name, bookId, *cover->image(), std::move(success), std::move(failure));
    else
        ServerAPI::newbook_np(name, bookId, std::move(success), std::move(failure));
}

// Runs on the panel that the request kept alive, even if it has left the screen. The name is read
// from the field again, not taken from the reply.
void NewBookView::onSuccess(const Value& reply) {
    auto account = AccountManager::sharedAccountManager();
    const std::string name = trimmedName();
    if (mode_ == kModeEdit && editBook_) {
        editBook_->bookName = name;
        const Value* path = reply.find("picpath");
        // A reply without a picpath string leaves the book with an empty path.
        editBook_->setPicPath(path && path->isString() ? path->stringValue() : std::string());
        // Saved before the delegate is told, so that a delegate reading the own books finds the
        // change in them.
        account->saveMyBooks();
        if (auto d = delegate_.lock()) d->didEditBook();
    } else if (mode_ == kModeCreate) {
        auto book = std::make_shared<Book>();
        book->fillDataWithDictionary(reply);
        // Tested before the list is touched: without an id the own books stay as they were, no
        // delegate is called, and the panel stays up with its veil lifted.
        if (book->bookId.empty()) {
            // A reply without the new book's id does not say that the book was made.
            return onFailInOperaton(
                {nullptr,
                 NSError::withDescription(QVHttpJsonOperationManager::kErrorDomain,
                                          QVHttpJsonOperationManager::kWriteNotConfirmedError,
                                          "The reply names no new book.")});
        }
        // Set after filling from the reply, so the name the user typed wins over one the reply may
        // carry.
        book->bookName = name;
        account->myBooks().push_back(book);
        account->saveMyBooks();
        if (auto d = delegate_.lock()) d->didNewBook();
    }
    // Reached after an edit as well as a creation, so the user page is marked for reloading in
    // both cases.
    GlobalToDo::addToDo(GlobalToDo::kReLoadUserCenter, Value(1));
    showSending(false);
    fadeOutAndRemove();
}

void NewBookView::onFailInOperaton(const ServerAPI::Failure& failure) {
    showSending(false);
    // Shown on the key window and not on the panel, so the message can still be seen if the panel
    // was closed while the request ran.
    ServerFailureToast::show(failure, UIApplication::sharedApplication()->keyWindow(),
                             kFailureToastDuration);
}

void NewBookView::showNameToast(const char* message) { showFormToast(message, kNameToastDuration); }

// onDone switches this on and both reply handlers switch it off; a way out that skipped the second
// call would leave the form under its veil. The circle is animated only while it shows.
void NewBookView::showSending(bool sending) {
    if (auto veil = maskView.lock()) veil->setHidden(!sending);
    if (auto circle = loadingView.lock()) {
        circle->setHidden(!sending);
        if (sending)
            circle->startAnimation();
        else
            circle->stopAnimation();
    }
}
