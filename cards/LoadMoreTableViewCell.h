#pragma once

#include <memory>
#include <string_view>

#include "platform/uikit/UICollectionView.h"
#include "platform/uikit/UICollectionViewCell.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UITableView.h"
#include "platform/uikit/UITableViewCell.h"
#include "ui/QVCircleLoadingView.h"

class UINib;

// The last row of a paged list, in one of three states that each call puts it wholly in:
// a breathing circle while the next page loads (showCircleView), a centred text at the
// list's end (showText: nothing or "" shows "- End -"; the circle is hidden but keeps
// breathing), or nothing (showNothing: the circle stops). LoadMoreTableViewCell and
// LoadMoreCollectionViewCell are twins for tables and collections, each from its own layout
// file, registered under its class name. Thread: main thread only.
class LoadMoreTableViewCell : public UITableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "LoadMoreTableViewCell";
    static constexpr const char* kEndText = "- End -";

    using UITableViewCell::UITableViewCell;
    ~LoadMoreTableViewCell() override;

    static std::shared_ptr<UINib> nib();

    void showText(std::string_view text);
    void showCircleView();
    void showNothing();
    void awakeFromNib() override;

    std::weak_ptr<QVCircleLoadingView> circleLoadingView;
    std::weak_ptr<UILabel> centerTextLabel;
};

class LoadMoreCollectionViewCell : public UICollectionViewCell {
public:
    static constexpr const char* kReuseIdentifier = "LoadMoreCollectionViewCell";

    using UICollectionViewCell::UICollectionViewCell;
    ~LoadMoreCollectionViewCell() override;

    static std::shared_ptr<UINib> nib();

    void showText(std::string_view text);
    void showCircleView();
    void showNothing();
    void awakeFromNib() override;

    std::weak_ptr<QVCircleLoadingView> circleView;
    std::weak_ptr<UILabel> centerTextLabel;
};
