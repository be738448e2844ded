#pragma once

#include <optional>

#include "platform/foundation/Data.h"
#include "platform/foundation/NSError.h"
#include "sdk/feedback/FDDataManager.h"
#include "sdk/feedback/FDFeedback.h"
#include "sdk/feedback/FDVoiceCodec.h"
#include "tests/platform/uikit/UIKitTest.h"
#include "tests/sdk/feedback/FakeFeedbackService.h"

// A codec that stands in for the outside voice codec: "OPUS" then the WAV's length.
class StandInVoiceCodec : public FDVoiceCodec {
public:
    bool isAudioEnabled() override { return true; }
    std::optional<Data> wavToOpus(const Data& wav) override {
        return Data::fromString("OPUS" + std::to_string(wav.length()));
    }
};

// A test of the feedback library on the fake service and virtual time, with a fresh device.
class FeedbackServiceTest : public UIKitTest {
protected:
    void SetUp() override {
        UIKitTest::SetUp();
        FDFeedback::setCheckNotification(true);
        data_ = FDDataManager::sharedInstance();
    }
    void TearDown() override {
        FDVoiceCodecs::registerCodec(FDVoiceCodecs::kOpus, nullptr);
        data_->waitForSaves();
        data_.reset();
        UIKitTest::TearDown();
    }
    // Runs the main run loop until the predicate holds (background requests take real time).
    bool waitFor(const std::function<bool()>& predicate) { return clock_.runUntil(predicate, 20); }
    // The block's result, once it came.
    struct Outcome {
        bool done = false;
        std::optional<Value> reply;
        std::optional<NSError> error;
    };
    FDDataManager::ReplyBlock record(Outcome& outcome) {
        return [&outcome](std::optional<Value> reply, std::optional<NSError> error) {
            outcome = {true, std::move(reply), std::move(error)};
        };
    }
    void waitFor(Outcome& outcome) {
        ASSERT_TRUE(waitFor([&] { return outcome.done; }));
    }

    FakeFeedbackService service_;
    std::shared_ptr<FDDataManager> data_;
};
