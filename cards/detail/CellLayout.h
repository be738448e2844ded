#pragma once

#include <initializer_list>
#include <map>
#include <string>
#include <string_view>

class UIView;

namespace detail {

// Builds the constraints of a cell's layout file from visual format rows.
class CellLayout {
public:
    // Lets every named view be placed by constraints, then installs each row on holder.
    static void constrain(UIView& holder, const std::map<std::string, UIView*>& views,
                          std::initializer_list<std::string_view> rows);
};

}  // namespace detail
