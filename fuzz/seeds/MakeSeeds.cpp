// Writes the generated seeds of three fuzz targets into fuzz/corpus/<Target>/, each
// file named "gen-...": push Tlv records and values made by the push library's own
// encoder (PushTlvRecords), reply packets around them (PushTlvPackets), and JSON
// written by the Vozo library's serializer, with a few texts for the relaxed options
// and the reader's errors (VozoJsonDecoder).
//   build-asan/fuzz/make_fuzz_seeds fuzz/corpus
// Earlier "gen-" files are removed first; hand-made seeds are left alone. The draws
// come from a fixed seed and a generator whose results the standard fixes, so the
// same source writes the same files. Every seed is checked as it is written: a record
// or value decodes and encodes again to the same bytes, a JSON text reads (or, for the
// error texts, fails) as intended; the program aborts on one that does not.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "platform/foundation/NSLog.h"
#include "sdk/push/PXTlv.h"
#include "sdk/push/PXTlvException.h"
#include "sdk/push/PXTlvPair.h"
#include "sdk/push/PXTpRecords.h"
#include "sdk/vozo/json/VAZOZAVIRIzo.h"
#include "sdk/vozo/json/VZSDKJNArray.h"
#include "sdk/vozo/json/VZSDKJNDictionary.h"
#include "sdk/vozo/json/VZSDKJSONDecoder.h"

namespace fs = std::filesystem;

namespace {

// Draws with a result fixed by the standard (std::mt19937's sequence), unlike the
// standard distributions.
class Draw {
public:
    explicit Draw(uint32_t seed) : engine_(seed) {}
    size_t below(size_t n) { return n ? engine_() % n : 0; }
    bool chance(size_t oneIn) { return below(oneIn) == 0; }
    template <class T>
    const T& from(const std::vector<T>& items) {
        return items[below(items.size())];
    }

private:
    std::mt19937 engine_;
};

[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "make_fuzz_seeds: %s\n", why.c_str());
    std::abort();
}

// Removes the earlier generated seeds of a target and counts what is written anew.
class SeedFolder {
public:
    SeedFolder(const fs::path& corpus, const std::string& target) : folder_(corpus / target) {
        fs::create_directories(folder_);
        for (const auto& entry : fs::directory_iterator(folder_))
            if (entry.path().filename().string().starts_with("gen-")) fs::remove(entry.path());
    }
    void write(const std::string& name, const std::string& bytes) {
        const fs::path path = folder_ / ("gen-" + name);
        if (fs::exists(path)) fail("two seeds named " + path.string());
        std::ofstream(path, std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        ++count_;
        size_ += bytes.size();
    }
    void report() const {
        std::printf("%s: %zu seeds, %zu bytes\n", folder_.string().c_str(), count_, size_);
    }

private:
    fs::path folder_;
    size_t count_ = 0;
    size_t size_ = 0;
};

std::string bytesOf(const Data& data) {
    return std::string(reinterpret_cast<const char*>(data.bytes()), data.length());
}

// ---- Push Tlv ---------------------------------------------------------------------

// Texts of every length class the writer tells apart (String1 below 256 bytes, String4
// from 256) and of one to four UTF-8 bytes a character; the last is not UTF-8, which
// the reader takes as "".
const std::vector<std::string>& pushTexts() {
    static const std::vector<std::string> texts = {
        "",
        "a",
        "com.vesk.reader",
        "5f2c9a7e-0b14-4c61-9d3e-7a58e2c4b901",
        "读书卡片 今日推荐",
        "Ünïcødé ✓ \xF0\x9F\x93\x9A",
        "line\nbreak\ttab \"quoted\"",
        std::string(255, 'x'),
        std::string(256, 'y'),
        "\xff\xfe not text",
    };
    return texts;
}

// Integers at each width's edges: the writer picks Zero, Int1, Int2, Int4 or Int8 by
// value, and a member takes its own width when the value is stored.
const std::vector<int64_t>& pushIntegers() {
    static const std::vector<int64_t> integers = {
        0,
        1,
        -1,
        7,
        127,
        128,
        -128,
        -129,
        255,
        256,
        32767,
        32768,
        -32768,
        -32769,
        65535,
        65536,
        2147483647,
        2147483648LL,
        -2147483648LL,
        4294967295LL,
        1420070400,
        std::numeric_limits<int64_t>::max(),
        std::numeric_limits<int64_t>::min(),
    };
    return integers;
}

PXTlvNumber pushNumber(Draw& draw) {
    switch (draw.below(7)) {
        case 0:
            return PXTlvNumber::numberWithChar(static_cast<int8_t>(draw.from(pushIntegers())));
        case 1:
            return PXTlvNumber::numberWithShort(static_cast<int16_t>(draw.from(pushIntegers())));
        case 2:
            return PXTlvNumber::numberWithInt(static_cast<int32_t>(draw.from(pushIntegers())));
        case 3:
            return PXTlvNumber::numberWithLongLong(draw.from(pushIntegers()));
        case 4:
            return PXTlvNumber::numberWithBool(draw.chance(2));
        case 5: {
            static const std::vector<float> floats = {
                0.0f, -0.0f, 1.5f, -3.25e-7f, 3.4e38f, std::numeric_limits<float>::infinity()};
            return PXTlvNumber::numberWithFloat(draw.from(floats));
        }
        default: {
            static const std::vector<double> doubles = {0.0,
                                                        -2.5,
                                                        1e-300,
                                                        6.02214076e23,
                                                        1.7976931348623157e308,
                                                        -std::numeric_limits<double>::infinity()};
            return PXTlvNumber::numberWithDouble(draw.from(doubles));
        }
    }
}

Data pushBytes(Draw& draw) {
    static const std::vector<size_t> lengths = {0, 1, 4, 16, 300};
    const size_t length = draw.from(lengths);
    std::string bytes;
    for (size_t i = 0; i < length; ++i) bytes.push_back(static_cast<char>(draw.below(256)));
    return Data::fromString(bytes);
}

std::shared_ptr<PXTlvObject> pushRecord(const PXTlvClass& cls, Draw& draw, int depth);

// A value of the description: a number, text, bytes or record of its class, or a list
// or map of them.
PXTlvValue pushValue(const PXTlvDescription& description, Draw& draw, int depth) {
    if (const auto* pair = std::get_if<std::shared_ptr<const PXTlvPair>>(&description)) {
        static const std::vector<size_t> counts = {0, 1, 1, 2, 3, 5};
        const size_t count = draw.from(counts);
        if ((*pair)->isList()) {
            PXTlvList list;
            for (size_t i = 0; i < count; ++i)
                list.push_back(pushValue((*pair)->value(), draw, depth + 1));
            return list;
        }
        std::vector<PXTlvMap::Entry> entries;
        for (size_t i = 0; i < count; ++i)
            entries.emplace_back(pushValue(*(*pair)->key(), draw, depth + 1),
                                 pushValue((*pair)->value(), draw, depth + 1));
        return PXTlvMap::fromEntries(std::move(entries));
    }
    const PXTlvClass* cls = std::get<const PXTlvClass*>(description);
    switch (cls->kind()) {
        case PXTlvClass::Kind::Number:
            return pushNumber(draw);
        case PXTlvClass::Kind::String:
            return draw.from(pushTexts());
        case PXTlvClass::Kind::Data:
            return pushBytes(draw);
        case PXTlvClass::Kind::Record:
            return pushRecord(*cls, draw, depth + 1);
        default:
            fail("no values of class " + cls->name());
    }
}

// A record of the class with every field drawn: scalars at width edges, texts of every
// length class, nested records and lists present or left out (optional ones), fewer
// of them the deeper the record sits.
std::shared_ptr<PXTlvObject> pushRecord(const PXTlvClass& cls, Draw& draw, int depth) {
    std::shared_ptr<PXTlvObject> record = cls.make();
    const auto& table = dynamic_cast<const PXTlvObjectV2&>(*record).tlvPropsDescription();
    for (const PXTlvPropertyInfo& info : table) {
        if (info.carried != PXTlvPropertyInfo::Carried::Object) {
            if (!draw.chance(4))
                info.field->setNumber(*record,
                                      PXTlvNumber::numberWithLongLong(draw.from(pushIntegers())));
            continue;
        }
        const bool container =
            std::holds_alternative<std::shared_ptr<const PXTlvPair>>(info.readAs);
        const auto* fieldClass = std::get_if<const PXTlvClass*>(&info.readAs);
        const bool nested =
            container || (fieldClass && (*fieldClass)->kind() == PXTlvClass::Kind::Record);
        if (nested && !info.flag && (depth > 1 || draw.chance(3))) continue;  // left as made
        PXTlvValue value = pushValue(info.readAs, draw, depth);
        if (!info.field->setValue(*record, std::move(value)))
            fail("a value that does not fit " + info.name);
    }
    return record;
}

// The record's encoding less the optional fields that skip picks: what a peer that
// leaves them out sends. Written field by field as the record's own encoder writes them.
Data pushRecordWithout(const PXTlvObject& record, Draw& draw) {
    PXTlvOutputStream stream;
    for (const PXTlvPropertyInfo& info :
         dynamic_cast<const PXTlvObjectV2&>(record).tlvPropsDescription()) {
        if (!info.flag && draw.chance(2)) continue;
        const auto tag = static_cast<int32_t>(info.tag);
        if (info.carried == PXTlvPropertyInfo::Carried::Object)
            info.field->pack(record, stream, tag, info.flag);
        else
            stream.writeInt(info.field->number(record).longLongValue(), tag);
    }
    return *stream.data();
}

// The descriptions PushTlvRecords reads values by, in its order (the first byte of a
// seed picks one: a record class below the count of classes, a description above).
const std::vector<const char*>& pushDescriptions() {
    static const std::vector<const char*> descriptions = {
        "VONSString",
        "VONSNumber",
        "VONSData",
        "VOPXTpPushMsg",
        "VVOPXAppInfo",
        "M09ONSStringONSNumber",
        "M09ONSNumberVONSData",
        "M09ONSStringM09ONSStringOPXUnregInfo",
    };
    return descriptions;
}

// A record's bytes must decode into a record of the class that encodes to them again.
void checkRecord(const PXTpRecordClass& cls, const Data& bytes) {
    auto once = cls.maker();
    if (!once->decode(bytes)) fail(std::string("a ") + cls.name + " that does not decode");
    const std::optional<Data> encoded = once->toData();
    auto again = cls.maker();
    if (!encoded || !again->decode(*encoded) || again->toData() != encoded)
        fail(std::string("a ") + cls.name + " that does not encode again alike");
}

// A value's bytes must read by the description into a value that encodes to bytes which
// read and encode alike again (text that is not UTF-8 reads as "", so not to the same
// bytes at once).
std::optional<Data> reencodeValue(const PXTlvDescription& description, const Data& bytes) {
    PXTlvInputStream input(bytes);
    auto value = input.readAnything(0, true, description);
    PXTlvOutputStream output;
    if (!value || !output.writeAnything(&*value, 0, true)) return std::nullopt;
    return output.data();
}

void checkValue(const PXTlvDescription& description, const Data& bytes) {
    const std::optional<Data> once = reencodeValue(description, bytes);
    if (!once || reencodeValue(description, *once) != once)
        fail("a value that does not read back alike");
}

// The reply packet of a body: header, result code, body. The header's number that the
// encoder draws at random per packet (bytes 2 to 5) is set to one of the seed's own.
std::string pushReply(const Data& body, int32_t command, uint8_t result, uint8_t number) {
    std::string packet = bytesOf(*PXTlv::toFullTlvData(body, command));
    packet.replace(2, 4, std::string{static_cast<char>(number), 0, 0, 0});
    packet[16] = static_cast<char>(result);
    return packet;
}

void makePushSeeds(const fs::path& corpus) {
    LogCapture quiet;  // the checks' decodes of refused texts log
    SeedFolder records(corpus, "PushTlvRecords");
    SeedFolder packets(corpus, "PushTlvPackets");
    Draw draw(20150101);
    const auto& classes = PXTpRecordClasses();
    for (size_t index = 0; index < classes.size(); ++index) {
        const PXTpRecordClass& cls = classes[index];
        const PXTlvClass* known = PXTlvClass::named(cls.name);
        if (!known) fail(std::string("no class named ") + cls.name);
        const std::string choice(1, static_cast<char>(index));
        // The defaults, then records drawn whole, then some with optional fields left out.
        for (int variant = 0; variant < 14; ++variant) {
            std::string bytes;
            if (variant == 0) {
                bytes = bytesOf(*cls.maker()->toData());
            } else {
                auto record = pushRecord(*known, draw, 0);
                const std::optional<Data> encoded = record->toData();
                if (!encoded) fail(std::string("a ") + cls.name + " that does not encode");
                bytes = bytesOf(variant < 10 ? *encoded : pushRecordWithout(*record, draw));
            }
            checkRecord(cls, Data::fromString(bytes));
            records.write(std::string(cls.name) + "-" + std::to_string(variant) + ".tlv",
                          choice + bytes);
            // The replies PushTlvPackets reads, as packets: accepted and refused.
            const std::string_view name = cls.name;
            if (name.ends_with("Rsp") && variant < 6)
                packets.write(std::string(cls.name) + "-" + std::to_string(variant) + ".bin",
                              pushReply(Data::fromString(bytes), 6, variant == 5 ? 3 : 0,
                                        static_cast<uint8_t>(variant % 5)));
        }
    }
    for (size_t index = 0; index < pushDescriptions().size(); ++index) {
        const PXTlvDescription description = PXTlvPair::analyzeExtStr(pushDescriptions()[index]);
        const std::string choice(1, static_cast<char>(classes.size() + index));
        for (int variant = 0; variant < 12; ++variant) {
            const PXTlvValue value = pushValue(description, draw, 0);
            PXTlvOutputStream stream;
            stream.writeAnything(&value, 0, true);
            const Data bytes = *stream.data();
            checkValue(description, bytes);
            records.write("value-" + std::to_string(index) + "-" + std::to_string(variant) + ".tlv",
                          choice + bytesOf(bytes));
        }
    }
    // Packets around no body, and short and refused ones.
    packets.write("empty-body.bin", pushReply(Data(), 4, 0, 4));
    packets.write("refused-empty.bin", pushReply(Data(), 15, 255, 0));
    packets.write("header-cut.bin", pushReply(Data(), 5, 0, 1).substr(0, 16));
    records.report();
    packets.report();
}

// ---- Vozo JSON --------------------------------------------------------------------

VZSDKJNObject jsonString(std::string_view text) {
    return VZSDKJNObject::stringWithUTF8String(text);
}

// Strings the reader treats apart: printable ASCII made straight from the input, escapes,
// control bytes, two- to four-byte UTF-8, "-0" inside a string, and lengths around
// the reader's small-string and block sizes.
const std::vector<std::string>& jsonTexts() {
    static const std::vector<std::string> texts = {
        "",
        "a",
        "shelf 12",
        "http://a.example/crop.180/3c.jpg",
        "读者",
        "今日のカード \xF0\x9F\x93\x96",
        "é ü ß ø",
        "quote \" backslash \\ slash /",
        "tab\tline\nreturn\rfeed\fback\b",
        std::string("\x01\x1f\x7f", 3),
        "-0",
        "1e-400",
        "\xE2\x80\xA8 \xE2\x80\xA9 \xC2\x85",
        "\xEF\xBF\xBD",
        std::string(15, 'k'),
        std::string(16, 'k'),
        std::string(63, 'm'),
        std::string(64, 'm'),
        std::string(300, 'n'),
    };
    return texts;
}

// Long strings, each in one seed of its own.
const std::vector<std::string>& jsonLongTexts() {
    static const std::vector<std::string> texts = {
        std::string(5000, 'o'),
        [] {
            std::string mixed;
            for (int i = 0; i < 200; ++i) mixed += "卡片 card \"q\" \xF0\x9F\x93\x96 ";
            return mixed;
        }(),
    };
    return texts;
}

VZSDKJNObject jsonNumber(Draw& draw) {
    switch (draw.below(4)) {
        case 0: {
            static const std::vector<int64_t> integers = {
                0,
                1,
                -1,
                9,
                10,
                42,
                -42,
                1000000,
                2147483648LL,
                -2147483649LL,
                9007199254740993LL,
                std::numeric_limits<int64_t>::max(),
                std::numeric_limits<int64_t>::min(),
            };
            return VZSDKJNObject::numberWithLongLong(draw.from(integers));
        }
        case 1: {
            static const std::vector<uint64_t> unsignedIntegers = {
                9223372036854775808ULL,
                12345678901234567890ULL,
                std::numeric_limits<uint64_t>::max(),
            };
            return VZSDKJNObject::numberWithUnsignedLongLong(draw.from(unsignedIntegers));
        }
        case 2: {
            static const std::vector<double> doubles = {
                0.5,
                -0.25,
                0.1,
                1.0 / 3,
                3.5e10,
                -1.25e-10,
                6.02214076e23,
                1e300,
                2.2250738585072014e-308,
                1.7976931348623157e308,
                -1.7976931348623157e308,
                123456.789,
            };
            return VZSDKJNObject::numberWithDouble(draw.from(doubles));
        }
        default:
            return VZSDKJNObject::numberWithBool(draw.chance(2));
    }
}

VZSDKJNObject jsonArray() { return vozovava_mutableObjectFromVZSDKJSONString("[]"); }
VZSDKJNObject jsonDictionary() { return vozovava_mutableObjectFromVZSDKJSONString("{}"); }

VZSDKJNObject jsonTree(Draw& draw, int depth) {
    const size_t kinds = depth > 5 ? 5 : 8;
    switch (draw.below(kinds)) {
        case 0:
            return VZSDKJNObject::null();
        case 1:
        case 2:
            return jsonNumber(draw);
        case 3:
        case 4:
            return jsonString(draw.from(jsonTexts()));
        case 5:
        case 6: {
            VZSDKJNObject array = jsonArray();
            for (size_t n = draw.below(6); n > 0; --n)
                array.array()->addObject(jsonTree(draw, depth + 1));
            return array;
        }
        default: {
            VZSDKJNObject dictionary = jsonDictionary();
            for (size_t n = draw.below(6); n > 0; --n)
                dictionary.dictionary()->setObject(jsonTree(draw, depth + 1),
                                                   jsonString(draw.from(jsonTexts())));
            return dictionary;
        }
    }
}

// A reply of records that mostly share their keys, as the decoder's key memo expects:
// the same keys in the same order, now and then in another order, a key missing, or a
// key differing from the one before in one byte at its start, inside or at its end.
VZSDKJNObject jsonReply(Draw& draw) {
    static const std::vector<std::string> keys = {"id", "url",   "name", "d",
                                                  "g",  "score", "tags", "next_cursor_hint"};
    static const std::vector<std::string> nearKeys = {"Id", "uRl", "namE", "next_cursor_hinT",
                                                      "next_Cursor_hint"};
    VZSDKJNObject records = jsonArray();
    const size_t count = 1 + draw.below(8);
    for (size_t i = 0; i < count; ++i) {
        VZSDKJNObject record = jsonDictionary();
        const bool shuffled = draw.chance(5);
        for (size_t k = 0; k < keys.size(); ++k) {
            const std::string& key = keys[shuffled ? keys.size() - 1 - k : k];
            if (draw.chance(9)) continue;
            const std::string& written = draw.chance(9) ? draw.from(nearKeys) : key;
            VZSDKJNObject value;
            if (key == "id")
                value = VZSDKJNObject::numberWithLongLong(static_cast<int64_t>(i + 1));
            else if (key == "score")
                value = jsonNumber(draw);
            else if (key == "tags") {
                value = jsonArray();
                for (size_t n = draw.below(4); n > 0; --n)
                    value.array()->addObject(jsonString(draw.from(jsonTexts())));
            } else
                value = draw.chance(6) ? VZSDKJNObject::null() : jsonString(draw.from(jsonTexts()));
            record.dictionary()->setObject(value, jsonString(written));
        }
        records.array()->addObject(record);
    }
    VZSDKJNObject reply = jsonDictionary();
    reply.dictionary()->setObject(records, jsonString(draw.chance(2) ? "users" : "cards"));
    reply.dictionary()->setObject(
        VZSDKJNObject::numberWithLongLong(static_cast<int64_t>(draw.below(100))),
        jsonString("next"));
    if (draw.chance(3)) reply.dictionary()->setObject(jsonTree(draw, 1), jsonString("extra"));
    return reply;
}

// Arrays and objects nested depth deep around one value.
VZSDKJNObject jsonTower(size_t depth, bool objects) {
    VZSDKJNObject tower = VZSDKJNObject::numberWithLongLong(1);
    for (size_t level = 0; level < depth; ++level) {
        VZSDKJNObject outer = objects && level % 2 ? jsonDictionary() : jsonArray();
        if (outer.isArray())
            outer.array()->addObject(tower);
        else
            outer.dictionary()->setObject(tower, jsonString("k"));
        tower = outer;
    }
    return tower;
}

// Texts the serializer does not write: relaxed syntax that only the options accept
// (comments, Unicode line breaks, invalid text replaced, trailing text), and strict
// errors of each kind the reader reports.
const std::vector<std::pair<const char*, std::string>>& jsonHandTexts() {
    static const std::vector<std::pair<const char*, std::string>> texts = {
        {"comment-line", "[1, // one\n 2]"},
        {"comment-block", "{/* a */\"a\"/* b */:/* c */[true,/**/false]/* d */}"},
        {"comment-crlf", "// head\r\n[\r\n\"x\" // tail\r\n]"},
        {"comment-unclosed", "[1 /* never closed"},
        {"line-breaks",
         "[1,\xE2\x80\xA8"
         "2,\xE2\x80\xA9"
         "3,\xC2\x85"
         "4]"},
        {"invalid-escape", "[\"a\\qb\"]"},
        {"invalid-utf8", "[\"a\xC3(b\", \"\xF0\x9F\"]"},
        {"lone-surrogate", "[\"\\ud800\", \"\\udc00x\"]"},
        {"noncharacter", "[\"\xEF\xB7\x90\", \"\\ufffe\"]"},
        {"escaped-null", "[\"a\\u0000b\"]"},
        {"trailing-text", "{\"a\":1} tail"},
        {"trailing-root", "[1][2]"},
        {"all-relaxed", "/* x */ [\"\\q\", \xE2\x80\xA8 1] // y\n trailing"},
        {"negative-zero", "[-0, -0.0, 0e5, -0e-5]"},
        {"subnormal", "[5e-324, 2.2250738585072011e-308]"},
        {"underflow", "[1e-400]"},
        {"overflow-double", "[1e309]"},
        {"overflow-integer", "[18446744073709551616, -9223372036854775809]"},
        {"zeros",
         "[0.000000000000000000000000000000000000000000000000000000000000000000000000001]"},
        {"leading-zero", "[01]"},
        {"bad-numbers", "[1., .5, 1e, -, +1, 0x10]"},
        {"literals-cut", "[tru"},
        {"literals-bad", "[nul, fals]"},
        {"top-scalar", "\"just text\""},
        {"top-number", "42"},
        {"empty", ""},
        {"blank", " \n\t "},
        {"unclosed-array", "[1, 2"},
        {"unclosed-object", "{\"a\": {\"b\": [1"},
        {"missing-colon", "{\"a\" 1}"},
        {"missing-comma", "[1 2]"},
        {"trailing-comma", "[1, 2,]"},
        {"key-not-string", "{1: 2}"},
        {"unclosed-string", "[\"abc"},
        {"control-in-string", std::string("[\"a\x01z\"]")},
        {"duplicate-keys", "{\"a\":1,\"b\":2,\"a\":3}"},
        {"bom", "\xEF\xBB\xBF[1]"},
    };
    return texts;
}

void checkJson(const std::string& text, VZSDKJNParseOptionFlags options, bool accepted) {
    VZSDKJSONDecoder decoder(options);
    NSError error;
    const bool read =
        static_cast<bool>(decoder.objectWithUTF8String(text.data(), text.size(), &error));
    if (read != accepted)
        fail("a JSON seed read " + std::string(read ? "" : "not ") +
             "as a text: " + text.substr(0, 80));
}

void makeJsonSeeds(const fs::path& corpus) {
    SeedFolder folder(corpus, "VozoJsonDecoder");
    Draw draw(20260101);
    static const std::vector<VZSDKJNSerializeOptionFlags> writeOptions = {
        0,
        0,
        0,
        VZSDKJNSerializeOptionPretty,
        VZSDKJNSerializeOptionEscapeNonASCII,
        VZSDKJNSerializeOptionEscapeSlash,
        VZSDKJNSerializeOptionPretty | VZSDKJNSerializeOptionEscapeNonASCII |
            VZSDKJNSerializeOptionEscapeSlash,
    };
    auto written = [&](const VZSDKJNObject& tree, bool compact = false) {
        NSError error;
        const auto text = vozovava_VZSDKJSONStringWithOptions(
            tree, compact ? 0 : draw.from(writeOptions), &error);
        if (!text) fail("a tree the serializer refuses: " + error.localizedDescription());
        checkJson(*text, 0, true);
        return *text;
    };
    for (int i = 0; i < 100; ++i)
        folder.write("reply-" + std::to_string(i) + ".json", written(jsonReply(draw)));
    for (int i = 0; i < 120; ++i) {
        VZSDKJNObject root = draw.chance(2) ? jsonArray() : jsonDictionary();
        for (size_t n = 1 + draw.below(6); n > 0; --n) {
            if (root.isArray())
                root.array()->addObject(jsonTree(draw, 1));
            else
                root.dictionary()->setObject(jsonTree(draw, 1), jsonString(draw.from(jsonTexts())));
        }
        folder.write("tree-" + std::to_string(i) + ".json", written(root));
    }
    // Every text alone, in an array.
    std::vector<std::string> texts = jsonTexts();
    texts.insert(texts.end(), jsonLongTexts().begin(), jsonLongTexts().end());
    for (size_t i = 0; i < texts.size(); ++i) {
        VZSDKJNObject root = jsonArray();
        root.array()->addObject(jsonString(texts[i]));
        folder.write("text-" + std::to_string(i) + ".json", written(root));
    }
    // Nesting up to the limit, which still reads, and one past it, which does not.
    for (size_t depth : {2, 16, 64, 200, 511}) {
        folder.write("tower-" + std::to_string(depth) + ".json",
                     written(jsonTower(depth, depth % 2 == 0), true));
    }
    const std::string deepest =
        std::string(kVZSDKJNMaxDepth, '[') + std::string(kVZSDKJNMaxDepth, ']');
    checkJson(deepest, 0, true);
    folder.write("tower-limit.json", deepest);
    const std::string tooDeep = "[" + deepest + "]";
    checkJson(tooDeep, 0, false);
    folder.write("tower-past-limit.json", tooDeep);
    for (const auto& [name, text] : jsonHandTexts()) {
        // Strict JSON, or accepted by the options together, or refused by both.
        VZSDKJSONDecoder strict;
        const bool strictRead =
            static_cast<bool>(strict.objectWithUTF8String(text.data(), text.size()));
        VZSDKJSONDecoder relaxed(15);
        const bool relaxedRead =
            static_cast<bool>(relaxed.objectWithUTF8String(text.data(), text.size()));
        if (strictRead && !relaxedRead) fail(std::string("a text the options refuse: ") + name);
        folder.write(std::string("hand-") + name + ".json", text);
    }
    folder.report();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS_FOLDER (fuzz/corpus)\n", argv[0]);
        return 2;
    }
    const fs::path corpus = argv[1];
    makePushSeeds(corpus);
    makeJsonSeeds(corpus);
    return 0;
}
