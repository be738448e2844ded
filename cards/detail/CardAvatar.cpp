/*
 * Hands CardPicture the user's small avatar path, or an empty path when there is no user.
 */
#include "cards/detail/CardAvatar.h"

#include "app/User.h"
#include "cards/detail/CardPicture.h"

namespace detail {

void CardAvatar::show(const std::shared_ptr<UIImageView>& view, const User* user) {
    CardPicture::load(view, user ? std::string_view(user->smallAvatarPath) : std::string_view());
}

}  // namespace detail
