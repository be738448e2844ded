#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/graphics/UIImage.h"

// Picture tests write what they render as PNG files for a person to look at. Header-only,
// for the suites of every module that draws (they link the graphics module; the support
// library itself does not).

// Where a person can look at the pictures of the picture tests: $VESK_TEST_OUTPUT_DIR, else
// "pictures" in the working folder (the build folder under ctest).
inline std::filesystem::path pictureFolder() {
    const char* dir = std::getenv("VESK_TEST_OUTPUT_DIR");
    std::filesystem::path folder = dir && *dir ? dir : "pictures";
    std::filesystem::create_directories(folder);
    return folder;
}

// Writes the image as PNG under pictureFolder() with the name.
inline void writePicture(const UIImage& image, const std::string& name) {
    auto png = image.PNGRepresentation();
    ASSERT_TRUE(png.has_value());
    const std::filesystem::path path = pictureFolder() / name;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(png->bytes()), std::streamsize(png->length()));
    EXPECT_TRUE(out.good()) << path;
}
