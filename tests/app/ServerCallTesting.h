#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "app/ServerAPI.h"
#include "platform/foundation/Value.h"
#include "tests/support/VirtualTimeTest.h"

// For the suites that call a server through ServerAPI's blocks on virtual time: run makes
// one call and waits for its outcome.
class ServerCallTest : public VirtualTimeTest {
protected:
    // What the call's blocks saw.
    struct Outcome {
        int calls = 0;
        std::optional<Value> reply;
        std::optional<ServerAPI::Failure> failure;
    };

    // Makes the call and waits for its one outcome (checked: none inside the call, one in
    // all).
    Outcome run(const std::function<void(ServerAPI::SuccessBlock, ServerAPI::FailureBlock)>& call) {
        auto outcome = std::make_shared<Outcome>();
        call(
            [outcome](const Value& reply) {
                ++outcome->calls;
                outcome->reply = reply;
            },
            [outcome](const ServerAPI::Failure& failure) {
                ++outcome->calls;
                outcome->failure = failure;
            });
        EXPECT_EQ(outcome->calls, 0) << "never inside the call";
        EXPECT_TRUE(clock_.runUntil([&] { return outcome->calls > 0; }));
        clock_.settle();
        EXPECT_EQ(outcome->calls, 1);
        return *outcome;
    }
};
