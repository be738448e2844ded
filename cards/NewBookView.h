#pragma once

#include <memory>
#include <string>
#include <type_traits>

#include "app/QVHttpJsonOperationManager.h"
#include "app/ServerAPI.h"
#include "platform/foundation/Value.h"
#include "platform/uikit/DelegateRef.h"
#include "platform/uikit/UIViewController.h"
#include "platform/uikit/UIWindow.h"
#include "ui/QVBlurredFormPanel.h"
#include "ui/QVCircleLoadingView.h"

class Book;

// Told by the new book panel once the server accepted. Both optional.
class NewBookViewDelegate {
public:
    virtual ~NewBookViewDelegate() = default;
    virtual void didNewBook() {}
    virtual void didEditBook() {}
};

// A full-screen panel over a window in which the user creates a book (mode 0), renames or
// re-covers one of their own books (mode 1), or looks at a book without changing it (mode
// 2). It shows a blurred copy of the window behind it, the cover (a tap opens the photo
// library through the kit's image picker, presented by the delegate when that is a view
// controller), the name field and the done button. A tap beside those controls closes it
// without sending; a tap in the name field focuses the field.
//
// The name is checked as it will be sent, trimmed of spaces and tabs at both ends: empty
// ("文集名不能为空"), longer than 80 UTF-16 units ("文集名过长"), or in create mode the name of
// one of the signed-in user's books ("您已有同名文集"), each told in a one-second toast. A
// cover goes with the name as the multipart POST "newbook" (file part "pic", "pic.jpg",
// "image/jpeg", no "v"); without one the plain POST "newbook_np" goes. While it runs a veil
// with a breathing circle covers the panel. Success updates the signed-in user's books,
// tells the delegate, leaves the flag "Todo_ReLoadUserCenter" and fades the panel away; a
// failure shows the server's message (or the default) for 2 s and leaves the panel usable.
// Read-only mode sends nothing and brings up no keyboard. While the keyboard is up the form
// (formView: the cover, the name field and the done button) moves up so that the name field
// and the done button show above it and below the close button; a name's toast shows
// between the close button and the name field.
//
// The backdrop, the fades, the close taps, the picker and the keyboard are those of every
// QVBlurredFormPanel; the backdrop here carries a faint white tint.
//
// Life: made by initWithFrame, filled, given a delegate and added to a window by its host;
// the window keeps it until it removes itself after a close tap or a success, and a request
// it sent keeps it until the reply is handled (a close tap while sending does not lose a
// book the server made or renamed). The blur is
// taken once, when it first enters a window. The delegate is held weakly: a panel whose host
// went away calls nobody. Thread: main thread only; time from the kit's clock.
class NewBookView : public QVBlurredFormPanel {
public:
    static constexpr const char* kNibName = "NewBookView";
    static constexpr int64_t kModeCreate = 0;
    static constexpr int64_t kModeEdit = 1;
    static constexpr int64_t kModeShow = 2;
    static constexpr size_t kMaxNameLength = 80;  // UTF-16 units
    // The upload's cap on the cover's JPEG (QVHttpJsonOperationManager::compressedPictureData).
    static constexpr int64_t kMaxCoverDataLength =
        QVHttpJsonOperationManager::kMaxPictureDataLength;
    static constexpr double kNameToastDuration = 1.0;
    static constexpr double kFailureToastDuration = 2.0;
    static constexpr const char* kEmptyNameMessage = "文集名不能为空";
    static constexpr const char* kLongNameMessage = "文集名过长";
    static constexpr const char* kDuplicateNameMessage = "您已有同名文集";

    explicit NewBookView(const CGRect& frame = CGRectZero);
    ~NewBookView() override;

    // The panel of the layout file "NewBookView" at frame, in create mode; nullptr when the
    // layout file gives none.
    static std::shared_ptr<NewBookView> initWithFrame(const CGRect& frame);

    // Opens a create-mode panel as large as host's view over that view's window, telling
    // host; nothing when the view is in no window.
    template <class T>
    requires(std::is_base_of_v<UIViewController, T>&&
                 std::is_base_of_v<NewBookViewDelegate, T>) static void showOver(T& host) {
        auto window = host.view()->window();
        auto panel = initWithFrame(host.view()->bounds());
        if (!panel || !window) return;
        panel->setDelegate(&host);
        window->addSubview(panel);
    }

    void awakeFromNib() override;
    // Shows book in mode 1 (edit) or 2 (read-only: no done button, the name untouchable).
    // Mode 0 only sets the mode.
    void fillDataWithBook(std::shared_ptr<Book> book, int64_t mode);

    // The photo picker (onTapChooseImage) is presented by the delegate when it is a view
    // controller; none opens in read-only mode or without such a delegate.
    void onTapDoneButton();
    // Checks the name field's text and sends the book.
    void onDone() override;
    void onSuccess(const Value& reply);
    void onFailInOperaton(const ServerAPI::Failure& failure);

    void setDelegate(std::weak_ptr<NewBookViewDelegate> delegate) {
        delegate_.set(std::move(delegate));
    }
    template <class T>
    requires(std::is_base_of_v<UIResponder, T>&&
                 std::is_base_of_v<NewBookViewDelegate, T>) void setDelegate(T* delegate) {
        delegate_.set(delegate);
    }
    std::shared_ptr<NewBookViewDelegate> delegate() const { return delegate_.lock(); }
    int64_t mode() const { return mode_; }
    const std::shared_ptr<Book>& editBook() const { return editBook_; }

    // Outlets, filled by the layout file (with backgroundImageView, button_close and
    // formView, which holds the cover, the name field and the done button).
    std::weak_ptr<UITextField> tfield_bookName;
    std::weak_ptr<UIView> view_underLine;
    std::weak_ptr<QVCircleLoadingView> loadingView;
    std::weak_ptr<UIView> coverView;
    std::weak_ptr<UIImageView> topImageView;
    std::weak_ptr<UIView> maskView;
    std::weak_ptr<UIButton> doneButton;

protected:
    std::shared_ptr<UIViewController> pickerHost() const override;
    bool isEditable() const override { return mode_ != kModeShow; }
    // The edited picture, else the original, becomes the cover.
    void didPickPicture(const UIImagePickerMediaInfo& info) override;
    // The cover is cleared; in create mode its placeholder shows again.
    void didCancelPicking() override;

private:
    // The name as it is sent: the field's text trimmed of spaces and tabs.
    std::string trimmedName() const;
    void showNameToast(const char* message);
    void showSending(bool sending);

    DelegateRef<NewBookViewDelegate> delegate_;
    int64_t mode_ = kModeCreate;
    std::shared_ptr<Book> editBook_;
};
