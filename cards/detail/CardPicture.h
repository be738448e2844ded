#pragma once

#include <memory>
#include <string_view>

class UIImageView;

namespace detail {

// Puts a card's picture into an image view.
class CardPicture {
public:
    // Starts loading the picture at picPath into view (through the web image loader, which
    // first cancels the view's earlier load). A path that is empty, not a URL, or not an
    // http or https address (it comes from the server) loads nothing: the view's earlier
    // load is cancelled and its picture cleared, so a reused view never shows the picture
    // of the card it showed before.
    static void load(const std::shared_ptr<UIImageView>& view, std::string_view picPath);
    // Cancels the view's pending load and clears its picture.
    static void clear(UIImageView& view);
};

}  // namespace detail
