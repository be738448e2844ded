#pragma once
// Card texts a run has never shown, for benchmarks of a card's first showing: no two texts
// of one generator are alike, and their runs of one font and direction repeat only by
// chance (a short word, a character alone between two words), so neither the shaping cache
// nor a label's layout cache holds them, and their characters are often new to the glyph
// caches. Each text mixes, in proportions of its own:
//  - Chinese characters drawn evenly from the 20,902 unified ideographs U+4E00..U+9FA5
//    (every Chinese face covers them), so a 2,000-character card has some 1,800 distinct
//    characters and a run of a few cards has met most of the block;
//  - Latin words of 2 to 11 random letters (some capitalised), set off by spaces, and
//    numbers of 1 to 5 digits;
//  - Chinese punctuation (，。、！？；：「」) and line breaks between paragraphs.
// The Latin share of a text is 0, 5, 20 or 50 % of its words, the length as asked. The
// sequence is the same for the same seed, so that two builds measured side by side show
// the same texts.
#include <cstdint>
#include <iterator>
#include <string>
#include <unordered_set>

class FreshCardTexts {
public:
    explicit FreshCardTexts(uint64_t seed = 0x5EED) : state_(seed * 2862933555777941757ull + 1) {}

    // A text of length characters (code points; every one of them is one UTF-16 unit).
    std::string next(size_t length) {
        for (;;) {
            std::string text = compose(length);
            if (seen_.insert(text).second) return text;
        }
    }

    // A length drawn evenly from [low, high].
    size_t length(size_t low, size_t high) { return low + size_t(draw(high - low + 1)); }

private:
    uint64_t draw(uint64_t below) {  // xorshift64*
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        return ((state_ * 2685821657736338717ull) >> 11) % below;
    }

    static void append(std::string& out, char32_t c) {
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }

    std::string compose(size_t length) {
        static const char32_t kPunctuation[] = {U'，', U'。', U'、', U'！', U'？',
                                                U'；', U'：', U'「', U'」'};
        static const unsigned kLatinPercent[] = {0, 5, 20, 50};
        const unsigned latin = kLatinPercent[draw(4)];
        std::string text;
        size_t count = 0;  // characters so far
        auto put = [&](char32_t c) {
            append(text, c);
            ++count;
        };
        while (count < length) {
            const uint64_t pick = draw(100);
            if (pick < latin) {  // a Latin word or a number, spaced
                if (count > 0 && count + 1 < length) put(U' ');
                const bool number = draw(5) == 0;
                const size_t letters = number ? 1 + size_t(draw(5)) : 2 + size_t(draw(10));
                for (size_t i = 0; i < letters && count < length; ++i) {
                    if (number) {
                        put(char32_t(U'0' + draw(10)));
                    } else {
                        const bool capital = i == 0 && draw(4) == 0;
                        put(char32_t((capital ? U'A' : U'a') + draw(26)));
                    }
                }
                if (count + 1 < length) put(U' ');
            } else if (pick < latin + 8 &&
                       count > 0) {  // punctuation, now and then a new paragraph
                put(kPunctuation[draw(std::size(kPunctuation))]);
                if (draw(12) == 0 && count + 1 < length) put(U'\n');
            } else {  // a run of Chinese characters
                for (size_t run = 1 + size_t(draw(6)); run > 0 && count < length; --run)
                    put(char32_t(0x4E00 + draw(0x9FA5 - 0x4E00 + 1)));
            }
        }
        return text;
    }

    uint64_t state_;
    std::unordered_set<std::string> seen_;
};
