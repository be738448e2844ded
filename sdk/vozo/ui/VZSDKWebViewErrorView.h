#pragma once

#include <memory>

#include "platform/foundation/NSError.h"
#include "platform/uikit/UIView.h"

class UIButton;
class UIImageView;
class UILabel;

// The panel that covers the library's web view after a failed load: a picture, a fixed
// text and a "重新加载" button. The button does not reload by itself: VZSDKWebView passes
// its press to its delegate. Main thread.
class VZSDKWebViewErrorView : public UIView {
public:
    static constexpr const char* kDescription = "网络出错啦，请点击按钮重新加载";
    static constexpr int64_t kImageViewTag = 10;

    explicit VZSDKWebViewErrorView(const CGRect& frame = CGRectZero);

    // Shows the panel with the fixed text, whatever the error says.
    void showError(const NSError& error);
    void hide();

    const std::shared_ptr<UIImageView>& imageView() const { return imageView_; }
    const std::shared_ptr<UILabel>& descriptionLabel() const { return descriptionLabel_; }
    const std::shared_ptr<UIView>& buttonsContainer() const { return buttonsContainer_; }
    const std::shared_ptr<UIButton>& retryButton() const { return retryButton_; }

    void layoutSubviews() override;
    // Stacks the picture, the text and the button (gaps of 30 points, 20 in landscape,
    // where the picture shows at half height) about the x of 160 (240 in landscape) and
    // centres the stack vertically.
    void layout();

private:
    std::shared_ptr<UIImageView> imageView_;
    std::shared_ptr<UILabel> descriptionLabel_;
    std::shared_ptr<UIView> buttonsContainer_;
    std::shared_ptr<UIButton> retryButton_;
};
