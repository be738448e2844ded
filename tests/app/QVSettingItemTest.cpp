// Groups: row defaults and the action sent to a weakly held target.
#include <gtest/gtest.h>

#include "app/QVSettingItem.h"

TEST(QVSettingItemTest, SendsItsActionOnlyWhileTheTargetLives) {
    auto screen = std::make_shared<int>(0);
    QVSettingItem item("退出登录", "", screen, [](const std::shared_ptr<void>& target) {
        ++*std::static_pointer_cast<int>(target);
    });
    EXPECT_TRUE(item.needSeparatorLine);
    EXPECT_FALSE(item.needTopMargin);
    EXPECT_FALSE(item.rightAttrString);
    EXPECT_TRUE(item.sendAction());
    EXPECT_EQ(*screen, 1);

    std::weak_ptr<int> watch = screen;
    screen.reset();
    EXPECT_TRUE(watch.expired());  // the row does not keep its screen alive
    EXPECT_FALSE(item.sendAction());
    EXPECT_FALSE(QVSettingItem().sendAction());
}
