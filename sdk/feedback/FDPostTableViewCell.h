#pragma once

#include <memory>
#include <string>

#include "platform/foundation/NSDate.h"
#include "platform/foundation/Value.h"
#include "platform/uikit/UITableView.h"
#include "platform/uikit/UITableViewCell.h"

class UIButton;
class UIImageView;
class UILabel;

// Relative times of the thread's rows: "Just now", "%d minutes ago", "%d hours ago",
// "Yesterday", "The day before yesterday" (elapsed 24-hour periods), then "MM-dd" in the
// default time zone. Texts are keys of "FDFeedbackLocalizable".
std::string FDHumanableInfoFromDate(const NSDate& date);

// One row of the feedback thread: the text, or a voice button with its length, or a
// picture's thumbnail, over the relative time; a stripe on the left tells the user's own
// messages (grey 219) from the developers' replies (teal 15/176/170); a failed message is
// red. Thread: main thread only.
class FDPostTableViewCell : public UITableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "postCellId";

    explicit FDPostTableViewCell(std::string reuseIdentifier = kReuseIdentifier);

    const std::shared_ptr<UIButton>& playRecordButton() const { return playRecordButton_; }
    const std::shared_ptr<UIButton>& thumbImageButton();
    bool hasThumbImageButton() const { return thumbImageButton_ != nullptr; }
    const std::shared_ptr<UIImageView>& iconImageView() const { return iconImageView_; }
    const std::shared_ptr<UIView>& lineView() const { return lineView_; }
    const std::shared_ptr<UILabel>& durationLabel() const { return durationLabel_; }

    void configCell(const Value& item);
    void setDuration(double seconds);
    static std::string humanableInfoFromDate(const NSDate& date) {
        return FDHumanableInfoFromDate(date);
    }
    void layoutSubviews() override;

private:
    std::shared_ptr<UIButton> playRecordButton_, thumbImageButton_;
    std::shared_ptr<UIImageView> iconImageView_;
    std::shared_ptr<UIView> lineView_;
    std::shared_ptr<UILabel> durationLabel_;
};

// A chat bubble row (registered as "chatCellId"; the thread's rows use the post cell).
class FDChatTableViewCell : public UITableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "chatCellId";

    explicit FDChatTableViewCell(std::string reuseIdentifier = kReuseIdentifier);

    const std::shared_ptr<UIImageView>& messageBackgroundView() const {
        return messageBackgroundView_;
    }
    void setMessageBackgroundView(std::shared_ptr<UIImageView> view);
    bool isRightAlign() const { return isRightAlign_; }
    const std::shared_ptr<UILabel>& messageLabel() const { return messageLabel_; }
    const std::shared_ptr<UILabel>& timestampLabel() const { return timestampLabel_; }

    void configCell(const Value& item);
    static std::string humanableInfoFromDate(const NSDate& date) {
        return FDHumanableInfoFromDate(date);
    }
    void layoutSubviews() override;

private:
    std::shared_ptr<UIImageView> messageBackgroundView_;
    bool isRightAlign_ = false;
    std::shared_ptr<UILabel> messageLabel_, timestampLabel_;
};
