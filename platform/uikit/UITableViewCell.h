#pragma once

#include <memory>
#include <string>

#include "platform/uikit/UIView.h"

class UIButton;
class UIImageView;
class UILabel;
class UITableView;

// The cell layouts of the platform; the labels and image view exist in each as below.
enum UITableViewCellStyle {
    UITableViewCellStyleDefault,   // image, text label (no detail label)
    UITableViewCellStyleValue1,    // text label at the left, detail label at the right
    UITableViewCellStyleValue2,    // detail label after a narrow text label
    UITableViewCellStyleSubtitle,  // text label over the detail label, each as tall as its text
};

enum UITableViewCellSelectionStyle {
    UITableViewCellSelectionStyleNone = 0,
    UITableViewCellSelectionStyleBlue = 1,
    UITableViewCellSelectionStyleGray = 2,
    UITableViewCellSelectionStyleDefault = 3,
};

enum UITableViewCellEditingStyle {
    UITableViewCellEditingStyleNone = 0,
    UITableViewCellEditingStyleDelete = 1,
    UITableViewCellEditingStyleInsert = 2,
};

enum UITableViewCellSeparatorStyle {
    UITableViewCellSeparatorStyleNone = 0,
    UITableViewCellSeparatorStyleSingleLine = 1,
};

// A row of a table view (the platform's UITableViewCell).
//
// Views: contentView fills the cell (shifted left while the delete button shows) and holds
// what the cell shows; cells from layout files put their views there. backgroundView lies
// behind it; selectedBackgroundView replaces the background look while the cell is selected
// or highlighted and its selection style is not None (a light grey view unless set). The
// style's labels and image view are made on first use, in the content view, and laid out by
// the cell's layout pass. A hairline separator along the bottom edge follows the table's
// separator style, colour and inset.
// Selection: the table sets selected and highlighted (a touch highlights the cell, a lift
// selects its row, a drag cancels both). Highlighting also highlights the labels and image
// views inside the content view. Subclasses override the two-argument forms
// (setSelected(bool, bool), setHighlighted(bool, bool)) and call the base.
// Reuse: a cell that leaves the table goes back to the table's reuse queue unselected and
// unhighlighted; dequeueing it calls prepareForReuse before the table hands it out.
// Construction: (style, reuseIdentifier) as the platform's initWithStyle:reuseIdentifier:;
// a frame for cells built by layout files. Tables registered for an identifier set it on
// the cells they make.
// Thread: main thread only.
class UITableViewCell : public UIView {
public:
    static constexpr CGFloat kDeleteButtonWidth = 82;
    static constexpr NSTimeInterval kDeleteButtonDuration = 0.25;

    explicit UITableViewCell(UITableViewCellStyle style = UITableViewCellStyleDefault,
                             std::string reuseIdentifier = {});
    explicit UITableViewCell(const CGRect& frame);
    ~UITableViewCell() override;

    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    UITableViewCellStyle style() const { return style_; }

    const std::shared_ptr<UIView>& contentView() const { return contentView_; }
    // The style's views, made on first use (detailTextLabel is nullptr in the default style).
    std::shared_ptr<UILabel> textLabel();
    std::shared_ptr<UILabel> detailTextLabel();
    std::shared_ptr<UIImageView> imageView();

    const std::shared_ptr<UIView>& backgroundView() const { return backgroundView_; }
    void setBackgroundView(std::shared_ptr<UIView> view);
    // The look of a selected cell; made (light grey) on first use.
    std::shared_ptr<UIView> selectedBackgroundView();
    void setSelectedBackgroundView(std::shared_ptr<UIView> view);

    UITableViewCellSelectionStyle selectionStyle() const { return selectionStyle_; }
    void setSelectionStyle(UITableViewCellSelectionStyle style);
    bool isSelected() const { return selected_; }
    void setSelected(bool selected) { setSelected(selected, false); }
    virtual void setSelected(bool selected, bool animated);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted) { setHighlighted(highlighted, false); }
    virtual void setHighlighted(bool highlighted, bool animated);

    // Called before the table hands out this cell again. Default: nothing.
    virtual void prepareForReuse() {}

    // Whether the swipe-to-delete button shows.
    bool showingDeleteConfirmation() const { return deleteButton_ != nullptr; }
    // The button itself while it shows, else nullptr.
    const std::shared_ptr<UIButton>& deleteConfirmationButton() const { return deleteButton_; }

    void layoutSubviews() override;
    void touchesBegan(const UITouchSet& touches, const UIEvent* event) override;
    void touchesMoved(const UITouchSet& touches, const UIEvent* event) override;
    void touchesEnded(const UITouchSet& touches, const UIEvent* event) override;
    void touchesCancelled(const UITouchSet& touches, const UIEvent* event) override;

private:
    friend class UITableView;

    void build();
    void updateSelectionLook();
    // For the table.
    void setReuseIdentifier(std::string identifier) { reuseIdentifier_ = std::move(identifier); }
    void attach(UITableView* table) { table_ = table; }
    // The width the table's section index covers at the right: the content narrows by it.
    void setIndexReserve(CGFloat width) {
        if (indexReserve_ == width) return;
        indexReserve_ = width;
        setNeedsLayout();
    }
    void configureSeparator(bool shown, const std::shared_ptr<UIColor>& color,
                            const UIEdgeInsets& inset);
    void showDeleteButton(const std::string& title, bool animated);
    void hideDeleteButton(bool animated);
    void deleteTapped();
    void resetForQueue();

    std::string reuseIdentifier_;
    CGFloat indexReserve_ = 0;
    UITableViewCellStyle style_ = UITableViewCellStyleDefault;
    ResponderRef<UITableView> table_;
    std::shared_ptr<UIView> contentView_;
    std::shared_ptr<UIView> backgroundView_;
    std::shared_ptr<UIView> selectedBackgroundView_;
    std::shared_ptr<UILabel> textLabel_, detailTextLabel_;
    std::shared_ptr<UIImageView> imageView_;
    std::shared_ptr<UIView> separator_;
    UIEdgeInsets separatorInset_;
    std::shared_ptr<UIButton> deleteButton_;
    UITableViewCellSelectionStyle selectionStyle_ = UITableViewCellSelectionStyleDefault;
    bool selected_ = false;
    bool highlighted_ = false;
    bool touchDown_ = false;
};
