#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "platform/uikit/UIView.h"
#include "ui/QVActioinSheetImageItem.h"

class UIImage;
class UILabel;

// A titled grid of picture buttons (QVActioinSheetImageItem) in the action sheet: a white
// view with an optional 44-point title line (system font 13, black, centred) and lines of
// 100-point cells, `column` to a line. The sheet reserves 144 points for a group (the title
// and one line); further lines lie below that and the sheet does not grow for them.
// The group keeps its buttons only as subviews, in the order they were added.
// Thread: main thread only.
class QVActionSheetGroupItem : public UIView {
public:
    static constexpr CGFloat kTitleHeight = 44;
    static constexpr CGFloat kCellHeight = 100;
    static constexpr int64_t kDefaultColumns = 4;

    explicit QVActionSheetGroupItem(const CGRect& frame = CGRectZero);

    // initWithTitle:: a white group; a non-empty title gets the title label, an empty one
    // leaves titleLabel null and the buttons start at the group's top.
    static std::shared_ptr<QVActionSheetGroupItem> initWithTitle(const std::string& title);

    // Adds a picture button made of these (QVActioinSheetImageItem::initWithImage).
    template <class Target, class Method>
    void addItemWithTitle(const std::string& title, std::shared_ptr<UIImage> image, Target&& target,
                          Method action) {
        addSubview(QVActioinSheetImageItem::initWithImage(std::move(image), title,
                                                          std::forward<Target>(target), action));
    }
    void addItemWithTitle(const std::string& title, std::shared_ptr<UIImage> image,
                          std::function<void()> action) {
        addSubview(
            QVActioinSheetImageItem::initWithImage(std::move(image), title, std::move(action)));
    }

    // Takes the frame and lays the title and the buttons out in it: cells frame width /
    // column wide, left to right, a new line when less than one point is left on the line.
    // A column of 0 or less becomes kDefaultColumns.
    void doLayoutWithFrame(const CGRect& frame);

    // Picture buttons per line; 0 or less means kDefaultColumns.
    int64_t column = 0;
    std::shared_ptr<UILabel> titleLabel;
};
