// Groups: every record (its name, a round trip with its defaults and with every
// field set); fixed encodings (the protocol's own bytes for default requests);
// fields left out or refused (nil optional and required fields, missing data).
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "TlvTestHelpers.h"
#include "platform/foundation/NSLog.h"
#include "sdk/push/PXTpRecords.h"

using tlvtest::hex;
using tlvtest::hexOf;

namespace {

// Sets every field of the record to a value other than its default, through its
// field table: numbers to tag + 1, strings to "v" and the tag, nested records to
// fresh ones filled the same way, lists to two such records.
void fillEveryField(PXTlvObjectV2& record) {
    for (const PXTlvPropertyInfo& info : record.tlvPropsDescription()) {
        SCOPED_TRACE(info.name);
        if (info.type.size() == 1) {
            info.field->setNumber(record, PXTlvNumber::numberWithLongLong(info.tag + 1));
            continue;
        }
        std::optional<PXTlvValue> value;
        if (info.type == "@\"NSString\"") {
            value = PXTlvValue("v" + std::to_string(info.tag));
        } else if (const auto* pair = std::get_if<std::shared_ptr<const PXTlvPair>>(&info.readAs)) {
            const PXTlvClass* element = std::get<const PXTlvClass*>((*pair)->value());
            PXTlvList list;
            for (int i = 0; i < 2; ++i) {
                auto item = element->make();
                fillEveryField(dynamic_cast<PXTlvObjectV2&>(*item));
                list.emplace_back(std::move(item));
            }
            value = PXTlvValue(std::move(list));
        } else {
            auto nested = std::get<const PXTlvClass*>(info.readAs)->make();
            fillEveryField(dynamic_cast<PXTlvObjectV2&>(*nested));
            value = PXTlvValue(std::move(nested));
        }
        ASSERT_TRUE(info.field->setValue(record, std::move(*value)));
    }
}

}  // namespace

TEST(PXTpRecordsTest, EveryRecordRoundTripsWithDefaultsAndWithEveryFieldSet) {
    ASSERT_EQ(PXTpRecordClasses().size(), 20u);
    for (const PXTpRecordClass& recordClass : PXTpRecordClasses()) {
        SCOPED_TRACE(recordClass.name);
        const PXTlvClass* cls = PXTlvClass::named(recordClass.name);
        ASSERT_NE(cls, nullptr);
        for (bool filled : {false, true}) {
            SCOPED_TRACE(filled ? "every field set" : "defaults");
            auto sent = std::dynamic_pointer_cast<PXTlvObjectV2>(cls->make());
            ASSERT_TRUE(sent);
            EXPECT_EQ(sent->tlvType(),
                      "TP_CLIENT_PROTOCOL." + std::string(recordClass.name).substr(2));
            if (filled) fillEveryField(*sent);
            const std::optional<Data> bytes = sent->toData();
            ASSERT_TRUE(bytes);
            auto got = cls->make();
            ASSERT_TRUE(got->decode(*bytes));
            EXPECT_EQ(got->toData(), bytes);
            EXPECT_EQ(got->description(), sent->description());
            if (filled) {
                EXPECT_NE(sent->description(), cls->make()->description());
            }
        }
    }
}

TEST(PXTpRecordsTest, DefaultRequestsHaveTheProtocolsBytes) {
    struct Case {
        const char* name;
        std::optional<Data> bytes;
        const char* expected;
    };
    const Case cases[] = {
        {"token tag request", PXTpTokenTagReq().toData(), "0C 16 00 2C"},
        {"click request", PXTpPushClickReq().toData(), "19 0C"},
        {"unregister request", PXTpUnregisterReq().toData(),
         "0A 0A 0C 16 00 26 00 3C 0B 1C 2C 0B 1C"},
        // No fields 8 and 12: deviceInfo and mutableInfo are not set.
        {"register request", PXTpRegisterReq().toData(),
         "0C 16 00 26 00 36 00 46 00 56 00 6C 7C 96 00 AC BC DC E6 00 F6 0F 00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.bytes);
        EXPECT_EQ(hexOf(*c.bytes), c.expected);
    }
}

TEST(PXTpRecordsTest, RegisterRequestCarriesItsNestedRecordsWhenSet) {
    PXTpRegisterReq request;
    request.tlv_accessId = 2100;
    request.tlv_deviceInfo = std::make_shared<PXDeviceInfo>();
    request.tlv_deviceInfo->tlv_model = "iPhone";
    request.tlv_mutableInfo = std::make_shared<PXMutableInfo>();
    const std::optional<Data> bytes = request.toData();
    ASSERT_TRUE(bytes);
    const std::string text = hexOf(*bytes);
    EXPECT_TRUE(text.starts_with("01 08 34 16 00"));
    EXPECT_NE(text.find("7C 8A 06 00 16 06 69 50 68 6F 6E 65"),
              std::string::npos);  // field 8 opens after 7
    EXPECT_NE(text.find("BC CA 06 00 16 00 26 00 36 00 0B DC"),
              std::string::npos);  // field 12 between 11 and 13

    auto got = PXTpRegisterReq::fromData(bytes);
    ASSERT_TRUE(got && got->tlv_deviceInfo && got->tlv_mutableInfo);
    EXPECT_EQ(got->tlv_deviceInfo->tlv_model, "iPhone");
    EXPECT_EQ(got->tlv_accessId, 2100u);
    // The tag-11 gap of the device information is kept: appList is tag 12.
    EXPECT_NE(hexOf(*request.tlv_deviceInfo->toData()).find("A6 00 C6 00"), std::string::npos);
}

TEST(PXTpRecordsTest, UnsignedIdsFrom2To31GoOutAsInt8) {
    PXTpClickClientReport report;
    report.tlv_msgId = 2147483648u;
    const std::optional<Data> bytes = report.toData();
    ASSERT_TRUE(bytes);
    EXPECT_TRUE(hexOf(*bytes).starts_with("03 00 00 00 00 80 00 00 00 1C"));
    auto got = PXTpClickClientReport::fromData(bytes);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->tlv_msgId, 2147483648u);

    PXTpPushClickReq click;
    click.tlv_msgClickList->push_back(got);
    auto back = PXTpPushClickReq::fromData(click.toData());
    ASSERT_TRUE(back);
    ASSERT_EQ(back->tlv_msgClickList->size(), 1u);
    EXPECT_EQ(back->tlv_msgClickList->at(0)->tlv_msgId, 2147483648u);
}

TEST(PXTpRecordsTest, NilFields) {
    // An optional string set to nil is left out; left at "" it goes out empty.
    PXTpRegisterReq request;
    request.tlv_account = std::nullopt;
    EXPECT_EQ(hexOf(*request.toData()),
              "0C 16 00 26 00 36 00 56 00 6C 7C 96 00 AC BC DC E6 00 F6 0F 00");

    LogCapture log;
    struct Case {
        const char* name;
        std::optional<Data> bytes;
    };
    PXTpRegisterReq noKey;
    noKey.tlv_accessKey = std::nullopt;
    PXTpUnregisterReq noInfo;
    noInfo.tlv_unregInfo = nullptr;
    PXTpPushClickReq noList;
    noList.tlv_msgClickList = std::nullopt;
    PXTpPushClickReq nullInList;
    nullInList.tlv_msgClickList->push_back(nullptr);
    const Case cases[] = {
        {"required string", noKey.toData()},
        {"required record", noInfo.toData()},
        {"required list", noList.toData()},
        {"a nil element", nullInList.toData()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.bytes, std::nullopt);
    }
    EXPECT_TRUE(log.contains("-[PXTlvOutputStream writeAnything:tag:required:]"));
}

TEST(PXTpRecordsTest, MissingDataFields) {
    LogCapture log;
    EXPECT_EQ(PXTpTokenTagReq::fromData(hex("0C")), nullptr);  // tag and flag missing
    EXPECT_TRUE(log.contains("assert(required == __objc_no) fail!"));
    EXPECT_EQ(PXTpTokenTagReq::fromData(std::nullopt), nullptr);

    auto reply = PXTpReconnectRsp::fromData(hex("02 00 01 00 00"));  // confVersion only
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->tlv_confVersion, 65536u);
    EXPECT_EQ(reply->tlv_appOfflinePushMsgList, std::nullopt);
    EXPECT_EQ(reply->tlv_timeUs, 0);
}

TEST(PXTpRecordsTest, SharedDefaultInstance) {
    const auto& shared = PXTpUnregisterReq::tlvRefObject();
    EXPECT_EQ(shared.get(), PXTpUnregisterReq::tlvRefObject().get());
    EXPECT_EQ(hexOf(*shared->toData()), "0A 0A 0C 16 00 26 00 3C 0B 1C 2C 0B 1C");
    EXPECT_NE(PXTpUnregisterReq::object().get(), shared.get());
}

namespace {

// A reply of count messages, each with its index in its id, title and content.
Data replyOfMessages(uint32_t count) {
    PXTpReconnectRsp reply;
    reply.tlv_appOfflinePushMsgList.emplace();
    for (uint32_t i = 0; i < count; ++i) {
        auto msg = PXTpPushMsg::object();
        msg->tlv_msgId = 70000 + i;
        msg->tlv_title = "t" + std::to_string(i);
        msg->tlv_content = std::string(40, 'c') + std::to_string(i);
        reply.tlv_appOfflinePushMsgList->push_back(msg);
    }
    return *reply.toData();
}

void expectMessage(const PXTpPushMsg& msg, uint32_t i) {
    EXPECT_EQ(msg.tlv_msgId, 70000 + i);
    EXPECT_EQ(msg.tlv_title, "t" + std::to_string(i));
    EXPECT_EQ(msg.tlv_content, std::string(40, 'c') + std::to_string(i));
}

}  // namespace

// The records of a list are made many to an allocation; each must still live exactly as
// long as its holders do, whichever goes first and on whichever thread (the sanitizer
// build sees a record used after its memory went, or memory never given back).
TEST(PXTpRecordsTest, RecordsOfAListLiveAsLongAsTheirHolders) {
    constexpr uint32_t kCount = 100;  // many to an allocation, and many allocations
    const Data bytes = replyOfMessages(kCount);
    std::vector<std::shared_ptr<PXTpPushMsg>> kept;
    {
        auto reply = PXTpReconnectRsp::fromData(bytes);
        ASSERT_TRUE(reply);
        ASSERT_EQ(reply->tlv_appOfflinePushMsgList->size(), kCount);
        for (uint32_t i = 0; i < kCount; i += 9)  // the first and the last among them
            kept.push_back((*reply->tlv_appOfflinePushMsgList)[i]);
        // Messages written over after the decode are their own.
        (*reply->tlv_appOfflinePushMsgList)[1]->tlv_content = std::string(300, 'x');
        (*reply->tlv_appOfflinePushMsgList)[2].reset();
    }
    ASSERT_EQ(kept.size(), 12u);
    for (size_t k = 0; k < kept.size(); ++k) expectMessage(*kept[k], uint32_t(k * 9));
    // Half let go here, in reverse, the rest on another thread.
    for (size_t k = kept.size(); k-- > kept.size() / 2;) kept[k].reset();
    std::thread([&kept] {
        for (auto& msg : kept) msg.reset();
    }).join();
}

// A reply that fails part way through its list lets go of the records read so far.
TEST(PXTpRecordsTest, AListCutShortLetsGoOfItsRecords) {
    LogCapture log;
    const Data bytes = replyOfMessages(40);
    for (size_t cut : {bytes.length() / 3, bytes.length() - 3}) {
        SCOPED_TRACE(cut);
        EXPECT_FALSE(PXTpReconnectRsp::fromData(Data(bytes.bytes(), cut)));
    }
}
