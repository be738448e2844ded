// Groups: queries (what copyMatching returns for each return key and limit, filters);
// refusals (malformed queries and attributes, with the platform's status); update
// (attributes and data, dates, a change that would duplicate a key); delete (every
// match).
#include <gtest/gtest.h>

#include "platform/foundation/Clock.h"
#include "platform/security/SecItem.h"
#include "tests/support/TemporaryDevice.h"

namespace {

// A wall clock the test sets; nothing else reads it here.
class FixedClock : public ClockSource {
public:
    NSTimeInterval now() override { return wall; }
    NSTimeInterval wallTime() override { return wall; }
    NSTimeInterval wall = 1.7e9;
};

Value item(const char* service, const char* account, const char* secret) {
    return Value::dictionary({{kSecClass, kSecClassGenericPassword},
                              {kSecAttrService, service},
                              {kSecAttrAccount, account},
                              {kSecAttrLabel, service},
                              {kSecValueData, Data::fromString(secret)}});
}

Value query(std::initializer_list<std::pair<std::string, Value>> extra) {
    Value q = Value::dictionary({{kSecClass, kSecClassGenericPassword}});
    for (const auto& [key, value] : extra) q.set(key, value);
    return q;
}

}  // namespace

class SecItemTest : public ::testing::Test {
protected:
    void SetUp() override {
        Clock::setSource(&clock_);
        ASSERT_EQ(SecItem::add(item("svc", "alice", "a-secret")), errSecSuccess);
        clock_.wall += 10;
        ASSERT_EQ(SecItem::add(item("svc", "bob", "b-secret")), errSecSuccess);
        ASSERT_EQ(SecItem::add(item("other", "alice", "o-secret")), errSecSuccess);
    }
    void TearDown() override { Clock::setSource(nullptr); }

    TemporaryDevice device_;
    FixedClock clock_;
};

TEST_F(SecItemTest, CopyMatchingAnswersWhatTheReturnKeysAsk) {
    Value result;
    // Data alone: the bytes of the first match in the order added.
    ASSERT_EQ(
        SecItem::copyMatching(query({{kSecAttrService, "svc"}, {kSecReturnData, true}}), &result),
        errSecSuccess);
    EXPECT_EQ(result, Value(Data::fromString("a-secret")));

    // Attributes: a dictionary without the secret, with the class and the dates.
    ASSERT_EQ(SecItem::copyMatching(query({{kSecAttrAccount, "bob"}, {kSecReturnAttributes, true}}),
                                    &result),
              errSecSuccess);
    EXPECT_EQ(result[kSecAttrService], Value("svc"));
    EXPECT_EQ(result[kSecAttrLabel], Value("svc"));
    EXPECT_EQ(result[kSecClass], Value(kSecClassGenericPassword));
    EXPECT_EQ(result[kSecAttrAccessible], Value(kSecAttrAccessibleWhenUnlocked));
    EXPECT_EQ(result[kSecAttrCreationDate].dateValue(), 1.7e9 + 10);
    EXPECT_FALSE(result.find(kSecValueData));

    // Both, for every match: an array in the order added.
    ASSERT_EQ(SecItem::copyMatching(query({{kSecAttrAccount, "alice"},
                                           {kSecReturnAttributes, true},
                                           {kSecReturnData, true},
                                           {kSecMatchLimit, kSecMatchLimitAll}}),
                                    &result),
              errSecSuccess);
    ASSERT_EQ(result.size(), 2u);
    EXPECT_EQ(result[0][kSecAttrService], Value("svc"));
    EXPECT_EQ(result[1][kSecValueData], Value(Data::fromString("o-secret")));

    // No return key: only the status tells, and the result is left alone.
    result = Value("untouched");
    EXPECT_EQ(SecItem::copyMatching(query({{kSecAttrService, "svc"}}), &result), errSecSuccess);
    EXPECT_EQ(result, Value("untouched"));
    EXPECT_EQ(
        SecItem::copyMatching(query({{kSecAttrService, "svc"}, {kSecAttrLabel, "other"}}), &result),
        errSecItemNotFound);
}

struct RefusalCase {
    const char* name;
    Value dictionary;
    OSStatus status;
};

TEST_F(SecItemTest, RefusesWhatItDoesNotKnowWithPlatformStatus) {
    const RefusalCase queries[] = {
        {.name = "no class",
         .dictionary = Value::dictionary({{kSecAttrService, "svc"}}),
         .status = errSecParam},
        {.name = "internet password",
         .dictionary = Value::dictionary({{kSecClass, "inet"}}),
         .status = errSecUnimplemented},
        {.name = "unknown key", .dictionary = query({{"tomb", true}}), .status = errSecParam},
        {.name = "service not text",
         .dictionary = query({{kSecAttrService, 7}}),
         .status = errSecParam},
        {.name = "search by secret",
         .dictionary = query({{kSecValueData, Data()}}),
         .status = errSecParam},
        {.name = "bad limit",
         .dictionary = query({{kSecMatchLimit, "m_LimitTwo"}}),
         .status = errSecParam},
        {.name = "not a dictionary",
         .dictionary = Value::array({kSecClass}),
         .status = errSecParam},
    };
    for (const RefusalCase& c : queries) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SecItem::copyMatching(c.dictionary), c.status);
        EXPECT_EQ(SecItem::deleteItems(c.dictionary), c.status);
    }
    const RefusalCase additions[] = {
        {.name = "secret as text",
         .dictionary = query({{kSecValueData, "text"}}),
         .status = errSecParam},
        {.name = "dates are the keychain's",
         .dictionary = query({{kSecAttrCreationDate, Value::date(0)}}),
         .status = errSecParam},
        {.name = "unknown accessibility",
         .dictionary = query({{kSecAttrAccessible, "always"}}),
         .status = errSecParam},
    };
    for (const RefusalCase& c : additions) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SecItem::add(c.dictionary), c.status);
    }
    EXPECT_EQ(SecItem::update(query({{kSecAttrService, "svc"}}),
                              Value::dictionary({{kSecClass, "inet"}})),
              errSecParam);
    Value all;
    ASSERT_EQ(SecItem::copyMatching(
                  query({{kSecReturnAttributes, true}, {kSecMatchLimit, kSecMatchLimitAll}}), &all),
              errSecSuccess);
    EXPECT_EQ(all.size(), 3u);  // no refused call added or removed anything
}

TEST_F(SecItemTest, UpdateChangesEveryMatchAndKeepsTheCreationDate) {
    clock_.wall += 100;
    ASSERT_EQ(SecItem::update(
                  query({{kSecAttrService, "svc"}}),
                  Value::dictionary({{kSecValueData, Data::fromString("new")},
                                     {kSecAttrAccessible, kSecAttrAccessibleAfterFirstUnlock}})),
              errSecSuccess);
    Value result;
    ASSERT_EQ(SecItem::copyMatching(query({{kSecAttrService, "svc"},
                                           {kSecReturnAttributes, true},
                                           {kSecReturnData, true},
                                           {kSecMatchLimit, kSecMatchLimitAll}}),
                                    &result),
              errSecSuccess);
    ASSERT_EQ(result.size(), 2u);
    for (const Value& updated : result.asArray()) {
        EXPECT_EQ(updated[kSecValueData], Value(Data::fromString("new")));
        EXPECT_EQ(updated[kSecAttrAccessible], Value(kSecAttrAccessibleAfterFirstUnlock));
        EXPECT_EQ(updated[kSecAttrModificationDate].dateValue(), 1.7e9 + 110);
    }
    EXPECT_EQ(result[0][kSecAttrCreationDate].dateValue(), 1.7e9);
    EXPECT_EQ(SecItem::update(query({{kSecAttrService, "none"}}),
                              Value::dictionary({{kSecAttrLabel, "x"}})),
              errSecItemNotFound);
}

TEST_F(SecItemTest, UpdateThatWouldDuplicateAKeyChangesNothing) {
    // Renaming both "svc" items to one account would make two (svc, carol) items.
    EXPECT_EQ(SecItem::update(query({{kSecAttrService, "svc"}}),
                              Value::dictionary({{kSecAttrAccount, "carol"}})),
              errSecDuplicateItem);
    // Moving alice's "other" item onto (svc, bob) collides with bob.
    EXPECT_EQ(
        SecItem::update(query({{kSecAttrService, "other"}}),
                        Value::dictionary({{kSecAttrService, "svc"}, {kSecAttrAccount, "bob"}})),
        errSecDuplicateItem);
    Value all;
    ASSERT_EQ(SecItem::copyMatching(
                  query({{kSecReturnAttributes, true}, {kSecMatchLimit, kSecMatchLimitAll}}), &all),
              errSecSuccess);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0][kSecAttrAccount], Value("alice"));
    EXPECT_EQ(all[1][kSecAttrAccount], Value("bob"));
    EXPECT_EQ(all[2][kSecAttrService], Value("other"));
}

TEST_F(SecItemTest, AddAnswersTheNewItemAndDeleteRemovesEveryMatch) {
    Value added;
    ASSERT_EQ(SecItem::add(Value::dictionary({{kSecClass, kSecClassGenericPassword},
                                              {kSecAttrService, "new"},
                                              {kSecValueData, Data::fromString("n")},
                                              {kSecReturnAttributes, true}}),
                           &added),
              errSecSuccess);
    EXPECT_EQ(added[kSecAttrAccount], Value(""));  // an absent account is the empty one
    EXPECT_EQ(added[kSecAttrService], Value("new"));
    EXPECT_EQ(SecItem::add(query({{kSecAttrService, "new"}, {kSecAttrAccount, ""}})),
              errSecDuplicateItem);

    EXPECT_EQ(
        SecItem::deleteItems(query({{kSecAttrAccount, "alice"}, {kSecReturnAttributes, true}})),
        errSecSuccess);
    EXPECT_EQ(SecItem::copyMatching(query({{kSecAttrAccount, "alice"}})), errSecItemNotFound);
    EXPECT_EQ(SecItem::copyMatching(query({{kSecAttrAccount, "bob"}})), errSecSuccess);
    EXPECT_EQ(SecItem::deleteItems(query({{kSecAttrAccount, "alice"}})), errSecItemNotFound);
}
