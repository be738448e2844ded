// Groups: the built-in categories (and the switch they leave behind); lookups by position
// (clamped) and by id (tolerance, nothing before the list exists); the signed-in user's
// commercial tags; new switches from the application server rebuild the list; an empty list
// from the server.
#include <gtest/gtest.h>

#include "app/AccountManager.h"
#include "app/AppSettings.h"
#include "app/CMDManager.h"
#include "app/QVHttpJsonOperationManager.h"
#include "app/TextCategoryManager.h"
#include "app/User.h"
#include "platform/foundation/NSFileContents.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/urlloading/SCNetworkReachability.h"
#include "tests/support/TemporaryDevice.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/VirtualTimeTest.h"
#include "tools/devserver/DevServer.h"

namespace {

// Builds one list entry with its three keys; the id is held as a double, so ids that differ
// slightly from a whole number can be tried against it.
Value tag(double id, const char* name, int type) {
    return Value::dictionary({{"tagid", id}, {"tagname", name}, {"tagtype", type}});
}

std::vector<std::string> tagNamesOf(const std::vector<VeskTag>& tags) {
    std::vector<std::string> names;
    for (const VeskTag& t : tags) names.push_back(t.tagName);
    return names;
}

class TextCategoryManagerTest : public VirtualTimeTest {
protected:
    static std::shared_ptr<TextCategoryManager> manager() {
        return TextCategoryManager::sharedTextCategoryManager();
    }
    // The switch as if the server had sent it, announced as a server reply is.
    static void serverSends(Value tags) {
        // The new list is stored before the notification goes out, so an observer that reads the
        // switch when it is told finds the new value.
        CMDManager::sharedManager()->updateWithDic(
            Value::dictionary({{CMDManager::kVeskTag, std::move(tags)}}));
        NSNotificationCenter::defaultCenter()->postNotificationName(
            CMDManager::kCMDHasGotNewValueNotification);
    }

    // As a member of the derived fixture, the device is set up after the virtual clock of the base
    // and taken down before it.
    TemporaryDevice device_;
};

}  // namespace

TEST_F(TextCategoryManagerTest, FallsBackToTheFourBuiltInCategories) {
    const std::vector<VeskTag>& list = manager()->categories();
    EXPECT_EQ(tagNamesOf(list), (std::vector<std::string>{"文字", "语录", "歌词", "电影"}));
    // The built-in ids equal their positions, 0 to 3, and type 0 puts all four among the public
    // categories checked below.
    for (size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i].tagId, static_cast<double>(i));
        EXPECT_EQ(list[i].tagType, 0);
    }
    EXPECT_EQ(manager()->publicCategories().size(), 4u);
    // Read back from disk, which shows that asking for the categories also saved the default list
    // as the switch.
    auto saved = dictionaryWithContentsOfFile(CMDManager::filePath());
    ASSERT_TRUE(saved);
    EXPECT_EQ((*saved)[CMDManager::kVeskTag], TextCategoryManager::getDefaultTagArray());
}

TEST_F(TextCategoryManagerTest, LooksUpByClampedPositionAndById) {
    struct ByIndex {
        int32_t index;
        const char* name;
        const char* id;
    };
    // Positions 4, 7 and -1 lie outside the list of four and answer the first category. Their id
    // then is the plain text "0", while position 0 itself gives the formatted "0.000000", so the
    // two cases can be told apart.
    for (const ByIndex& c : {ByIndex{0, "文字", "0.000000"}, ByIndex{2, "歌词", "2.000000"},
                             ByIndex{3, "电影", "3.000000"}, ByIndex{4, "文字", "0"},
                             ByIndex{7, "文字", "0"}, ByIndex{-1, "文字", "0"}}) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(TextCategoryManager::getCategoryNameByIndex(c.index), c.name);
        EXPECT_EQ(TextCategoryManager::getTagByIndex(c.index)->tagName, c.name);
        EXPECT_EQ(TextCategoryManager::getCategoryIdByIndex(c.index), c.id);
    }

    struct ById {
        double id;
        std::optional<std::string> name;
    };
    // Ids match within a small tolerance: 2.0004 is off by 0.0004 and 1.9991 by 0.0009, and both
    // find id 2, while 2.01 is off by 0.01 and finds nothing. Unlike positions, an unknown id does
    // not fall back to the first category.
    for (const ById& c : {ById{2.0004, "歌词"}, ById{1.9991, "歌词"}, ById{2.01, std::nullopt},
                          ById{-3, std::nullopt}}) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(TextCategoryManager::getCategoryNameById(c.id), c.name);
        EXPECT_EQ(TextCategoryManager::getTagById(c.id).has_value(), c.name.has_value());
    }
}

TEST_F(TextCategoryManagerTest, LookupsByIdReadTheListAsItStands) {
    EXPECT_EQ(TextCategoryManager::getCategoryNameById(0), std::nullopt) << "no manager yet";
    manager();
    EXPECT_EQ(TextCategoryManager::getCategoryNameById(0), std::nullopt) << "list not read yet";
    // This call reads the list; the lookup by id neither creates the manager nor fills it.
    manager()->categories();
    EXPECT_EQ(TextCategoryManager::getCategoryNameById(0), "文字");
    device_.restart();  // a new run has no list until it reads one
    EXPECT_EQ(TextCategoryManager::getCategoryNameById(0), std::nullopt);
}

TEST_F(TextCategoryManagerTest, OffersTheCommercialTagsGrantedToTheSignedInUser) {
    // Id 5 appears twice, once public and once commercial, so a granted id has to be matched among
    // type 1 entries only.
    serverSends(Value::array(
        {tag(5, "公开五", 0), tag(5, "书店", 1), tag(6, "影院", 1), tag(7, "乐队", 1)}));
    EXPECT_EQ(tagNamesOf(manager()->categories()),
              (std::vector<std::string>{"公开五", "书店", "影院", "乐队"}));
    EXPECT_TRUE(manager()->myCommercialCategories().empty()) << "signed out";

    // 5.0004 still finds the commercial entry with id 5, the repeated 7 yields its entry twice,
    // and 6 is left out because it was not granted.
    AccountManager::sharedAccountManager()->mySelf()->commercialTags = {5.0004, 7, 7};
    EXPECT_EQ(tagNamesOf(manager()->myCommercialCategories()),
              (std::vector<std::string>{"书店", "乐队", "乐队"}));
    EXPECT_EQ(tagNamesOf(manager()->publicCategories()), (std::vector<std::string>{"公开五"}));
}

TEST_F(TextCategoryManagerTest, NewSwitchesFromTheServerRebuildTheList) {
    TemporaryDirectory pictures;
    DevServer::Options options;
    options.pictureFolder = pictures.path();
    options.closeAfterEachReply = true;  // stopping waits for no kept connection
    DevServer server(options);
    std::string error;
    ASSERT_NE(server.start(0, &error), 0) << error;
    // The former address is kept for the end of the test. The one ASSERT stands above this change,
    // so a failed EXPECT further down still reaches the lines that restore it.
    auto previous = AppSettings::setString(AppSettings::kServerBaseURL, server.baseURL());
    SCNetworkReachability::setSimulatedFlags(kSCNetworkReachabilityFlagsReachable);

    // Reading the list first means the manager already holds the four built-in entries, so the
    // later result shows a rebuild and not a first read.
    EXPECT_EQ(manager()->categories().size(), 4u);
    int announced = 0;
    // Registered before the refresh starts, so the announcement cannot be missed.
    NSNotificationCenter::defaultCenter()->addObserver(
        &announced, [&](const NSNotification&) { ++announced; },
        CMDManager::kCMDHasGotNewValueNotification);
    // One request per connection, so stopping the server need not wait for an idle one.
    QVHttpJsonOperationManager::sharedManager()->requestSerializer()->setValue("close",
                                                                               "Connection");
    CMDManager::sharedManager()->refreshFromServer();
    EXPECT_TRUE(clock_.runUntil([&] { return announced == 1; }));
    clock_.settle();
    EXPECT_EQ(tagNamesOf(manager()->categories()),
              (std::vector<std::string>{"文字", "语录", "歌词", "电影", "Brindel 书店"}));
    // The added tag has id 5 but stands at position 4: ids and positions part ways once the server
    // adds entries.
    EXPECT_EQ(TextCategoryManager::getTagById(5)->tagType, 1);

    // The server now names two public categories only.
    serverSends(Value::array({tag(9, "诗", 0), tag(1, "语录", 0)}));
    // The new list replaces the old one instead of being merged with it, and it keeps the server's
    // order: id 9 comes before id 1.
    EXPECT_EQ(tagNamesOf(manager()->categories()), (std::vector<std::string>{"诗", "语录"}));

    SCNetworkReachability::setSimulatedFlags(std::nullopt);
    AppSettings::setString(AppSettings::kServerBaseURL, previous);
    server.stop();
}

TEST_F(TextCategoryManagerTest, AnEmptyListFromTheServerAnswersEveryLookup) {
    // The only element is no dictionary and is dropped. The switch is therefore present with no
    // usable entry, which gives an empty list and not the built-in four.
    serverSends(Value::array({Value("not a tag")}));
    EXPECT_TRUE(manager()->categories().empty());
    // With no first entry to fall back on, the name is empty, the tag is absent and the id is
    // still "0".
    EXPECT_EQ(TextCategoryManager::getCategoryNameByIndex(0), "");
    EXPECT_FALSE(TextCategoryManager::getTagByIndex(-1));
    EXPECT_EQ(TextCategoryManager::getCategoryIdByIndex(0), "0");
    EXPECT_FALSE(TextCategoryManager::getCategoryNameById(0));
}
