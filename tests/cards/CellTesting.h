#pragma once

#include <memory>
#include <string>

#include "app/Book.h"
#include "app/User.h"
#include "platform/uikit/TouchDriver.h"
#include "platform/uikit/UINib.h"
#include "platform/uikit/UIWindow.h"

// For the suites of the list cells: cells loaded from their layout files into a window,
// taps on their views, and users as the server sends them.
namespace cards_test {

// The first view of the layout file as a T, placed at frame in window and laid out.
template <class T>
std::shared_ptr<T> loadCell(const std::shared_ptr<UINib>& nib, UIWindow& window,
                            const CGRect& frame) {
    auto cell = std::dynamic_pointer_cast<T>(nib->instantiateWithOwner(nullptr).at(0));
    if (!cell) return nullptr;
    cell->setFrame(frame);
    window.addSubview(cell);
    cell->layoutIfNeeded();
    return cell;
}

// A tap at the middle of view (or at a point of view's own coordinates).
inline void tapOn(const std::shared_ptr<UIWindow>& window, const UIView& view) {
    const CGRect box = view.convertRectToView(view.bounds(), nullptr);
    TouchDriver(window).tap(CGPoint{box.midX(), box.midY()});
}

inline std::shared_ptr<User> makeUser(const std::string& name, const std::string& avatar = {}) {
    auto user = std::make_shared<User>();
    user->uid = "u-" + name;
    user->userName = name;
    user->smallAvatarPath = avatar;
    return user;
}

inline std::shared_ptr<Book> makeBook(const std::string& name) {
    auto book = std::make_shared<Book>();
    book->bookName = name;
    return book;
}

}  // namespace cards_test
