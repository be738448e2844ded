// Groups: a saved image (PNG in the album, completion after the call on the main queue);
// refusals (access denied or restricted, no image), each reported as the album's error.
#include <gtest/gtest.h>

#include <vector>

#include "platform/device/ALAssetsLibrary.h"
#include "platform/device/DeviceFacts.h"
#include "platform/uikit/UIImageWriteToSavedPhotosAlbum.h"
#include "tests/platform/uikit/ControlTestSupport.h"

namespace {

// Saves images to the photo album of the test's own device folder and checks both what the
// completion receives and what the album then holds. Each completion call becomes one of these
// records, which save() gathers by letting the main run loop finish its turn. The refusal test
// first sets the photo access in the device facts, since that decides the error.
struct Outcome {
    std::shared_ptr<UIImage> image;
    std::optional<NSError> error;
};

class UIImageWriteToSavedPhotosAlbumTest : public UIKitTest {
protected:
    // Returns a list rather than one record, so callers can tell a missing or repeated completion
    // from a single one. The callback holds the local list by reference, so settle() has to run it
    // before this returns.
    std::vector<Outcome> save(const std::shared_ptr<UIImage>& image) {
        std::vector<Outcome> outcomes;
        UIImageWriteToSavedPhotosAlbum(image, [&](const auto& saved, const auto& error) {
            outcomes.push_back({saved, error});
        });
        EXPECT_TRUE(outcomes.empty());  // never inside the call
        settle();
        return outcomes;
    }
};

}  // namespace

TEST_F(UIImageWriteToSavedPhotosAlbumTest, SavesTheImageAsPNG) {
    auto image = solidImage(4, 3, 0xFF20A040);
    const auto outcomes = save(image);
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].image, image);
    EXPECT_FALSE(outcomes[0].error.has_value());
    const auto paths = ALAssetsLibrary::savedPhotoPaths();
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_TRUE(paths[0].ends_with("IMG_0001.PNG"));
    auto saved = UIImage::imageWithContentsOfFile(paths[0]);
    ASSERT_TRUE(saved);
    // PNG is lossless, so the opaque colour must come back exactly, with no tolerance.
    EXPECT_EQ(pixelAt(*saved, 2, 1), 0xFF20A040u);

    UIImageWriteToSavedPhotosAlbum(image);  // no completion: saved all the same
    settle();
    EXPECT_EQ(ALAssetsLibrary::savedPhotoPaths().size(), 2u);
}

TEST_F(UIImageWriteToSavedPhotosAlbumTest, RefusalsReachTheCompletionAsErrors) {
    struct Case {
        const char* name;
        DeviceFacts::PhotoLibraryAccess access;
        bool withImage;
        int64_t code;
    };
    // Each case has a single reason to fail: the two access cases pass a good image, and the case
    // without an image has full access.
    const Case cases[] = {
        {.name = "denied",
         .access = DeviceFacts::PhotoLibraryAccess::Denied,
         .withImage = true,
         .code = ALAssetsLibraryAccessUserDeniedError},
        {.name = "restricted",
         .access = DeviceFacts::PhotoLibraryAccess::Restricted,
         .withImage = true,
         .code = ALAssetsLibraryAccessGloballyDeniedError},
        {.name = "no image",
         .access = DeviceFacts::PhotoLibraryAccess::Authorized,
         .withImage = false,
         .code = ALAssetsLibraryWriteInvalidDataError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NSError factsError;
        ASSERT_TRUE(DeviceFacts::update([&](DeviceFacts& f) { f.photoLibraryAccess = c.access; },
                                        &factsError));
        const auto outcomes = save(c.withImage ? solidImage(2, 2, 0xFFFF0000) : nullptr);
        ASSERT_EQ(outcomes.size(), 1u);
        ASSERT_TRUE(outcomes[0].error.has_value());
        EXPECT_EQ(outcomes[0].error->domain, ALAssetsLibraryErrorDomain);
        EXPECT_EQ(outcomes[0].error->code, c.code);
    }
    // Checked after the loop, so it covers all three refusals: none left a file behind.
    EXPECT_TRUE(ALAssetsLibrary::savedPhotoPaths().empty());
}
