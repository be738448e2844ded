// Groups: filling a row (texts, attributed value, the line); the tap runs the action of the
// item shown.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/TouchDriver.h"
#include "platform/uikit/UINib.h"
#include "tests/ui/WidgetTesting.h"
#include "ui/QVBaseTableViewCell.h"

namespace {

// A screen that writes down which row's action reached it.
struct SettingsScreenDouble {
    std::vector<std::string> tapped;
};

// The item hands its target to the action as an untyped pointer, and the cast back is valid
// because the target given here is a SettingsScreenDouble. The lambda captures only the action's
// name. If it captured screen too, the row's item would keep the screen alive and the last step of
// the tap test would prove nothing.
QVSettingItem settingsItem(const std::shared_ptr<SettingsScreenDouble>& screen, std::string left,
                           std::string right, std::string action) {
    return QVSettingItem(
        std::move(left), std::move(right), screen, [action](const std::shared_ptr<void>& target) {
            static_cast<SettingsScreenDouble*>(target.get())->tapped.push_back(action);
        });
}

class QVBaseTableViewCellTest : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        QVBaseTableViewCell::nib();
        row_ = std::dynamic_pointer_cast<QVBaseTableViewCell>(
            UINib::loadNibNamed(QVBaseTableViewCell::kLayoutFileName, nullptr).front());
        // The row covers y from 100 to 150 across the width, so the taps at (180, 125) land in its
        // middle.
        row_->setFrame(CGRect::make(0, 100, 375, 50));
        window_->addSubview(row_);
    }
    std::shared_ptr<QVBaseTableViewCell> row_;
    std::shared_ptr<SettingsScreenDouble> screen_ = std::make_shared<SettingsScreenDouble>();
};

TEST_F(QVBaseTableViewCellTest, FillsTextsLineAndTheAttributedValueFirst) {
    EXPECT_EQ(row_->selectionStyle(), UITableViewCellSelectionStyleNone);
    QVSettingItem item = settingsItem(screen_, "清除缓存", "12.5M", "clear");
    item.needSeparatorLine = false;
    row_->fillDataWithItem(item);
    EXPECT_EQ(row_->leftLabel()->text(), "清除缓存");
    EXPECT_EQ(row_->rightLabel()->text(), "12.5M");
    EXPECT_TRUE(row_->separatorLine()->isHidden());

    // The plain value "12.5M" is still in the item, so seeing "v2.0" shows that the attributed
    // value wins when both are set.
    item.rightAttrString = NSAttributedString("v2.0");
    item.needSeparatorLine = true;
    row_->fillDataWithItem(item);
    EXPECT_EQ(row_->rightLabel()->text(), "v2.0");
    EXPECT_FALSE(row_->separatorLine()->isHidden());
}

TEST_F(QVBaseTableViewCellTest, AReusedRowRunsOnlyItsNewItemsAction) {
    // The row is filled twice with no tap in between. If the second fill added its action instead
    // of replacing the first, the list would also hold "feedback".
    row_->fillDataWithItem(settingsItem(screen_, "意见反馈", "", "feedback"));
    row_->fillDataWithItem(settingsItem(screen_, "退出登录", "", "logout"));
    TouchDriver touches(window_);
    touches.tap({180, 125});
    EXPECT_EQ(screen_->tapped, std::vector<std::string>{"logout"});
    screen_.reset();  // the screen has gone: a tap reaches nobody and does no harm
    // No screen is left to inspect, so this tap only has to return without crashing. Running the
    // action would mean a push_back through a pointer to nothing.
    touches.tap({180, 125});
}

}  // namespace
