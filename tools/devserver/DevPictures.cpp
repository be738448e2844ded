/*
 * Keeps pictures as files in one folder and finds them again by name. Uploads and scaled copies
 * both get a random name from freshName and reach the disk through write, which puts the bytes in
 * a temporary file and renames it. Writing, removing and looking up all test the name with
 * isPlainName before they build a path, and that test is what keeps them inside the folder. The
 * folder has to exist before anything is stored, which prepare sees to.
 */
#include "tools/devserver/DevPictures.h"

#include <filesystem>
#include <fstream>

#include "platform/graphics/CGContext.h"
#include "platform/graphics/UIImage.h"
#include "platform/security/SecRandom.h"

namespace fs = std::filesystem;

namespace {

bool isJPEG(std::string_view bytes) { return bytes.starts_with("\xFF\xD8\xFF"); }
bool isPNG(std::string_view bytes) { return bytes.starts_with("\x89PNG\r\n\x1A\n"); }

// Twelve random bytes give 24 hex digits, so with ".jpg" the name has 28 characters and passes
// isPlainName.
std::string freshName(std::string_view extension) {
    return SecRandom::bytes(12).hexString() + std::string(extension);
}

}  // namespace

// A folder that is already there counts as success, so this can run at each start. error may be
// null.
bool DevPictures::prepare(std::string* error) const {
    std::error_code ec;
    fs::create_directories(folder_, ec);
    if (ec || !fs::is_directory(folder_)) {
        if (error) *error = "cannot create the picture folder " + folder_;
        return false;
    }
    return true;
}

// The cheap tests of size and leading bytes come before the decode. An upload of exactly
// kMaxUploadBytes is still accepted.
std::optional<std::string> DevPictures::storeUpload(std::string_view bytes) const {
    if (bytes.empty() || bytes.size() > kMaxUploadBytes) return std::nullopt;
    const char* extension = isJPEG(bytes) ? ".jpg" : isPNG(bytes) ? ".png" : nullptr;
    if (!extension) return std::nullopt;
    Data data(bytes.data(), bytes.size());
    // The decoded image is only proof that the bytes are a picture; the file keeps the uploaded
    // bytes unchanged.
    if (!UIImage::imageWithData(data)) return std::nullopt;
    std::string name = freshName(extension);
    if (!write(name, data)) return std::nullopt;
    return name;
}

std::optional<std::string> DevPictures::storeScaledCopy(const std::string& name,
                                                        int maxSide) const {
    std::optional<std::string> path = pathForName(name);
    if (!path || maxSide < 1) return std::nullopt;
    std::ifstream in(*path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto image = UIImage::imageWithData(Data(bytes.data(), bytes.size()));
    if (!image) return std::nullopt;
    const CGSize size = image->size();
    // The cap of 1.0 means a small picture is never enlarged. With maxSide 300, a 1200 by 800
    // picture gets scale 0.25 and becomes 300 by 200.
    const double scale = std::min(1.0, maxSide / std::max(size.width, size.height));
    // A very thin picture would round to a side of zero: 2000 by 2 at maxSide 100 gives a height
    // of 0.1, which is raised to 1.
    const auto width = static_cast<size_t>(std::max(1.0, std::round(size.width * scale)));
    const auto height = static_cast<size_t>(std::max(1.0, std::round(size.height * scale)));
    auto context = CGBitmapContext::create(width, height, 8, 0, CGColorSpace::createDeviceRGB(),
                                           kCGImageAlphaNoneSkipFirst);
    if (!context) return std::nullopt;
    // The image draws upright in a flipped space; the bitmap context is y-up.
    context->translateCTM(0, static_cast<CGFloat>(height));
    // Together with the move above, this maps y to height - y. Scaling first would turn the move
    // around and put the picture outside the bitmap.
    context->scaleCTM(1, -1);
    image->drawInContext(*context, CGRect{{0, 0}, {CGFloat(width), CGFloat(height)}});
    auto small = std::make_shared<UIImage>(context->createImage(), 1, UIImageOrientationUp);
    std::optional<Data> jpeg = small->JPEGRepresentation(0.8);
    if (!jpeg) return std::nullopt;
    std::string smallName = freshName(".jpg");
    if (!write(smallName, *jpeg)) return std::nullopt;
    return smallName;
}

bool DevPictures::write(const std::string& name, const Data& bytes) const {
    if (!isPlainName(name)) return false;
    const fs::path target = fs::path(folder_) / name;
    // The leading dot and the ".part" ending both fail isPlainName, so pathForName never finds a
    // half-written file. It lies in the same folder so that the rename stays within one file
    // system.
    const fs::path temporary = fs::path(folder_) / ("." + name + ".part");
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.bytes()),
                  static_cast<std::streamsize>(bytes.length()));
        if (!out) return false;
    }
    std::error_code ec;
    fs::rename(temporary, target, ec);
    if (ec) fs::remove(temporary, ec);
    return !ec;
}

bool DevPictures::exists(const std::string& name) const { return pathForName(name).has_value(); }

void DevPictures::remove(const std::string& name) const {
    if (!isPlainName(name)) return;
    std::error_code ec;
    fs::remove(fs::path(folder_) / name, ec);
}

// Both a name that is not plain and a plain name with no regular file behind it, such as a
// folder's, give nullopt.
std::optional<std::string> DevPictures::pathForName(std::string_view name) const {
    if (!isPlainName(name)) return std::nullopt;
    fs::path path = fs::path(folder_) / std::string(name);
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return std::nullopt;
    return path.string();
}

// Treating everything but ".png" as JPEG fits plain names, which end in one or the other.
const char* DevPictures::contentType(std::string_view name) {
    return name.ends_with(".png") ? "image/png" : "image/jpeg";
}

// "a.jpg" passes; "a.b.jpg" has two dots, ".jpg" starts with one, and "a/b.jpg" holds a slash. As
// the name must end in ".jpg" or ".png", its single dot is the one of the extension.
bool DevPictures::isPlainName(std::string_view name) {
    if (name.empty() || name.size() > 128 || name.front() == '.') return false;
    int dots = 0;
    for (char c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (c == '.')
            ++dots;
        else if (!plain)
            return false;
    }
    return dots == 1 && (name.ends_with(".jpg") || name.ends_with(".png"));
}
