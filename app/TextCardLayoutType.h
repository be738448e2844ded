#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// A card template: how the text of one card is laid out and lettered. Four codes travel with
// the card as a short string in its JSON "type" ("vkh_0_1_2_1": name, topImageType,
// textLayoutType, fontType, textAlign); the point sizes of the card's three fonts and the
// spacings of its content come from the screen the app runs on, never from the string.
//
// A plain model shared as shared_ptr<TextCardLayoutType>; every factory gives a new object
// (the presets are not shared), so a caller may change the one it got. Made on whichever queue
// parses a card, then used on the main thread. No lock.
class TextCardLayoutType {
public:
    // The typefaces of fontType 0, 1 and 2, as the font table names them.
    static constexpr const char* kFontKaiti = "FZQKBYSJW--GB1-0";   // 0 and any other code
    static constexpr const char* kFontSong = "FZSYJW--GB1-0";       // 1
    static constexpr const char* kFontHelvetica = "HelveticaNeue";  // 2

    std::string name;            // "vkv" and "vkh" for the presets; empty when unnamed
    int32_t topImageType = 0;    // 0 the default top picture, any other value the rectangular
    int32_t textLayoutType = 0;  // 0 vertical columns, 1 horizontal lines
    int32_t fontType = 0;        // 0, 1 or 2 (getFontString)
    int32_t textAlign = 0;       // 1 left-aligned, any other value centred
    // Set by the constructor from the screen; nothing changes them afterwards.
    double titleFontSize = 0;
    double contentFontSize = 0;
    double fromFontSize = 0;
    double v_paraSpacing = 0;
    double v_lineSpacing = 0;
    double h_paraSpacing = 0;
    double h_lineSpacing = 0;

    // No name, all four codes 0, and the sizes of the running screen: title, content and
    // source 18, 15, 14 on a 375-point-wide screen (QVIsIPhone6Screen), 21, 17, 15 on a
    // 414-point one (QVIsIPhone6PlusScreen), 17, 14, 12 on any other; paragraph spacings 0,
    // line spacings the ceiling of half the content size.
    TextCardLayoutType();

    // Parses the string form: nullopt gives nullptr. Split on every "_": fewer than five
    // pieces give a new "vkv" preset; otherwise piece 0 is the name and pieces 1 to 4 are the
    // four codes, each read as a leading decimal integer (white space skipped, an optional
    // sign, no digits 0, saturated to 32 bits). Later pieces are ignored; no code is checked
    // against its range.
    static std::shared_ptr<TextCardLayoutType> textCardLayoutWithString(
        std::optional<std::string_view> text);
    static std::shared_ptr<TextCardLayoutType> textCardLayoutWithName(std::string name,
                                                                      int32_t topImageType,
                                                                      int32_t textLayoutType,
                                                                      int32_t fontType,
                                                                      int32_t textAlign);
    // "vkv": vertical text, the other codes 0. "vkh": horizontal text, the other codes 0.
    static std::shared_ptr<TextCardLayoutType> vkvTextCardLayoutType();
    static std::shared_ptr<TextCardLayoutType> vkhTextCardLayoutType();

    // "%@_%d_%d_%d_%d" over name and the four codes: "vkv_0_0_0_0".
    std::string formatedString() const;
    // The typeface's name: kFontHelvetica for 2, kFontSong for 1, kFontKaiti otherwise.
    std::string getFontString() const;

    // 1 becomes 0, anything else 1.
    void switchTopImageType();
    void switchTextAlign();
    // 0, 1, 2, 0, ...: one more, with 3 becoming 0.
    void switchFont();
};
