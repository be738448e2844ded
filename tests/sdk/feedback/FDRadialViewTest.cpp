// The recording overlay's four states as the recorder's reports drive them, with a
// picture of each (scale 2 on a 375 x 667-point screen), and its countdown edges.
#include <cmath>

#include "platform/graphics/UIColor.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIWindow.h"
#include "sdk/feedback/FDRadialView.h"
#include "sdk/feedback/FDRecorder.h"
#include "tests/platform/uikit/UIKitTest.h"
#include "tests/support/PictureFiles.h"

namespace {

// Stands in for the feedback screen's use of the overlay: the last ten seconds of the
// 60-second limit count down, and the limit ends the recording.
class OverlayDrivingDelegate : public RecorderDelegate {
public:
    // Shares ownership of both objects, so they stay alive as long as the delegate does.
    OverlayDrivingDelegate(std::shared_ptr<FDRadialView> overlay,
                           std::shared_ptr<FDRecorder> recorder)
        : overlay_(std::move(overlay)), recorder_(std::move(recorder)) {}
    // A report at 50 s leaves 10 and starts the countdown, and one at 56.5 s leaves 3.5, which is
    // cut to 3. At exactly 60 s both conditions hold: the count is set to 0, then the recording
    // stops and the overlay hides. A report past 60 s skips the count but still stops.
    void updateDuration(double seconds) override {
        const double remaining = 60 - seconds;
        if (remaining >= 0 && remaining <= 10) overlay_->showCountSecondInfo(long(remaining));
        if (remaining <= 0) {
            recorder_->stopRecording();
            overlay_->setHidden(true);
        }
    }

private:
    std::shared_ptr<FDRadialView> overlay_;
    std::shared_ptr<FDRecorder> recorder_;
};

// Ties a real recorder to the overlay through the delegate, so advancing the virtual clock
// produces reports that move the countdown without the test calling it.
class FDRadialViewTest : public UIKitTest {
protected:
    void SetUp() override {
        UIKitTest::SetUp();
        window_ = std::make_shared<UIWindow>(CGRect{{0, 0}, {375, 667}});
        window_->setBackgroundColor(UIColor::whiteColor());
        window_->makeKeyAndVisible();
        // Centres the 150-point square on the screen, with its corner at (112.5, 258.5). The pixel
        // checks work out their points from the same expressions.
        overlay_ =
            std::make_shared<FDRadialView>(CGRect{{375 / 2.0 - 75, 667 / 2.0 - 75}, {150, 150}});
        overlay_->setHidden(true);
        window_->addSubview(overlay_);
        recorder_ = FDRecorder::create();
        // Made last because it needs both the overlay and the recorder.
        delegate_ = std::make_shared<OverlayDrivingDelegate>(overlay_, recorder_);
        recorder_->setDelegate(delegate_);
    }
    void TearDown() override {
        recorder_.reset();
        window_.reset();
        UIKitTest::TearDown();
    }
    void picture(const std::string& name) {
        settle();
        auto image = window_->renderImage();
        // Guards the dereferences below; on failure it leaves this helper, not the calling test.
        ASSERT_TRUE(image);
        EXPECT_EQ(image->scale(), 2);
        writePicture(*image, name);
    }
    // The overlay's grey 100 at 0.8 over white: 131, at a point of the window.
    bool overlayBackgroundAt(const UIImage& image, double x, double y) {
        // 0.8 * 100 + 0.2 * 255 = 131, which is 0x83 in each channel; the tolerance of 4 absorbs
        // rounding.
        return colorsNear(pixelAt(image, x, y), 0xFF838383, 4);
    }

    std::shared_ptr<UIWindow> window_;
    std::shared_ptr<FDRadialView> overlay_;
    std::shared_ptr<FDRecorder> recorder_;
    std::shared_ptr<OverlayDrivingDelegate> delegate_;
};

}  // namespace

TEST_F(FDRadialViewTest, StartsWithItsPictureAndAnEmptyCount) {
    EXPECT_EQ(overlay_->infoLabel()->text(), "00:00");
    // The label is wider than the overlay: 200 points starting at -25 put its centre at 75, the
    // middle of the 150-point square.
    EXPECT_EQ(overlay_->infoLabel()->frame(), (CGRect{{-25, 110}, {200, 30}}));
    EXPECT_EQ(overlay_->imageView()->frame(), (CGRect{{43, 30}, {64, 64}}));
    // Count and picture share one place, which is why showing the count later requires hiding the
    // picture.
    EXPECT_EQ(overlay_->countLabel()->frame(), overlay_->imageView()->frame());
    EXPECT_TRUE(overlay_->countLabel()->text().empty());
    EXPECT_FALSE(overlay_->closeButton());
    EXPECT_TRUE(overlay_->imageView()->image());
}

// Walks through a single recording from start to limit. The times add up across the steps: 3, 50,
// 56.5, 56.6, 59.9 and 60 s, so changing one advance shifts every later check.
TEST_F(FDRadialViewTest, RecordCancelBackCountdownAndTheLimit) {
    recorder_->startRecording();
    overlay_->showRecordInfo();
    overlay_->setHidden(false);
    clock_.advanceBy(3);
    EXPECT_EQ(overlay_->infoLabel()->text(), "手指上滑，取消发送");
    EXPECT_FALSE(overlay_->imageView()->isHidden());
    picture("FDRadialViewRecording.png");
    auto image = window_->renderImage();
    // This point is 5 points in from the overlay's left and bottom edges, below the text label, so
    // it shows plain background.
    EXPECT_TRUE(overlayBackgroundAt(*image, 375 / 2.0 - 70, 667 / 2.0 + 70));
    // 20 points below the top of the picture, on its centre line.
    EXPECT_TRUE(colorsNear(pixelAt(*image, 375 / 2.0, 667 / 2.0 - 75 + 30 + 20), 0xFFFFFFFF,
                           40));  // the microphone

    overlay_->showCancelInfo();  // the finger left the button
    EXPECT_EQ(overlay_->infoLabel()->text(), "松开手指，取消发送");
    picture("FDRadialViewCancel.png");
    overlay_->showRecordInfo();  // and came back
    EXPECT_EQ(overlay_->infoLabel()->text(), "手指上滑，取消发送");

    clock_.advanceBy(47);  // 50 s: ten seconds left
    EXPECT_TRUE(overlay_->imageView()->isHidden());
    EXPECT_FALSE(overlay_->countLabel()->isHidden());
    EXPECT_EQ(overlay_->countLabel()->text(), "10");
    EXPECT_EQ(overlay_->infoLabel()->text(), "限时倒数");
    clock_.advanceBy(6.5);
    EXPECT_EQ(overlay_->countLabel()->text(), "3");
    overlay_->showCancelInfo();  // outside the button: only until the next report
    EXPECT_EQ(overlay_->infoLabel()->text(), "松开手指，取消发送");
    // The next report, at 56.6 s, calls the countdown again and so replaces the cancel text.
    clock_.advanceBy(0.1);
    EXPECT_EQ(overlay_->infoLabel()->text(), "限时倒数");
    EXPECT_TRUE(overlay_->imageView()->isHidden());
    picture("FDRadialViewCountdown.png");

    clock_.advanceBy(3.3);  // 59.9 s
    // With 0.1 s left the cut value is already 0, so the count shows 0 shortly before the
    // recording really ends.
    EXPECT_EQ(overlay_->countLabel()->text(), "0");
    EXPECT_TRUE(recorder_->isRecording());
    clock_.advanceBy(0.1);  // 60 s: the limit ends the recording
    EXPECT_FALSE(recorder_->isRecording());
    EXPECT_TRUE(overlay_->isHidden());
    EXPECT_TRUE(recorder_->audioData());
    EXPECT_NEAR(recorder_->duration(), 60, 1e-6);
}

TEST_F(FDRadialViewTest, TooShortHidesItselfAfterEightTenths) {
    recorder_->startRecording();
    overlay_->showRecordInfo();
    overlay_->setHidden(false);
    clock_.advanceBy(0.5);
    recorder_->stopRecording();
    // Half a second is too short to be kept; having no audio is the situation the warning is shown
    // for.
    ASSERT_FALSE(recorder_->audioData());
    overlay_->showWarningView();
    EXPECT_EQ(overlay_->infoLabel()->text(), "说话时间太短");
    picture("FDRadialViewTooShort.png");
    // The two steps bracket the delay: still visible at 0.75 s, hidden by 0.85 s.
    clock_.advanceBy(0.75);
    EXPECT_FALSE(overlay_->isHidden());
    clock_.advanceBy(0.1);
    EXPECT_TRUE(overlay_->isHidden());
}
