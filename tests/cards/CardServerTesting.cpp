/*
 * Starts the recording proxy before a test, and lets held replies go before the loads are drained.
 */
#include "tests/cards/CardServerTesting.h"

void CardServerTest::SetUp() {
    CardViewTest::SetUp();
    proxy_ = std::make_unique<DevServerProxy>(clock_);
    ASSERT_TRUE(proxy_->started()) << proxy_->startError();
}

void CardServerTest::TearDown() {
    if (proxy_) proxy_->holdReplies(false);
    CardViewTest::TearDown();
    proxy_.reset();
}
