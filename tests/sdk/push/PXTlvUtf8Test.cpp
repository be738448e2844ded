// Groups: sequences (well-formed and ill-formed ones at every place around the wide
// checks' 32- and 64-byte blocks, in texts whose length puts the end inside or just after a
// block); agreement (random mixes of good and bad sequences, the byte-wise and wide
// checks against the kit's own UTF-8 check); the reader (long texts as the decoder
// reads them).
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/foundation/NSString.h"
#include "sdk/push/PXTlvInputStream.h"
#include "sdk/push/PXTlvOutputStream.h"
#include "sdk/push/PXTlvUtf8.h"

namespace {

struct Sequence {
    const char* name;
    std::string bytes;
    bool valid;
};

const Sequence kSequences[] = {
    {.name = "ASCII", .bytes = "a", .valid = true},
    {.name = "NUL", .bytes = std::string(1, '\0'), .valid = true},
    {.name = "two bytes, lowest", .bytes = "\xC2\x80", .valid = true},
    {.name = "two bytes, highest", .bytes = "\xDF\xBF", .valid = true},
    {.name = "three bytes, lowest", .bytes = "\xE0\xA0\x80", .valid = true},
    {.name = "CJK", .bytes = "\xE4\xB8\xAD", .valid = true},
    {.name = "last before the surrogates", .bytes = "\xED\x9F\xBF", .valid = true},
    {.name = "first after the surrogates", .bytes = "\xEE\x80\x80", .valid = true},
    {.name = "U+FFFF", .bytes = "\xEF\xBF\xBF", .valid = true},
    {.name = "four bytes, lowest", .bytes = "\xF0\x90\x80\x80", .valid = true},
    {.name = "emoji", .bytes = "\xF0\x9F\x98\x80", .valid = true},
    {.name = "U+10FFFF", .bytes = "\xF4\x8F\xBF\xBF", .valid = true},
    {.name = "stray continuation", .bytes = "\x80", .valid = false},
    {.name = "continuation after a full sequence", .bytes = "\xC2\x80\x80", .valid = false},
    {.name = "overlong two bytes C0", .bytes = "\xC0\xAF", .valid = false},
    {.name = "overlong two bytes C1", .bytes = "\xC1\xBF", .valid = false},
    {.name = "overlong three bytes", .bytes = "\xE0\x9F\xBF", .valid = false},
    {.name = "overlong four bytes", .bytes = "\xF0\x8F\xBF\xBF", .valid = false},
    {.name = "first surrogate", .bytes = "\xED\xA0\x80", .valid = false},
    {.name = "last surrogate", .bytes = "\xED\xBF\xBF", .valid = false},
    {.name = "U+110000", .bytes = "\xF4\x90\x80\x80", .valid = false},
    {.name = "lead F5", .bytes = "\xF5\x80\x80\x80", .valid = false},
    {.name = "lead FF", .bytes = "\xFF", .valid = false},
    {.name = "two-byte lead alone", .bytes = "\xC3", .valid = false},
    {.name = "three bytes cut after two", .bytes = "\xE4\xB8", .valid = false},
    {.name = "four bytes cut after three", .bytes = "\xF0\x9F\x98", .valid = false},
    {.name = "lead followed by ASCII", .bytes = "\xE4\x61\xAD", .valid = false},
    {.name = "lead followed by a lead", .bytes = "\xC3\xC3\xA9", .valid = false},
    {.name = "five-byte form", .bytes = "\xF8\x88\x80\x80\x80", .valid = false},
};

// The checks a text goes through: the one the reader uses and each path on its own.
void expectAllChecks(const std::string& text, bool valid) {
    EXPECT_EQ(PXTlvUtf8::isValid(text.data(), text.size()), valid);
    EXPECT_EQ(PXTlvUtf8::isValidBytewise(text.data(), text.size()), valid);
    if (PXTlvUtf8::hasWideCheck()) {
        EXPECT_EQ(PXTlvUtf8::isValidWide(text.data(), text.size()), valid);
    }
    if (PXTlvUtf8::hasWide64Check()) {
        EXPECT_EQ(PXTlvUtf8::isValidWide64(text.data(), text.size()), valid);
    }
}

TEST(PXTlvUtf8Test, JudgesEachSequenceWhereverItFalls) {
    // Lengths around one, two and three blocks and the threshold; the sequence at
    // every offset, so it straddles each block edge and, last, meets the text's end.
    for (const size_t length : {64, 65, 95, 96, 97, 127, 128, 131, 191, 192, 193}) {
        for (const Sequence& sequence : kSequences) {
            for (size_t at = 0; at + sequence.bytes.size() <= length; ++at) {
                SCOPED_TRACE(std::string(sequence.name) + ", length " + std::to_string(length) +
                             ", at " + std::to_string(at));
                std::string text(length, 'x');
                text.replace(at, sequence.bytes.size(), sequence.bytes);
                expectAllChecks(text, sequence.valid);
            }
        }
    }
}

TEST(PXTlvUtf8Test, JudgesShortTextsAlone) {
    for (const Sequence& sequence : kSequences) {
        SCOPED_TRACE(sequence.name);
        expectAllChecks(sequence.bytes, sequence.valid);
    }
    expectAllChecks("", true);
}

// Random texts of mixed sequences, good ones most of the time, cut at random lengths:
// the byte-wise and the wide checks say what the kit's own check says.
TEST(PXTlvUtf8Test, AgreesWithTheKitOnMixedTexts) {
    std::mt19937 random(20261215);
    int valid = 0;
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        const size_t pieces = random() % 60;
        for (size_t i = 0; i < pieces; ++i) {
            const Sequence& sequence =
                kSequences[random() % 8 == 0 ? random() % std::size(kSequences) : random() % 12];
            text += sequence.bytes;
            if (random() % 3 == 0) text.append(random() % 40, 'a');
        }
        if (!text.empty() && random() % 4 == 0) text.resize(random() % text.size());
        SCOPED_TRACE("round " + std::to_string(round) + ", length " + std::to_string(text.size()));
        const bool expected = NSString::isValidUTF8(text);
        valid += expected;
        expectAllChecks(text, expected);
        if (::testing::Test::HasFailure()) break;
    }
    EXPECT_GT(valid, 1000);  // the mix holds good texts as well as bad ones
}

// The reader keeps long texts that are UTF-8 and reads the others as "", moving past
// them either way.
TEST(PXTlvUtf8Test, ReaderKeepsOnlyLongTextsThatAreUTF8) {
    std::string good;
    while (good.size() < 4000) good += "\xE5\xB1\xB1\xE4\xB8\xAD push ";
    std::string cut = good.substr(0, 4001);  // ends inside a character
    std::string surrogate = good;
    surrogate.replace(2048, 3, "\xED\xA0\x80");
    PXTlvOutputStream out;
    out.writeString(good, 0);
    out.writeString(cut, 1);
    out.writeString(surrogate, 2);
    out.writeString(good, 3);
    const std::string_view bytes = out.bytesView();
    PXTlvInputStream in(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    EXPECT_EQ(in.readString(0, true), good);
    EXPECT_EQ(in.readString(1, true), "");
    EXPECT_EQ(in.readString(2, true), "");
    EXPECT_EQ(in.readString(3, true), good);
    EXPECT_EQ(in.cursor(), in.streamSize());
}

}  // namespace
