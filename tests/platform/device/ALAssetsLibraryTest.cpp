// Groups: saving (PNG, JPEG and GIF bytes become numbered files, the completion gets
// the asset URL after the call returns); refusals (bytes that are no image, a denied or
// restricted album: the completion gets the platform's error and nothing is written).
#include <gtest/gtest.h>

#include "platform/device/ALAssetsLibrary.h"
#include "platform/device/DeviceFacts.h"
#include "platform/foundation/NSFileContents.h"
#include "platform/foundation/NSRunLoop.h"
#include "tests/support/TemporaryDevice.h"

namespace {

// Writes image bytes to the photo album of a temporary device and checks both what the completion
// receives and which files exist afterwards. The save helper turns the asynchronous call into a
// plain one: it starts the write, runs the main loop until the completion has filled an Outcome,
// and returns a copy. The byte constants hold only the opening bytes of each format, so a save
// depends on the signature and not on a whole picture.
const Data kPNG{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
const Data kJPEG{0xff, 0xd8, 0xff, 0xe0, 0, 16, 'J', 'F', 'I', 'F'};
const Data kGIF = Data::fromString("GIF89a\x01\x00\x01\x00");

// The flag is kept apart from the two optionals, so that a completion that never ran differs from
// one that passed neither URL nor error.
struct Outcome {
    bool called = false;
    std::optional<NSURL> url;
    std::optional<NSError> error;
};

}  // namespace

class ALAssetsLibraryTest : public ::testing::Test {
protected:
    Outcome save(const Data& bytes) {
        // Shared with the completion, which could still run after the wait below has given up and
        // this function has returned. A reference to a local would then dangle.
        auto outcome = std::make_shared<Outcome>();
        // The library object is a temporary and is gone when this statement ends, so the
        // completion has to work without it.
        ALAssetsLibrary().writeImageDataToSavedPhotosAlbum(
            bytes, [outcome](const std::optional<NSURL>& url, const std::optional<NSError>& error) {
                outcome->called = true;
                outcome->url = url;
                outcome->error = error;
            });
        EXPECT_FALSE(outcome->called);  // the completion comes later, on the main queue
        // The wait is limited. If it runs out, the flag is still false, and the callers that check
        // it stop there.
        NSRunLoop::mainRunLoop()->runUntil([&] { return outcome->called; }, 5);
        return *outcome;
    }

    TemporaryDevice device_;
};

TEST_F(ALAssetsLibraryTest, SavesImagesAsNumberedPhotos) {
    EXPECT_EQ(ALAssetsLibrary::authorizationStatus(),
              ALAssetsLibrary::ALAuthorizationStatusAuthorized);
    const Outcome png = save(kPNG);
    ASSERT_TRUE(png.called);
    EXPECT_FALSE(png.error);
    ASSERT_TRUE(png.url);
    EXPECT_EQ(png.url->scheme(), "assets-library");
    EXPECT_TRUE(png.url->query()->ends_with("&ext=PNG"));
    save(kJPEG);
    save(kGIF);

    // One counter runs across the formats in the order of saving, and the extension follows the
    // bytes: JPEG data becomes JPG.
    const auto paths = ALAssetsLibrary::savedPhotoPaths();
    ASSERT_EQ(paths.size(), 3u);
    EXPECT_EQ(paths[0], device_.path() + "/photos/DCIM/100APPLE/IMG_0001.PNG");
    EXPECT_EQ(paths[1], device_.path() + "/photos/DCIM/100APPLE/IMG_0002.JPG");
    EXPECT_EQ(paths[2], device_.path() + "/photos/DCIM/100APPLE/IMG_0003.GIF");
    // The file holds the bytes exactly as given; they are not encoded again.
    EXPECT_EQ(dataWithContentsOfFile(paths[1]), kJPEG);
}

TEST_F(ALAssetsLibraryTest, RefusalsReachTheCompletionAndWriteNothing) {
    struct Case {
        const char* name;
        DeviceFacts::PhotoLibraryAccess access;
        Data bytes;
        int64_t code;
    };
    // Each case has one reason for refusal: bad bytes come with access granted, and refused access
    // comes with valid PNG bytes. The code can then be traced to that reason.
    const Case cases[] = {
        {.name = "no image",
         .access = DeviceFacts::PhotoLibraryAccess::Authorized,
         .bytes = Data::fromString("<html>"),
         .code = ALAssetsLibraryWriteInvalidDataError},
        {.name = "empty",
         .access = DeviceFacts::PhotoLibraryAccess::Authorized,
         .bytes = Data(),
         .code = ALAssetsLibraryWriteInvalidDataError},
        {.name = "user denied",
         .access = DeviceFacts::PhotoLibraryAccess::Denied,
         .bytes = kPNG,
         .code = ALAssetsLibraryAccessUserDeniedError},
        {.name = "restricted",
         .access = DeviceFacts::PhotoLibraryAccess::Restricted,
         .bytes = kPNG,
         .code = ALAssetsLibraryAccessGloballyDeniedError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set for each case because the device is shared by the whole loop, and a denial would
        // otherwise carry over.
        ASSERT_TRUE(DeviceFacts::update([&](DeviceFacts& f) { f.photoLibraryAccess = c.access; }));
        const Outcome outcome = save(c.bytes);
        ASSERT_TRUE(outcome.called);
        EXPECT_FALSE(outcome.url);
        ASSERT_TRUE(outcome.error);
        EXPECT_TRUE(outcome.error->is(ALAssetsLibraryErrorDomain, c.code));
    }
    // Checked once after the loop, which is enough because none of the cases may leave a file.
    EXPECT_TRUE(ALAssetsLibrary::savedPhotoPaths().empty());
}
