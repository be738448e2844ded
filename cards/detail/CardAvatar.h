#pragma once

#include <memory>

class UIImageView;
class User;

namespace detail {

// The avatar rule of the cells: the user's small avatar loads into the view; a user
// without one (or no user) clears the view and cancels the load still running for the
// row's previous user, so a reused row never shows another user's avatar. Addresses other
// than http and https are not loaded (they come from the server).
class CardAvatar {
public:
    static void show(const std::shared_ptr<UIImageView>& view, const User* user);
};

}  // namespace detail
