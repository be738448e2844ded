#pragma once

#include <memory>

#include "platform/uikit/UITableView.h"
#include "platform/uikit/UITableViewCell.h"

class UINib;

// A placeholder head row with no behaviour of its own, from the layout file
// "BookInfoHeadCell" (an empty white row 44 points high). Thread: main thread only.
class BookInfoHeadCell : public UITableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "BookInfoHeadCell";

    using UITableViewCell::UITableViewCell;
    ~BookInfoHeadCell() override;

    static std::shared_ptr<UINib> nib();
};
