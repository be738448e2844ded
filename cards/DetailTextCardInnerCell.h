#pragma once

#include <memory>

#include "platform/uikit/UITableView.h"
#include "platform/uikit/UITableViewCell.h"

class TextCard;
class UIImage;
class UINib;
class VESKTextCardView_Detail;

// The card row of a card detail page: the detail card view, as tall as the card it shows.
// From the layout file "DetailTextCardInnerCell". It keeps neither its card nor its view
// alive (the view tree does). Thread: main thread only.
class DetailTextCardInnerCell : public UITableViewCell {
public:
    static constexpr const char* kLayoutFileName = "DetailTextCardInnerCell";

    using UITableViewCell::UITableViewCell;
    ~DetailTextCardInnerCell() override;

    static std::shared_ptr<UINib> nib();

    void fillDataWithTextCard(const std::shared_ptr<TextCard>& card);
    // The card view's height.
    double getFittingContentHeight() const;
    std::shared_ptr<UIImage> getSharedImage(int64_t position);

    void awakeFromNib() override;

    std::weak_ptr<VESKTextCardView_Detail> detailTextCardView;
    std::weak_ptr<TextCard> textCard;
};
