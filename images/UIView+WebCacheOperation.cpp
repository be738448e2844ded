/*
 * Keeps a table of cancellable loads on each view, attached as an associated object under the
 * address of a constant. Setting an entry goes through the cancelling path, which takes the old
 * entry out before telling it to stop, while plain removal drops an entry and leaves its loads
 * running.
 */
#include "images/UIView+WebCacheOperation.h"
#include "platform/uikit/UIView.h"

namespace {
const char kOperationsKey = 0;  // its address keys the table in the view's side table

void cancelEntry(const WIWebImageOperationEntry& entry) {
    if (const auto* one = std::get_if<std::shared_ptr<WIWebImageOperation>>(&entry)) {
        if (*one) (*one)->cancel();
        return;
    }
    for (const auto& operation : std::get<std::vector<std::shared_ptr<WIWebImageOperation>>>(entry))
        if (operation) operation->cancel();
}
}  // namespace

WIWebImageOperationDictionary& operationDictionary(UIView& view) {
    using Table = std::shared_ptr<WIWebImageOperationDictionary>;
    if (Table* table = view.associatedObjectAs<Table>(&kOperationsKey)) return **table;
    view.setAssociatedObject(&kOperationsKey, std::make_shared<WIWebImageOperationDictionary>());
    return **view.associatedObjectAs<Table>(&kOperationsKey);
}

void wi_setImageLoadOperation(UIView& view, WIWebImageOperationEntry operation,
                              const std::string& key) {
    // Cancelling comes before the assignment, since writing over the slot would drop the old
    // load's handle while that load went on running.
    wi_cancelImageLoadOperationWithKey(view, key);
    operationDictionary(view)[key] = std::move(operation);
}

void wi_cancelImageLoadOperationWithKey(UIView& view, const std::string& key) {
    WIWebImageOperationDictionary& table = operationDictionary(view);
    auto it = table.find(key);
    if (it == table.end()) return;
    // Taken out first: a cancel may call back into the view's loads.
    WIWebImageOperationEntry entry = std::move(it->second);
    table.erase(it);
    cancelEntry(entry);
}

void wi_removeImageLoadOperationWithKey(UIView& view, const std::string& key) {
    operationDictionary(view).erase(key);
}
