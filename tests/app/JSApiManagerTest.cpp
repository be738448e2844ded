// Groups: the command table; the answer for every form of address.
#include <gtest/gtest.h>

#include "app/JSApiManager.h"

TEST(JSApiManagerTest, HoldsTheSaveImageCommandAlone) {
    const auto manager = JSApiManager::sharedInstance();
    EXPECT_EQ(manager, JSApiManager::sharedInstance());
    EXPECT_EQ(manager->jsApiList, (decltype(manager->jsApiList){{"qvsaveimg:", 1}}));
}

// No command has an action, so a page's own navigation always goes ahead: a known command
// after the first colon included.
TEST(JSApiManagerTest, HandlesNoAddress) {
    for (const char* url : {"qvsaveimg:", "vesk:qvsaveimg:", "https://example.com/", "no colon", "",
                            ":", "tail:", "a:b:qvsaveimg:", "js:QVSAVEIMG:"}) {
        SCOPED_TRACE(url);
        EXPECT_FALSE(JSApiManager::sharedInstance()->canHandleUrl(url));
    }
}
