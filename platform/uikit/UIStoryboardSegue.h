#pragma once

#include <memory>
#include <string>

class UIViewController;

// A transition from one screen to another that a layout file names (the platform's
// UIStoryboardSegue): an identifier, the source and the destination, and perform(), which
// subclasses override to carry the transition out. The base perform() does nothing.
// The segue holds both controllers for its own short life.
// Thread: main thread only.
class UIStoryboardSegue {
public:
    UIStoryboardSegue(std::string identifier, std::shared_ptr<UIViewController> source,
                      std::shared_ptr<UIViewController> destination)
        : identifier_(std::move(identifier)),
          source_(std::move(source)),
          destination_(std::move(destination)) {}
    virtual ~UIStoryboardSegue() = default;

    const std::string& identifier() const { return identifier_; }
    const std::shared_ptr<UIViewController>& sourceViewController() const { return source_; }
    const std::shared_ptr<UIViewController>& destinationViewController() const {
        return destination_;
    }

    virtual void perform() {}

private:
    std::string identifier_;
    std::shared_ptr<UIViewController> source_;
    std::shared_ptr<UIViewController> destination_;
};
