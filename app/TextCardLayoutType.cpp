/*
 * Builds card layouts from a short text code and turns them back into text. Every factory ends in
 * textCardLayoutWithName, whose new object first takes its sizes from the screen through the
 * constructor and then receives the name and codes. The switch methods change one code in place,
 * and formatedString writes the result for storing.
 */
#include "app/TextCardLayoutType.h"

#include <cmath>
#include <limits>

#include "platform/foundation/NSString.h"
#include "ui/QVDeviceChecks.h"

TextCardLayoutType::TextCardLayoutType() {
    if (QVIsIPhone6Screen()) {
        titleFontSize = 18;
        contentFontSize = 15;
        fromFontSize = 14;
    } else if (QVIsIPhone6PlusScreen()) {
        titleFontSize = 21;
        contentFontSize = 17;
        fromFontSize = 15;
    } else {
        titleFontSize = 17;
        contentFontSize = 14;
        fromFontSize = 12;
    }
    v_paraSpacing = 0;
    h_paraSpacing = 0;
    // Needs contentFontSize already chosen above: 15 gives 7.5, rounded up to 8; 17 gives 9; 14
    // gives 7.
    v_lineSpacing = h_lineSpacing = std::ceil(contentFontSize * 0.5);
}

std::shared_ptr<TextCardLayoutType> TextCardLayoutType::textCardLayoutWithString(
    std::optional<std::string_view> text) {
    if (!text) return nullptr;
    const std::vector<std::string> pieces = NSString::componentsSeparatedByString(*text, "_");
    // Guards the reads up to pieces[4]. A name must hold no "_" itself: "my_card_0_1_2_1" gives
    // the name "my" and the codes 0, 0, 1, 2, since "card" reads as 0.
    if (pieces.size() < 5) return vkvTextCardLayoutType();
    return textCardLayoutWithName(pieces[0], NSString::intValue(pieces[1]),
                                  NSString::intValue(pieces[2]), NSString::intValue(pieces[3]),
                                  NSString::intValue(pieces[4]));
}

std::shared_ptr<TextCardLayoutType> TextCardLayoutType::textCardLayoutWithName(
    std::string name, int32_t topImageType, int32_t textLayoutType, int32_t fontType,
    int32_t textAlign) {
    auto layout = std::make_shared<TextCardLayoutType>();
    layout->name = std::move(name);
    layout->topImageType = topImageType;
    layout->textLayoutType = textLayoutType;
    layout->fontType = fontType;
    layout->textAlign = textAlign;
    return layout;
}

std::shared_ptr<TextCardLayoutType> TextCardLayoutType::vkvTextCardLayoutType() {
    return textCardLayoutWithName("vkv", 0, 0, 0, 0);
}

std::shared_ptr<TextCardLayoutType> TextCardLayoutType::vkhTextCardLayoutType() {
    return textCardLayoutWithName("vkh", 0, 1, 0, 0);
}

std::string TextCardLayoutType::formatedString() const {
    // The name as it is (a "%s" would stop at a NUL), then the four codes in decimal.
    return name +
           NSString::format("_%d_%d_%d_%d", topImageType, textLayoutType, fontType, textAlign);
}

std::string TextCardLayoutType::getFontString() const {
    if (fontType == 2) return kFontHelvetica;
    if (fontType == 1) return kFontSong;
    return kFontKaiti;
}

void TextCardLayoutType::switchTopImageType() { topImageType = topImageType == 1 ? 0 : 1; }

void TextCardLayoutType::switchTextAlign() { textAlign = textAlign == 1 ? 0 : 1; }

// The test for the largest value stands first because adding 1 to it would overflow a signed
// integer, which is undefined behaviour.
void TextCardLayoutType::switchFont() {
    // A parsed code may be as large as 32 bits go; one more than that starts the cycle again.
    if (fontType == std::numeric_limits<int32_t>::max() || fontType + 1 == 3)
        fontType = 0;
    else
        fontType += 1;
}
