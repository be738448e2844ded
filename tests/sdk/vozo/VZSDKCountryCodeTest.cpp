// Country calling codes. Groups: the pinyin letters (the telling rows, whole texts, what
// is not in the table); records from a decoded list; the country button (the shipped
// list's sections and sort keys, the SIM's MCC and its stand-ins, a missing or broken
// list); the picker (sections, headers, index titles, a tap telling the delegate once and
// closing).
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "platform/device/DeviceFacts.h"
#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSFileContents.h"
#include "platform/foundation/NSString.h"
#include "platform/uikit/TouchDriver.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UITableViewCell.h"
#include "sdk/vozo/json/VZSDKJNDictionary.h"
#include "sdk/vozo/json/VZSDKJSONDecoder.h"
#include "sdk/vozo/ui/NSString+VZSDKPinyin.h"
#include "sdk/vozo/ui/VZCountryCodeViewController.h"
#include "sdk/vozo/ui/VZSDKPhoneCountryView.h"
#include "sdk/vozo/ui/detail/VZSDKPinyinLetters.h"
#include "tests/sdk/vozo/VZLoginTestSupport.h"
#include "tests/support/TemporaryDirectory.h"

namespace {

// Hands back whatever the decoder yields, with no check of its own. One test below passes text
// that is not JSON and relies on the record builder to turn that result into an empty list.
VZSDKJNObject countryListObject(std::string_view json) {
    return VZSDKJSONDecoder::decoder()->objectWithData(Data::fromString(json));
}

// Reduces a section to its country names in row order, so one EXPECT_EQ checks both the members
// and their order, and a failure prints readable names.
std::vector<std::string> countryNames(
    const std::vector<std::shared_ptr<VZSDKCountryCode>>& section) {
    std::vector<std::string> names;
    for (const auto& record : section) names.push_back(record->country);
    return names;
}

// Lets a test change two inputs of the country button, the SIM's carrier and the main bundle, on
// top of the login screen base.
class VZSDKCountryCodeTest : public VZLoginScreenTestBase {
protected:
    // The bundle path goes back before the base class tears down. Members are destroyed after
    // TearDown, so bundle_ still exists while the main bundle moves off it.
    void TearDown() override {
        if (previousBundle_) NSBundle::setMainBundlePath(*previousBundle_);
        VZLoginScreenTestBase::TearDown();
    }
    // No value clears the carrier, which stands for a phone without a SIM. An ASSERT in a helper
    // leaves the helper alone, so the calling test would run on after a failed update.
    void setCarrierMCC(std::optional<std::string> mcc) {
        ASSERT_TRUE(DeviceFacts::update([&](DeviceFacts& facts) {
            if (mcc)
                facts.carrier = DeviceFacts::Carrier{"运营商", *mcc, "01", "xx"};
            else
                facts.carrier.reset();
        }));
    }
    // A main bundle whose country list holds the text (none: no list at all).
    void useCountryList(std::optional<std::string> text) {
        // No value writes nothing, but it does not remove a list left by an earlier call in the
        // same test either, so the case without a file has to come first.
        if (text) {
            std::filesystem::create_directories(bundle_.file("VozovAVA.bundle/others"));
            // The unnamed stream closes at the end of this statement, so the whole text is on disk
            // before the bundle path changes. Opening it again truncates the file, so a second
            // list replaces the first.
            std::ofstream(bundle_.file("VozovAVA.bundle/others/countryList")) << *text;
        }
        std::string previous = NSBundle::setMainBundlePath(bundle_.path());
        // Keeps the path from the first call only. A second call gets the path of bundle_ back as
        // the previous one, and storing that would make TearDown restore the temporary directory.
        if (!previousBundle_) previousBundle_ = std::move(previous);
    }

    TemporaryDirectory bundle_;
    // Stays empty in tests that never call useCountryList, and TearDown then leaves the main
    // bundle alone.
    std::optional<std::string> previousBundle_;
};

}  // namespace

// Many of these characters have more than one reading, and the table holds a single letter for
// each whatever the word: 长 gives z (zhang, not chang) and 朝 gives c (chao, not zhao). 一 and 龥 are
// the two ends, U+4E00 and U+9FA5.
TEST(VZSDKPinyin, TheTableGivesTheTellingRowsAndOnlyItsLetters) {
    const std::pair<const char*, const char*> rows[] = {
        {"一", "y"}, {"中", "z"}, {"国", "g"}, {"香", "x"}, {"港", "g"}, {"澳", "a"},
        {"台", "t"}, {"湾", "w"}, {"阿", "a"}, {"长", "z"}, {"重", "z"}, {"藏", "z"},
        {"朝", "c"}, {"曾", "c"}, {"查", "c"}, {"厦", "s"}, {"沈", "s"}, {"行", "x"},
        {"乐", "l"}, {"单", "d"}, {"区", "q"}, {"龥", "y"},
    };
    for (const auto& [character, letter] : rows) {
        SCOPED_TRACE(character);
        // The result is an optional, and an empty one compares unequal to any letter, so a
        // character without an entry fails here too.
        EXPECT_EQ(vzsdk_firstPinyinLetter(character), letter);
    }
    const std::string table(kVZSDKPinyinLetters, kVZSDKPinyinLetterCount);
    // The string is built from the count, so this pins the constant itself: U+9FA5 minus U+4E00 is
    // 20901, plus one is 20902. A stray byte within that length would turn up in the set below.
    EXPECT_EQ(table.size(), 20902u);
    // Twenty-three letters: i, u and v are absent because no pinyin syllable begins with them.
    EXPECT_EQ(std::set<char>(table.begin(), table.end()),
              std::set<char>({'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'j', 'k', 'l', 'm',
                              'n', 'o', 'p', 'q', 'r', 's', 't', 'w', 'x', 'y', 'z'}));
}

TEST(VZSDKPinyin, SortKeysAndSectionLettersOfWholeTexts) {
    struct Case {
        const char* name;
        const char* text;
        // The section a text belongs to: a lower-case letter, or # when the first character gives
        // none. Empty text has no section at all, which differs from #.
        std::optional<std::string> letter;
        // The sort key, built from the whole text: one letter for each Chinese character, with
        // Latin letters lower-cased and digits and signs kept.
        std::optional<std::string> letters;
    };
    // The two results part ways on characters outside the table. For 1号 the section is # while the
    // key keeps the digit, 1h. É stays in the key although its section is #, whereas Ω and U+9FA6,
    // one past 龥, become # in both. An emoji takes two UTF-16 units and so leaves two # marks
    // before the z of 中.
    const Case cases[] = {
        {.name = "empty", .text = "", .letter = std::nullopt, .letters = std::nullopt},
        {.name = "中国", .text = "中国", .letter = "z", .letters = "zg"},
        {.name = "澳大利亚", .text = "澳大利亚", .letter = "a", .letters = "adly"},
        // The rows hold: 香 x, 港 g.
        {.name = "香港地区", .text = "香港地区", .letter = "x", .letters = "xgdq"},
        {.name = "upper-case Latin", .text = "Andorra", .letter = "a", .letters = "andorra"},
        {.name = "digit first", .text = "1号", .letter = "#", .letters = "1h"},
        {.name = "sign first", .text = "+86", .letter = "#", .letters = "+86"},
        {.name = "just past the table", .text = "\u9FA6", .letter = "#", .letters = "#"},
        {.name = "Greek", .text = "Ωmega", .letter = "#", .letters = "#mega"},
        {.name = "Latin-1 letter stays", .text = "Éire", .letter = "#", .letters = "Éire"},
        {.name = "outside the BMP, two units", .text = "😀中", .letter = "#", .letters = "##z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(vzsdk_firstPinyinLetter(c.text), c.letter);
        EXPECT_EQ(vzsdk_firstPinyinLettersOfEachWord(c.text), c.letters);
    }
}

TEST(VZSDKCountryCode, RecordsComeFromTheMembersOfADecodedList) {
    // The mcc array mixes types on purpose: 460 is kept, the string "461" is dropped and 470.0
    // becomes the integer 470. The member 空 has a string where an object belongs and gives no
    // record, so four members yield three records.
    const auto records = VZSDKCountryCode::objectsWithJSONCountryCodeDictionary(countryListObject(
        R"({"中国":{"code":"0086","rule":{"mcc":[460,"461",470.0]}},
            "日本":{"code":"0081"}, "空":"no value", "冰岛":{"code":"00354","rule":{}}})"));
    ASSERT_EQ(records.size(), 3u);
    // Looked up by name because the order in which a decoded object's members come out is not part
    // of what this test checks.
    std::map<std::string, std::shared_ptr<VZSDKCountryCode>> byName;
    for (const auto& r : records) byName[r->country] = r;
    EXPECT_EQ(byName.at("中国")->code, "0086");
    EXPECT_EQ(byName.at("中国")->mcc, (std::vector<int64_t>{460, 470}));
    EXPECT_EQ(byName.at("中国")->sortName, "zg");
    EXPECT_EQ(byName.at("中国")->sortSectionName, "z");
    // A missing rule and a rule without an mcc both end as an empty vector, so neither can match a
    // SIM.
    EXPECT_TRUE(byName.at("日本")->mcc.empty());
    EXPECT_TRUE(byName.at("冰岛")->mcc.empty());

    // A list with an array at its top level and text that does not decode at all both give no
    // records.
    for (const char* other : {R"([{"code":"0086"}])", "not json"}) {
        SCOPED_TRACE(other);
        EXPECT_TRUE(VZSDKCountryCode::objectsWithJSONCountryCodeDictionary(countryListObject(other))
                        .empty());
    }
}

TEST_F(VZSDKCountryCodeTest, TheShippedListGivesOrderedSectionsAfterTheCommonGroup) {
    VZSDKPhoneCountryView button(CGRect::make(0, 0, 375, 55));
    const auto& sections = button.countryArray();
    ASSERT_GT(sections.size(), 5u);
    EXPECT_EQ(countryNames(sections[0]),
              (std::vector<std::string>{"中国", "香港地区", "澳门地区", "台湾地区"}));
    // Records of the common group carry no sort name, which is how the check further down tells
    // this 中国 from the one in the list.
    EXPECT_FALSE(sections[0][0]->sortName);

    const std::string locale = DeviceFacts::current().localeIdentifier;
    // Empty text sorts before every letter, so the first lettered section passes the strict
    // comparison.
    std::string previousLetter;
    for (size_t s = 1; s < sections.size(); ++s) {
        SCOPED_TRACE(s);
        ASSERT_FALSE(sections[s].empty());
        const std::string letter = *sections[s].front()->sortSectionName;
        // Strictly less, so a letter split over two sections fails as well as one out of order.
        EXPECT_LT(previousLetter, letter);  // one section per letter, in order
        previousLetter = letter;
        for (size_t i = 0; i < sections[s].size(); ++i) {
            EXPECT_EQ(sections[s][i]->sortSectionName, letter);
            if (i > 0) {
                // Within a section the order is that of the country names in the device's locale,
                // not of the pinyin keys. Equal names are allowed, hence not above zero.
                EXPECT_LE(NSString::localizedCaseInsensitiveCompare(
                              sections[s][i - 1]->country, sections[s][i]->country, locale),
                          0);
            }
        }
    }
    // The telling entries of the list.
    for (const auto& section : sections)
        for (const auto& record : section) {
            if (record->country == "澳大利亚") {
                EXPECT_EQ(record->sortName, "adly");
                EXPECT_EQ(record->sortSectionName, "a");
            }
            // 中国 also stands in the common group without a sort name; the second condition skips
            // that copy.
            if (record->country == "中国" && record->sortName) {
                EXPECT_EQ(record->sortName, "zg");
                EXPECT_EQ(record->sortSectionName, "z");
            }
        }
    EXPECT_EQ(sections.back().front()->sortSectionName, "z");
}

TEST_F(VZSDKCountryCodeTest, TheSimsCountryIsPreselectedAndStandInsMeanChina) {
    // Which of the three records sharing 234 the list's enumeration meets first.
    std::string first234;
    {
        auto data = dataWithContentsOfFile(NSBundle::mainBundle()->resourcePath() + "/" +
                                           VZSDKPhoneCountryView::kCountryListPath);
        ASSERT_TRUE(data);
        for (const auto& record : VZSDKCountryCode::objectsWithJSONCountryCodeDictionary(
                 VZSDKJSONDecoder::decoder()->objectWithData(*data)))
            if (first234.empty() && std::count(record->mcc.begin(), record->mcc.end(), 234))
                first234 = record->country;
    }
    struct Case {
        const char* name;
        std::optional<std::string> mcc;
        std::string country, code;
        // Whether the button should report that the SIM's country was found, as opposed to merely
        // showing its default.
        bool matches;
    };
    const Case cases[] = {
        {.name = "Chinese SIM", .mcc = "460", .country = "中国", .code = "0086", .matches = true},
        {.name = "no SIM", .mcc = std::nullopt, .country = "中国", .code = "0086", .matches = true},
        {.name = "65535", .mcc = "65535", .country = "中国", .code = "0086", .matches = true},
        {.name = "(null)", .mcc = "(null)", .country = "中国", .code = "0086", .matches = true},
        {.name = "empty", .mcc = "", .country = "中国", .code = "0086", .matches = true},
        {.name = "second of two MCCs",
         .mcc = "441",
         .country = "日本",
         .code = "0081",
         .matches = true},
        {.name = "shared MCC: first record",
         .mcc = "234",
         .country = first234,
         .code = "0044",
         .matches = true},
        {.name = "unknown MCC keeps the default",
         .mcc = "999",
         .country = "中国",
         .code = "0086",
         .matches = false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setCarrierMCC(c.mcc);
        // Built after the carrier is set, and anew for each case, so no earlier selection carries
        // over.
        VZSDKPhoneCountryView button(CGRect::make(0, 0, 375, 55));
        EXPECT_EQ(button.currentCoutryCode()->country, c.country);
        EXPECT_EQ(button.codeLabel()->text(), c.code);
        EXPECT_EQ(button.countryLabel()->text(), c.country);
        EXPECT_EQ(button.isPhoneMacthCountry(), c.matches);
    }
}

TEST_F(VZSDKCountryCodeTest, AMissingOrBrokenListLeavesOnlyTheCommonGroup) {
    // The case without a file must stay first, since useCountryList never deletes a list. The
    // others are cut-off JSON, an array at the top level and a valid but empty object.
    const std::optional<std::string> lists[] = {std::nullopt, "{\"中国\": ", "[1, 2]", "{}"};
    for (const auto& list : lists) {
        SCOPED_TRACE(list.value_or("no file"));
        useCountryList(list);
        // With no list to search, 440 matches nothing, so the button keeps 0086 and reports no
        // match.
        setCarrierMCC("440");
        VZSDKPhoneCountryView button(CGRect::make(0, 0, 375, 55));
        ASSERT_EQ(button.countryArray().size(), 1u);
        EXPECT_EQ(button.countryArray()[0].size(), 4u);
        EXPECT_EQ(button.currentCoutryCode()->code, "0086");
        EXPECT_FALSE(button.isPhoneMacthCountry());
    }
}

TEST_F(VZSDKCountryCodeTest, TheButtonLaysOutItsLabelsAndArrow) {
    VZSDKPhoneCountryView button(CGRect::make(0, 0, 375, 55));
    button.layoutIfNeeded();
    // The frames join up: the code label runs from 9 to 101, the country label from there to the
    // arrow at 375 - 22 - 12 = 341, which makes it 240 wide. The arrow is centred, (55 - 12) / 2 =
    // 21.5.
    EXPECT_EQ(button.codeLabel()->frame(), CGRect::make(9, 0, 92, 55));
    EXPECT_EQ(button.arrowView()->frame(), CGRect::make(375 - 22 - 12, 21.5, 12, 12));
    EXPECT_EQ(button.countryLabel()->frame(), CGRect::make(101, 0, 375 - 22 - 12 - 101, 55));
    // A record that is not the current one shows at once; the same one changes nothing.
    auto picked = VZSDKCountryCode::make("日本", "0081", {440});
    // The labels are read straight after this call, with no layout pass between.
    button.setCurrentCoutryCode(picked);
    EXPECT_EQ(button.codeLabel()->text(), "0081");
    EXPECT_EQ(button.countryLabel()->text(), "日本");
}

namespace {

// Records each callback in turn instead of the last one, so a tap reported twice shows up as two
// entries.
class PickerDelegateLog : public VZCountryCodeViewControllerDelegate {
public:
    void countryCodeDidSelect(const std::shared_ptr<VZSDKCountryCode>& code) override {
        picked.push_back(code);
    }
    std::vector<std::shared_ptr<VZSDKCountryCode>> picked;
};

}  // namespace

TEST_F(VZSDKCountryCodeTest, ThePickerShowsSectionsHeadersAndIndexAndReportsOneTap) {
    VZSDKPhoneCountryView button(CGRect::make(0, 0, 375, 55));
    auto picker = std::make_shared<VZCountryCodeViewController>();
    // The picker gets the button's own sections, so the expected rows below can be read from the
    // button.
    picker->configData(button.countryArray());
    auto log = std::make_shared<PickerDelegateLog>();
    picker->setDelegate(log);
    root_->presentViewController(std::make_shared<UINavigationController>(picker), false);
    finishTransitions();
    auto table = picker->countryCodeTableView();
    table->layoutIfNeeded();

    const auto& sections = button.countryArray();
    EXPECT_EQ(table->numberOfSections(), static_cast<NSInteger>(sections.size()));
    EXPECT_EQ(picker->title(), "选择国家");
    EXPECT_EQ(picker->tableViewTitleForHeaderInSection(*table, 0), "常用");
    const auto& titles = table->sectionIndexTitles();
    // Has to stop the test on a mismatch, since the titles are indexed next.
    ASSERT_EQ(titles.size(), sections.size());
    // The common group differs between the two places, + in the index and 常用 as header. Lettered
    // sections use the upper-case section letter in both.
    EXPECT_EQ(titles[0], "+");
    EXPECT_EQ(titles[1], "A");
    EXPECT_EQ(titles.back(), "Z");
    EXPECT_EQ(picker->tableViewTitleForHeaderInSection(*table, 1), "A");
    EXPECT_EQ(picker->tableViewHeightForHeaderInSection(*table, 1), 21);

    // A row shows the country with its code at the right.
    auto cell = table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 1));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->textLabel()->text(), sections[1][0]->country);
    EXPECT_EQ(cell->detailTextLabel()->text(), sections[1][0]->code);
    EXPECT_EQ(cell->frame().height(), 40);

    // A tap on the second common row: the delegate hears that record once, the picker goes.
    const CGRect row = table->rectForRowAtIndexPath(NSIndexPath::indexPathForRow(1, 0));
    // Converting to a null view gives window coordinates, which the driver needs as it taps in the
    // window.
    TouchDriver(window_).tap(table->convertPointToView({row.midX(), row.midY()}, nullptr));
    finishTransitions();
    ASSERT_EQ(log->picked.size(), 1u);
    // Compares pointers: the delegate must get the very record given to configData, here 香港地区, and
    // not an equal copy.
    EXPECT_EQ(log->picked[0], sections[0][1]);
    EXPECT_FALSE(root_->presentedViewController());
}

TEST_F(VZSDKCountryCodeTest, WithoutADelegateATapDoesNothingAndThePickerStays) {
    auto picker = std::make_shared<VZCountryCodeViewController>();
    // The common group alone is enough here, and it is available without building a button.
    picker->configData({VZSDKPhoneCountryView::commonUseData()});
    root_->presentViewController(std::make_shared<UINavigationController>(picker), false);
    finishTransitions();
    auto table = picker->countryCodeTableView();
    table->layoutIfNeeded();
    const CGRect row = table->rectForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0));
    TouchDriver(window_).tap(table->convertPointToView({row.midX(), row.midY()}, nullptr));
    finishTransitions();
    // The picker closes only along with a report to a delegate, so with none set it is still
    // presented after the tap.
    EXPECT_TRUE(root_->presentedViewController());
}
