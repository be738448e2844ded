// The photos scripts/run draws into a new phone's album (scripts/draw-album-pictures): the
// phone's album finds them, oldest first, each decodes to a picture of its own shape, and a
// second drawing numbers its photos after those already there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>

#include "platform/device/ALAssetsLibrary.h"
#include "platform/graphics/UIImage.h"
#include "tests/support/TemporaryDevice.h"

TEST(AlbumPicturesTest, ANewPhonesAlbumGetsPhotosThatDecode) {
    const char* resources = std::getenv("VESK_RESOURCES_DIR");
    ASSERT_TRUE(resources && *resources) << "set VESK_RESOURCES_DIR";
    const std::filesystem::path script =
        std::filesystem::path(resources).parent_path() / "scripts" / "draw-album-pictures";
    ASSERT_TRUE(std::filesystem::exists(script)) << script;
    TemporaryDevice device;
    const std::string album = device.path() + "/photos/DCIM/100APPLE";
    const std::string command = "python3 '" + script.string() + "' '" + album + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    std::vector<std::string> photos = ALAssetsLibrary::savedPhotoPaths();
    ASSERT_EQ(photos.size(), 4u);
    std::set<std::pair<double, double>> shapes;
    for (const std::string& path : photos) {
        SCOPED_TRACE(path);
        auto image = UIImage::imageWithContentsOfFile(path);
        ASSERT_TRUE(image);
        EXPECT_GE(std::min(image->size().width, image->size().height), 300);
        shapes.insert({image->size().width, image->size().height});
    }
    EXPECT_EQ(shapes.size(), 4u);  // landscape, portrait, square, wide
    EXPECT_TRUE(photos.front().ends_with("/IMG_0001.PNG")) << photos.front();

    ASSERT_EQ(std::system(command.c_str()), 0);
    photos = ALAssetsLibrary::savedPhotoPaths();
    ASSERT_EQ(photos.size(), 8u);
    EXPECT_TRUE(photos.back().ends_with("/IMG_0008.PNG")) << photos.back();
}
