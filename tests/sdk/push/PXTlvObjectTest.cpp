// Groups: declarations (field tables parsed from declaration names, failures of bad
// declarations on every use); round trips (every kind of member, floats bit for bit);
// decoding (required and optional fields, conversion to the member's width, ext against
// type); the abstract record; container descriptions; the dump; enumeration names;
// archiving.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>

#include "TlvTestHelpers.h"
#include "platform/foundation/NSKeyedArchiver.h"
#include "platform/foundation/NSKeyedUnarchiver.h"
#include "platform/foundation/NSLog.h"
#include "sdk/push/PXTlvEnumHelper.h"
#include "sdk/push/PXTlvObject.h"
#include "sdk/push/PXTpRecords.h"

using tlvtest::hex;
using tlvtest::hexOf;
using tlvtest::tlvFailure;

namespace {

class TestDeclared : public PXTlvRecord<TestDeclared> {
public:
    static constexpr const char* kClassName = "TestDeclared";
    static PXTlvFieldList tlvFields() {
        return {
            tlvField("tlvv2_p_7_o_deviceType", &TestDeclared::tlv_deviceType),
            tlvField("tlvv2_p_1_r_msgReportList__b0x9i_VOPXTpPushClientReport",
                     &TestDeclared::tlv_msgReportList),
            tlvField("tlvv2_p_2_o_names__b0x9i_M09ONSStringONSString", &TestDeclared::tlv_names),
            tlvField("tlvv2_p_3_o_app_list", &TestDeclared::tlv_app_list),
            tlvField("helperCount", &TestDeclared::helperCount),  // not a Tlv field
        };
    }
    uint8_t tlv_deviceType = 0;
    PXTlvRecordList<PXTpPushClientReport> tlv_msgReportList =
        std::vector<std::shared_ptr<PXTpPushClientReport>>();
    std::optional<std::map<std::string, std::string>> tlv_names;
    PXTlvString tlv_app_list = "";
    int32_t helperCount = 0;
};

// One member of every kind the codec carries.
class TestAllKinds : public PXTlvRecord<TestAllKinds> {
public:
    static constexpr const char* kClassName = "TestAllKinds";
    static constexpr const char* kTlvType = "TEST.AllKinds";
    static PXTlvFieldList tlvFields() {
        return {
            tlvField("tlvv2_p_0_r_c", &TestAllKinds::tlv_c),
            tlvField("tlvv2_p_1_r_C", &TestAllKinds::tlv_C),
            tlvField("tlvv2_p_2_r_s", &TestAllKinds::tlv_s),
            tlvField("tlvv2_p_3_r_S", &TestAllKinds::tlv_S),
            tlvField("tlvv2_p_4_r_i", &TestAllKinds::tlv_i),
            tlvField("tlvv2_p_5_r_I", &TestAllKinds::tlv_I),
            tlvField("tlvv2_p_6_r_q", &TestAllKinds::tlv_q),
            tlvField("tlvv2_p_7_r_B", &TestAllKinds::tlv_B),
            tlvField("tlvv2_p_8_r_f", &TestAllKinds::tlv_f),
            tlvField("tlvv2_p_9_r_d", &TestAllKinds::tlv_d),
            tlvField("tlvv2_p_10_o_text", &TestAllKinds::tlv_text),
            tlvField("tlvv2_p_11_o_bytes", &TestAllKinds::tlv_bytes),
            tlvField("tlvv2_p_12_o_number", &TestAllKinds::tlv_number),
            tlvField("tlvv2_p_13_o_app", &TestAllKinds::tlv_app),
            tlvField("tlvv2_p_14_o_words__b0x9i_VONSString", &TestAllKinds::tlv_words),
            tlvField("tlvv2_p_15_o_counts__b0x9i_M09ONSStringONSNumber", &TestAllKinds::tlv_counts),
            tlvField("tlvv2_p_16_o_apps__b0x9i_VOPXAppInfo", &TestAllKinds::tlv_apps),
            tlvField("tlvv2_p_17_o_chunks__b0x9i_VVONSData", &TestAllKinds::tlv_chunks),
            tlvField("tlvv2_p_200_o_byName__b0x9i_M09ONSStringOPXAppInfo",
                     &TestAllKinds::tlv_byName),
        };
    }
    int8_t tlv_c = 0;
    uint8_t tlv_C = 0;
    int16_t tlv_s = 0;
    uint16_t tlv_S = 0;
    int32_t tlv_i = 0;
    uint32_t tlv_I = 0;
    int64_t tlv_q = 0;
    bool tlv_B = false;
    float tlv_f = 0;
    double tlv_d = 0;
    PXTlvString tlv_text = "";
    std::optional<Data> tlv_bytes;
    std::optional<PXTlvNumber> tlv_number;
    std::shared_ptr<PXAppInfo> tlv_app;
    std::optional<std::vector<std::string>> tlv_words;
    std::optional<std::map<std::string, PXTlvNumber>> tlv_counts;
    PXTlvRecordList<PXAppInfo> tlv_apps;
    std::optional<std::vector<std::vector<Data>>> tlv_chunks;
    std::optional<std::map<std::string, std::shared_ptr<PXAppInfo>>> tlv_byName;
};

// Floats as a member, as a number and in a list of numbers.
class TestFloats : public PXTlvRecord<TestFloats> {
public:
    static constexpr const char* kClassName = "TestFloats";
    static PXTlvFieldList tlvFields() {
        return {
            tlvField("tlvv2_p_0_r_f", &TestFloats::tlv_f),
            tlvField("tlvv2_p_1_o_number", &TestFloats::tlv_number),
            tlvField("tlvv2_p_2_o_numbers__b0x9i_VONSNumber", &TestFloats::tlv_numbers),
        };
    }
    float tlv_f = 0;
    std::optional<PXTlvNumber> tlv_number;
    std::optional<std::vector<PXTlvNumber>> tlv_numbers;
};

// Records whose declarations or members the codec refuses.
class TestShort : public PXTlvRecord<TestShort> {
public:
    static constexpr const char* kClassName = "TestShort";
    static PXTlvFieldList tlvFields() { return {tlvField("tlvv2_p_3", &TestShort::value)}; }
    int32_t value = 0;
};

class TestLongExt : public PXTlvRecord<TestLongExt> {
public:
    static constexpr const char* kClassName = "TestLongExt";
    static inline std::string declaration;
    static PXTlvFieldList tlvFields() { return {tlvField(declaration, &TestLongExt::tlv_list)}; }
    std::optional<std::vector<std::string>> tlv_list;
};

class TestSingleClassExt : public PXTlvRecord<TestSingleClassExt> {
public:
    static constexpr const char* kClassName = "TestSingleClassExt";
    static PXTlvFieldList tlvFields() {
        return {tlvField("tlvv2_p_0_o_app__b0x9i_OPXAppInfo", &TestSingleClassExt::tlv_app)};
    }
    std::shared_ptr<PXAppInfo> tlv_app;
};

class TestUnsigned64 : public PXTlvRecord<TestUnsigned64> {
public:
    static constexpr const char* kClassName = "TestUnsigned64";
    static PXTlvFieldList tlvFields() {
        return {tlvField("tlvv2_p_0_o_big", &TestUnsigned64::tlv_big)};
    }
    uint64_t tlv_big = 0;
};

// The ext says list, the member is a string.
class TestExtAgainstType : public PXTlvRecord<TestExtAgainstType> {
public:
    static constexpr const char* kClassName = "TestExtAgainstType";
    static PXTlvFieldList tlvFields() {
        return {tlvField("tlvv2_p_0_o_name__b0x9i_VONSString", &TestExtAgainstType::tlv_name)};
    }
    PXTlvString tlv_name = "";
};

// A list of records of one class declared as a list of another.
class TestListAgainstType : public PXTlvRecord<TestListAgainstType> {
public:
    static constexpr const char* kClassName = "TestListAgainstType";
    static PXTlvFieldList tlvFields() {
        return {tlvField("tlvv2_p_0_o_apps__b0x9i_VOPXTpPushMsg", &TestListAgainstType::tlv_apps)};
    }
    PXTlvRecordList<PXAppInfo> tlv_apps;
};

class TestScalars : public PXTlvRecord<TestScalars> {
public:
    static constexpr const char* kClassName = "TestScalars";
    static PXTlvFieldList tlvFields() {
        return {
            tlvField("tlvv2_p_0_o_small", &TestScalars::tlv_small),
            tlvField("tlvv2_p_1_o_whole", &TestScalars::tlv_whole),
            tlvField("tlvv2_p_2_o_flag", &TestScalars::tlv_flag),
            tlvField("tlvv2_p_3_o_real", &TestScalars::tlv_real),
            tlvField("tlvv2_p_4_r_last", &TestScalars::tlv_last),
        };
    }
    uint8_t tlv_small = 9;
    int32_t tlv_whole = 9;
    bool tlv_flag = false;
    float tlv_real = 9;
    int16_t tlv_last = 9;
};

class TestAbstract : public PXTlvObject {};

// The reason lines a toData() or decode() left in the log, condition texts only.
std::vector<std::string> loggedConditions(const LogCapture& log) {
    std::vector<std::string> conditions;
    for (const std::string& line : log.lines()) {
        if (!line.starts_with("exception.reason= ")) continue;
        const size_t open = line.find("assert(");
        conditions.push_back(line.substr(open + 7, line.rfind(") fail!") - open - 7));
    }
    return conditions;
}

// An integer at tag 1 as two widths and a text after it, for reads in the middle of the
// bytes and at their end.
class TestIntegerThenText : public PXTlvRecord<TestIntegerThenText> {
public:
    static constexpr const char* kClassName = "TestIntegerThenText";
    static PXTlvFieldList tlvFields() {
        return {tlvField("tlvv2_p_1_o_wide", &TestIntegerThenText::tlv_wide),
                tlvField("tlvv2_p_2_o_narrow", &TestIntegerThenText::tlv_narrow),
                tlvField("tlvv2_p_3_o_text", &TestIntegerThenText::tlv_text)};
    }
    int64_t tlv_wide = 5;
    int8_t tlv_narrow = 5;
    PXTlvString tlv_text{std::in_place};
};

}  // namespace

TEST(PXTlvObjectTest, DeclarationNamesGiveTheFieldTable) {
    const PXTlvPropertyTable& table = TestDeclared::propertyTable();
    ASSERT_EQ(table.size(), 4u);  // helperCount is no Tlv field
    struct Row {
        int64_t tag;
        bool required;
        const char* name;
        const char* type;
        const char* ext;
    };
    const Row rows[] = {
        {1, true, "tlv_msgReportList", "@\"NSArray\"", "<(null), PXTpPushClientReport>"},
        {2, false, "tlv_names", "@\"NSDictionary\"", "<NSString, NSString>"},
        {3, false, "tlv_app_list", "@\"NSString\"", ""},
        {7, false, "tlv_deviceType", "C", ""},
    };
    for (size_t i = 0; i < table.size(); ++i) {
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(table[i].tag, rows[i].tag);
        EXPECT_EQ(table[i].flag, rows[i].required);
        EXPECT_EQ(table[i].name, rows[i].name);
        EXPECT_EQ(table[i].type, rows[i].type);
        EXPECT_EQ(table[i].ext ? table[i].ext->description() : "", rows[i].ext);
    }
    EXPECT_EQ(
        table[3].description(),
        "{\n    tag      : 7\n    required : 0\n    name     : tlv_deviceType\n    type     : C\n"
        "    ext      : (null)\n}\n");
    EXPECT_EQ(table[0].compareWithTag(table[1]), -1);
    EXPECT_EQ(table[1].compareWithTag(table[1]), 0);
    EXPECT_EQ(table[3].compareWithTag(table[0]), 1);

    const auto types = TestDeclared::tlvPropertiesWithEncodedTypes();
    EXPECT_EQ(types.at("helperCount"), "i");
    EXPECT_EQ(types.at("tlvv2_p_7_o_deviceType"), "C");
}

TEST(PXTlvObjectTest, EveryKindOfMemberRoundTrips) {
    PXTlvClass::registerRecord<TestAllKinds>();
    TestAllKinds sent;
    sent.tlv_c = -5;
    sent.tlv_C = 200;
    sent.tlv_s = -30000;
    sent.tlv_S = 60000;
    sent.tlv_i = -70000;
    sent.tlv_I = 4000000000u;
    sent.tlv_q = -(int64_t{1} << 40);
    sent.tlv_B = true;
    sent.tlv_f = 0.25f;
    sent.tlv_d = -1e300;
    sent.tlv_text = "文字";
    sent.tlv_bytes = Data{0, 1, 2};
    sent.tlv_number = PXTlvNumber::numberWithDouble(0.5);
    sent.tlv_app = std::make_shared<PXAppInfo>();
    sent.tlv_app->tlv_accessId = 42;
    sent.tlv_words = std::vector<std::string>{"a", "", "c"};
    sent.tlv_counts = std::map<std::string, PXTlvNumber>{{"x", PXTlvNumber::numberWithInt(1)},
                                                         {"y", PXTlvNumber::numberWithInt(-1)}};
    sent.tlv_apps =
        std::vector<std::shared_ptr<PXAppInfo>>{std::make_shared<PXAppInfo>(), sent.tlv_app};
    sent.tlv_chunks = std::vector<std::vector<Data>>{{Data{9}}, {}};
    sent.tlv_byName = std::map<std::string, std::shared_ptr<PXAppInfo>>{{"app", sent.tlv_app}};

    const std::optional<Data> bytes = sent.toData();
    ASSERT_TRUE(bytes);
    EXPECT_EQ(hexOf(bytes->bytes(), 8), "00 FB 11 00 C8 21 8A D0");  // c, C widened to Int2, s
    auto got = TestAllKinds::fromData(bytes);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->tlv_c, -5);
    EXPECT_EQ(got->tlv_C, 200);
    EXPECT_EQ(got->tlv_s, -30000);
    EXPECT_EQ(got->tlv_S, 60000);
    EXPECT_EQ(got->tlv_i, -70000);
    EXPECT_EQ(got->tlv_I, 4000000000u);
    EXPECT_EQ(got->tlv_q, -(int64_t{1} << 40));
    EXPECT_TRUE(got->tlv_B);
    EXPECT_EQ(got->tlv_f, 0.25f);
    EXPECT_EQ(got->tlv_d, -1e300);
    EXPECT_EQ(got->tlv_text, "文字");
    EXPECT_EQ(got->tlv_bytes, (Data{0, 1, 2}));
    EXPECT_EQ(got->tlv_number->type(), PXTlvNumber::Type::Double);
    EXPECT_EQ(got->tlv_app->tlv_accessId, 42u);
    EXPECT_EQ(got->tlv_words, (std::vector<std::string>{"a", "", "c"}));
    EXPECT_EQ(got->tlv_counts->at("y").longLongValue(), -1);
    ASSERT_EQ(got->tlv_apps->size(), 2u);
    EXPECT_EQ(got->tlv_apps->at(1)->tlv_accessId, 42u);
    EXPECT_EQ(got->tlv_chunks, (std::vector<std::vector<Data>>{{Data{9}}, {}}));
    EXPECT_EQ(got->tlv_byName->at("app")->tlv_accessId, 42u);
    EXPECT_EQ(got->toData(), bytes);
    EXPECT_EQ(got->tlvType(), "TEST.AllKinds");
}

// A float travels as its bit pattern and comes back bit for bit, decoded and encoded, in a
// float member, a number and a list of numbers: signalling NaNs (which turn quiet when
// widened to a double and back), a NaN's payload, infinity, minus zero, the smallest
// subnormal and the largest float.
TEST(PXTlvObjectTest, FloatsKeepTheirBitPattern) {
    const uint32_t patterns[] = {0x7F800001, 0xFFBFFFFF, 0x7FC00001, 0xFF800000,
                                 0x80000000, 0x00000001, 0x7F7FFFFF};
    for (const uint32_t bits : patterns) {
        char pattern[16];
        std::snprintf(pattern, sizeof pattern, "%02X %02X %02X %02X", bits >> 24,
                      (bits >> 16) & 0xFF, (bits >> 8) & 0xFF, bits & 0xFF);
        SCOPED_TRACE(pattern);
        const float value = std::bit_cast<float>(bits);
        // The member at tag 0, the number at tag 1, a list of one number at tag 2.
        const std::string p = pattern;
        const Data bytes = hex("04 " + p + " 14 " + p + " 29 00 01 04 " + p);

        auto got = TestFloats::fromData(bytes);
        ASSERT_TRUE(got);
        EXPECT_EQ(std::bit_cast<uint32_t>(got->tlv_f), bits);
        ASSERT_TRUE(got->tlv_number);
        EXPECT_EQ(got->tlv_number->type(), PXTlvNumber::Type::Float);
        EXPECT_EQ(std::bit_cast<uint32_t>(got->tlv_number->floatValue()), bits);
        ASSERT_TRUE(got->tlv_numbers && got->tlv_numbers->size() == 1);
        EXPECT_EQ(std::bit_cast<uint32_t>(got->tlv_numbers->at(0).floatValue()), bits);
        EXPECT_EQ(hexOf(*got->toData()), hexOf(bytes));

        TestFloats sent;
        sent.tlv_f = value;
        sent.tlv_number = PXTlvNumber::numberWithFloat(value);
        sent.tlv_numbers = std::vector<PXTlvNumber>{PXTlvNumber::numberWithFloat(value)};
        EXPECT_EQ(hexOf(*sent.toData()), hexOf(bytes));
    }

    // As map keys, floats that widen to the same double stay apart; a float and a double of
    // the same value are one key.
    const float signalling = std::bit_cast<float>(0x7F800001u);
    const float quiet = std::bit_cast<float>(0x7FC00001u);
    PXTlvMap keys;
    keys.insertOrAssign(PXTlvNumber::numberWithFloat(signalling), "signalling");
    keys.insertOrAssign(PXTlvNumber::numberWithFloat(quiet), "quiet");
    keys.insertOrAssign(PXTlvNumber::numberWithDouble(double{quiet}), "quiet, widened");
    keys.insertOrAssign(PXTlvNumber::numberWithFloat(1.5f), "float");
    keys.insertOrAssign(PXTlvNumber::numberWithDouble(1.5), "double");
    EXPECT_EQ(keys.size(), 3u);
    EXPECT_EQ(*keys.find(PXTlvNumber::numberWithFloat(signalling))->asString(), "signalling");
    EXPECT_EQ(*keys.find(PXTlvNumber::numberWithFloat(quiet))->asString(), "quiet, widened");
    EXPECT_EQ(*keys.find(PXTlvNumber::numberWithFloat(1.5f))->asString(), "double");
}

TEST(PXTlvObjectTest, BadDeclarationsFailEveryUse) {
    TestLongExt::declaration = "tlvv2_p_0_o_list__b0x9i_V" + std::string(127, 'O');
    struct Case {
        const char* name;
        std::function<std::optional<Data>()> encode;
        const char* condition;
    };
    const Case cases[] = {
        {"fewer than five pieces", [] { return TestShort().toData(); }, "[strs count] >= 5"},
        {"an ext of 128 characters", [] { return TestLongExt().toData(); }, "[str length] < 128"},
        {"an ext naming one class", [] { return TestSingleClassExt().toData(); },
         "[pair isKindOfClass:[PXTlvPair class]]"},
        {"an unsigned 64-bit member", [] { return TestUnsigned64().toData(); }, "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int use = 0; use < 2; ++use) {  // never a half-built table the second time
            LogCapture log;
            EXPECT_EQ(c.encode(), std::nullopt);
            EXPECT_EQ(loggedConditions(log), std::vector<std::string>{c.condition});
        }
    }

    TestLongExt::declaration.pop_back();  // 127 characters is allowed: a new class would parse
    EXPECT_EQ(PXTlvPair::pairFromExtStr("V" + std::string(126, 'O'))->description(),
              "<(null), (null)>");
}

TEST(PXTlvObjectTest, RequiredFieldsMustArriveOptionalOnesKeepTheirValue) {
    TestScalars record;
    LogCapture log;
    // Fields 0 to 3 arrive, the required tag 4 does not: the fields read stay set.
    EXPECT_FALSE(record.decode(hex("01 01 2C  15 40 04 00 00 00 00 00 00  20 02  30 07")));
    EXPECT_EQ(loggedConditions(log), std::vector<std::string>{"required == __objc_no"});
    EXPECT_EQ(record.tlv_small, 44);  // 300 in 8 bits
    EXPECT_EQ(record.tlv_whole, 2);   // 2.5 toward zero
    EXPECT_TRUE(record.tlv_flag);
    EXPECT_EQ(record.tlv_real, 7.0f);
    EXPECT_EQ(record.tlv_last, 9);

    TestScalars defaults;
    ASSERT_TRUE(defaults.decode(hex("4C")));  // only the required field
    EXPECT_EQ(defaults.tlv_small, 9);
    EXPECT_EQ(defaults.tlv_real, 9.0f);
    EXPECT_EQ(defaults.tlv_last, 0);
    EXPECT_EQ(TestScalars::fromData(Data()), nullptr);  // no data, no record

    TestScalars huge;
    ASSERT_TRUE(huge.decode(hex("15 7F F0 00 00 00 00 00 00  25 7F F8 00 00 00 00 00 00  4C")));
    EXPECT_EQ(huge.tlv_whole,
              -1);  // +inf saturates to the 64-bit limit, whose low 32 bits are all set
    EXPECT_TRUE(huge.tlv_flag);  // NaN is not 0
}

// Integers and short texts are read in one load when enough bytes follow, and field by
// field near the end of the data: either way every width keeps its sign, the cursor
// lands on the next field, and a text cut short fails.
TEST(PXTlvObjectTest, IntegersAndTextsReadTheSameInTheMiddleAndAtTheEnd) {
    struct Case {
        const char* type;  // the head's type nibble
        const char* payload;
        int64_t value;
    };
    const Case cases[] = {
        {"0", "80", -128},
        {"0", "7F", 127},
        {"1", "80 00", -32768},
        {"1", "01 FF", 511},
        {"2", "FF FF FF FE", -2},
        {"2", "7F FF FF FF", 2147483647},
        {"3", "80 00 00 00 00 00 00 00", std::numeric_limits<int64_t>::min()},
        {"3", "01 02 03 04 05 06 07 08", 0x0102030405060708},
        {"C", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.payload);
        const std::string fields =
            std::string("1") + c.type + " " + c.payload + " 2" + c.type + " " + c.payload;
        // Then a text of eight bytes, which leaves room for one load; then nothing more.
        for (const std::string& bytes : {fields + " 36 08 70 61 64 64 69 6E 67 21", fields}) {
            SCOPED_TRACE(bytes);
            TestIntegerThenText record;
            ASSERT_TRUE(record.decode(hex(bytes)));
            EXPECT_EQ(record.tlv_wide, c.value);
            EXPECT_EQ(record.tlv_narrow, static_cast<int8_t>(c.value));
            EXPECT_EQ(record.tlv_text, bytes == fields ? "" : "padding!");
        }
    }
    LogCapture log;
    TestIntegerThenText cut;
    EXPECT_FALSE(cut.decode(hex("10 01  36 08 70 61 64 64 69 6E 67")));
    EXPECT_EQ(loggedConditions(log), std::vector<std::string>{"_cursor + length <= _streamSize"});
    EXPECT_EQ(cut.tlv_wide, 1);
}

TEST(PXTlvObjectTest, ValueMustFitTheMember) {
    PXTlvClass::registerRecord<TestExtAgainstType>();
    LogCapture log;
    EXPECT_EQ(TestExtAgainstType::fromData(hex("09 00 01 06 01 61")), nullptr);
    EXPECT_EQ(loggedConditions(log),
              std::vector<std::string>{"[[value class] isSubclassOfClass:cls]"});
}

// A list read straight into its member's records fails as a list of values would: the
// whole list is read first, then a record of the wrong class refuses the member.
TEST(PXTlvObjectTest, ListOfRecordsMustHoldTheMembersClass) {
    PXTlvClass::registerRecord<TestListAgainstType>();
    LogCapture log;
    EXPECT_EQ(TestListAgainstType::fromData(hex("09 00 01 0A 0B")), nullptr);  // one empty record
    EXPECT_EQ(loggedConditions(log),
              std::vector<std::string>{"[[value class] isSubclassOfClass:cls]"});
}

TEST(PXTlvObjectTest, TheAbstractRecordNeitherPacksNorUnpacks) {
    LogCapture log;
    TestAbstract record;
    EXPECT_EQ(record.toData(), std::nullopt);
    EXPECT_FALSE(record.decode(hex("0C")));
    EXPECT_EQ(loggedConditions(log), (std::vector<std::string>{"__objc_no", "__objc_no"}));
    EXPECT_EQ(record.tlvType(), std::nullopt);
    // The caught exception is logged after its two lines.
    ASSERT_EQ(log.lines().size(), 6u);
    EXPECT_EQ(log.lines()[2], log.lines()[1].substr(std::string("exception.reason= ").size()));
}

TEST(PXTlvObjectTest, ContainerDescriptions) {
    struct Case {
        const char* text;
        const char* description;
    };
    const Case cases[] = {
        {"VOPXTpPushMsg", "<(null), PXTpPushMsg>"},
        {"M09ONSStringONSString", "<NSString, NSString>"},
        {"VM09ONSStringVONSData", "<(null), PXTlvPair>"},
        {"M11VOPXAppInfoONSData", "<PXTlvPair, NSData>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(PXTlvPair::pairFromExtStr(c.text)->description(), c.description);
    }
    auto inner = std::get<std::shared_ptr<const PXTlvPair>>(
        PXTlvPair::pairFromExtStr("VM09ONSStringVONSData")->value());
    EXPECT_EQ(inner->description(), "<NSString, PXTlvPair>");
    EXPECT_EQ(std::get<const PXTlvClass*>(PXTlvPair::analyzeExtStr("ONSString")),
              PXTlvClass::named("NSString"));

    for (const char* bad : {"", "X", "M9", "M2xONSString", "M20ONSString", "V"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(tlvFailure([&] { PXTlvPair::analyzeExtStr(bad); }), "0");
    }
}

TEST(PXTlvObjectTest, DumpListsEveryFieldNestedRecordsDeeper) {
    PXUnregInfo record;
    record.tlv_appInfo->tlv_accessKey = "key";
    record.tlv_timestamp = 7;
    EXPECT_EQ(record.description(),
              "\r{\r"
              "    tlvv2_p_0_r_appInfo: \r    {\r"
              "        tlvv2_p_0_r_accessId: 0\r"
              "        tlvv2_p_1_r_accessKey: key\r"
              "        tlvv2_p_2_r_appCert: \r"
              "        tlvv2_p_3_o_keyEncrypted: 0\r"
              "    }\r\r"
              "    tlvv2_p_1_r_isUninstall: 0\r"
              "    tlvv2_p_2_o_timestamp: 7\r"
              "}\r");
    PXTpReconnectRsp reply;
    EXPECT_NE(reply.description().find(
                  "tlvv2_p_1_o_appOfflinePushMsgList__b0x9i_VOPXTpPushMsg: (null)\r"),
              std::string::npos);
}

namespace {

class ColourHelper : public PXTlvEnumHelper<ColourHelper> {
public:
    static constexpr const char* kClassName = "ColourHelper";
    static std::optional<std::string> etos(int64_t value) {
        if (value == 1) return "Colour_Red";
        if (value == 2) return "";
        if (value == 3) return "Co";
        return std::nullopt;
    }
    static int64_t stoe(std::string_view name) { return name == "Colour_Red" ? 1 : kNoSuchName; }
};

class NamelessHelper : public PXTlvEnumHelper<NamelessHelper> {
public:
    static constexpr const char* kClassName = "NamelessHelper";
};

}  // namespace

TEST(PXTlvObjectTest, EnumerationNames) {
    EXPECT_EQ(ColourHelper::eto_s(1), "Red");
    EXPECT_EQ(ColourHelper::eto_s(2), std::nullopt);  // empty text
    EXPECT_EQ(ColourHelper::eto_s(3), std::nullopt);  // shorter than "Colour_"
    EXPECT_EQ(ColourHelper::eto_s(4), std::nullopt);
    EXPECT_EQ(ColourHelper::_stoe("Red"), 1);
    EXPECT_EQ(ColourHelper::_stoe("Blue"), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(NamelessHelper::etos(1), std::nullopt);
    EXPECT_EQ(NamelessHelper::eto_s(1), std::nullopt);
    EXPECT_EQ(NamelessHelper::stoe("Nameless_A"), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(NamelessHelper::_stoe("A"), std::numeric_limits<int64_t>::min());
}

namespace {

// What an archived record must be: its class, and one data item with the given bytes.
class ArchivedRecordBytes : public NSCoding {
public:
    ArchivedRecordBytes(std::string className, Data bytes)
        : className_(std::move(className)), bytes_(std::move(bytes)) {}
    std::string classForKeyedArchiver() const override { return className_; }
    std::vector<std::string> superclassesForKeyedArchiver() const override {
        return {"PXTlvObjectV2", "PXTlvObject", "NSObject"};
    }
    void encodeWithCoder(NSKeyedArchiver& coder) const override {
        coder.encodeData(bytes_, "tlvData");
    }
    bool initWithCoder(NSKeyedUnarchiver&) override { return false; }

private:
    std::string className_;
    Data bytes_;
};

std::optional<Data> archiveOf(std::shared_ptr<const NSCoding> object) {
    return NSKeyedArchiver::archivedDataWithRootObject(object);
}

}  // namespace

// A record archives as one data item holding its encoding, and comes back from such an
// item as a record of its class; bytes that do not decode come back as nil.
TEST(PXTlvObjectTest, RecordsArchiveAsTheirEncoding) {
    auto app = PXAppInfo::object();
    app->tlv_accessId = 2100;
    app->tlv_accessKey = "K7Q2";
    const std::optional<Data> bytes = app->toData();
    ASSERT_TRUE(bytes);
    const auto archive = archiveOf(app);
    ASSERT_TRUE(archive);
    EXPECT_EQ(archive, archiveOf(std::make_shared<ArchivedRecordBytes>("PXAppInfo", *bytes)));

    auto back = NSKeyedUnarchiver::unarchivedObjectOfClass<PXAppInfo>(*archive);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->tlv_accessId, 2100u);
    EXPECT_EQ(back->tlv_accessKey, "K7Q2");
    EXPECT_EQ(back->toData(), bytes);

    // A nested record travels inside its parent's bytes.
    auto unregister = PXTpUnregisterReq::object();
    unregister->tlv_unregInfo->tlv_appInfo = app;
    auto again =
        NSKeyedUnarchiver::unarchivedObjectOfClass<PXTpUnregisterReq>(*archiveOf(unregister));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->toData(), unregister->toData());

    // No bytes, so no required access id: nil, logged.
    LogCapture log;
    const auto broken = archiveOf(std::make_shared<ArchivedRecordBytes>("PXAppInfo", Data()));
    ASSERT_TRUE(broken);
    EXPECT_FALSE(NSKeyedUnarchiver::unarchivedObjectOfClass<PXAppInfo>(*broken));
    EXPECT_FALSE(loggedConditions(log).empty());
}
