/*
 * Keeps a process-wide table from names to layout functions and runs them to build views.
 * loadNibNamed looks up the name, wraps the function in a UINib and instantiates it. A UINib holds
 * its own copy of the function, so registering the name again does not alter existing UINib
 * objects.
 */
#include "platform/uikit/UINib.h"

#include <map>

#include "platform/foundation/NSLog.h"
#include "platform/uikit/MainThread.h"

namespace {

std::map<std::string, UINib::LayoutFunction, std::less<>>& layoutRegistry() {
    // Allocated once and not freed, so the table outlives static destruction.
    static auto* layouts = new std::map<std::string, UINib::LayoutFunction, std::less<>>;
    return *layouts;
}

}  // namespace

void UINib::registerLayout(std::string name, LayoutFunction function) {
    assertMainThread();
    layoutRegistry()[std::move(name)] = std::move(function);
}

bool UINib::hasLayout(std::string_view name) {
    return layoutRegistry().find(name) != layoutRegistry().end();
}

std::shared_ptr<UINib> UINib::nibWithNibName(std::string_view name) {
    auto it = layoutRegistry().find(name);
    if (it == layoutRegistry().end()) return nullptr;
    return std::make_shared<UINib>(it->first, it->second);
}

std::vector<std::shared_ptr<UIView>> UINib::loadNibNamed(std::string_view name,
                                                         UIResponder* owner) {
    auto nib = nibWithNibName(name);
    if (!nib) {
        // A string_view need not end in a zero byte, so the length is passed as the precision.
        NSLog("Could not load the layout file named \"%.*s\"", static_cast<int>(name.size()),
              name.data());
        return {};
    }
    return nib->instantiateWithOwner(owner);
}

std::vector<std::shared_ptr<UIView>> UINib::instantiateWithOwner(UIResponder* owner) const {
    assertMainThread();
    UINibBuilder builder;
    auto topLevel = function_ ? function_(builder, owner) : std::vector<std::shared_ptr<UIView>>{};
    // Waits until the function has returned, so awakeFromNib finds the outlets it filled.
    for (const auto& view : builder.made()) view->awakeFromNib();
    return topLevel;
}
