#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/uikit/UIView.h"

// Layout files (the platform's nibs). A view, cell or screen "loaded from the layout file
// named after its class" is built here by a layout function registered under that name:
// the function makes the views (through the builder, so that the loader knows them), fills
// the owner's outlets, adds the constraints, and answers the top-level views in order.
// After it returns, every view the builder made hears awakeFromNib (in the order made).
//
//     UINib::registerLayout("QVTextNotificationView", [](UINibBuilder& b, UIResponder* owner) {
//         auto root = b.make<QVTextNotificationView>(CGRect::make(0, 0, 320, 480));
//         auto label = b.make<UILabel>();
//         root->messageLabel = label;  // an outlet (weak)
//         ...
//         return std::vector<std::shared_ptr<UIView>>{root};
//     });
//
// The owner is given by pointer, since views load their layout file in their own
// constructors; it may be null. Registration is by the code that loads the file (once,
// before the first load); registering a name again replaces its function.
// Thread: main thread only.
class UINibBuilder {
public:
    template <class T, class... Args>
    std::shared_ptr<T> make(Args&&... args) {
        auto view = std::make_shared<T>(std::forward<Args>(args)...);
        made_.push_back(view);
        return view;
    }
    // A view made elsewhere that should hear awakeFromNib like the others.
    void adopt(const std::shared_ptr<UIView>& view) {
        if (view) made_.push_back(view);
    }
    const std::vector<std::shared_ptr<UIView>>& made() const { return made_; }

private:
    std::vector<std::shared_ptr<UIView>> made_;
};

class UINib {
public:
    using LayoutFunction = std::function<std::vector<std::shared_ptr<UIView>>(UINibBuilder& builder,
                                                                              UIResponder* owner)>;

    static void registerLayout(std::string name, LayoutFunction function);
    static bool hasLayout(std::string_view name);
    // The layout file of that name, or nullptr when none is registered.
    static std::shared_ptr<UINib> nibWithNibName(std::string_view name);
    // NSBundle's loadNibNamed:owner:options:: the top-level views, or none (logged) when
    // no layout of that name exists.
    static std::vector<std::shared_ptr<UIView>> loadNibNamed(std::string_view name,
                                                             UIResponder* owner);

    // Builds the file afresh with the owner.
    std::vector<std::shared_ptr<UIView>> instantiateWithOwner(UIResponder* owner) const;
    const std::string& name() const { return name_; }

    UINib(std::string name, LayoutFunction function)
        : name_(std::move(name)), function_(std::move(function)) {}

private:
    std::string name_;
    LayoutFunction function_;
};
