#pragma once

#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "images/WIWebImageOperation.h"

class UIView;

// The running image loads of a view, each under a text key (category
// UIView(WebCacheOperation)): a new load under a key cancels the one before it, which is
// what keeps a reused cell from showing the image it was loading for its last row.
// The table lives in the view's side table, made on first use.
// Thread: the thread that loads into the view (the main thread in the app).

// One entry: a single load, or a list of loads (one per animation frame).
using WIWebImageOperationEntry = std::variant<std::shared_ptr<WIWebImageOperation>,
                                              std::vector<std::shared_ptr<WIWebImageOperation>>>;
using WIWebImageOperationDictionary = std::map<std::string, WIWebImageOperationEntry>;

// The view's table of running loads.
WIWebImageOperationDictionary& operationDictionary(UIView& view);

// Cancels whatever runs under the key, then keeps the entry there.
void wi_setImageLoadOperation(UIView& view, WIWebImageOperationEntry operation,
                              const std::string& key);
// Cancels the entry under the key (every load of a list) and removes it; nothing when
// there is none.
void wi_cancelImageLoadOperationWithKey(UIView& view, const std::string& key);
// Removes the entry under the key without cancelling it.
void wi_removeImageLoadOperationWithKey(UIView& view, const std::string& key);
