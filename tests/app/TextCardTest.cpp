// Groups: filling a card from server JSON (counters and flags as text, dates with a ".0"
// tail, objects always made, fields a later fill clears or keeps, the kept JSON text, the
// template; an empty picture path told from none); copies for editing; the parameters of
// "newtextcard" and the reply to it; fonts; the display strings (vertical and horizontal
// content, title, source line; kept until set to nil); the tag, count and creator lines; the
// detail measurements.
#include <gtest/gtest.h>

#include "app/AccountManager.h"
#include "app/AppSettings.h"
#include "app/Book.h"
#include "app/CMDManager.h"
#include "app/QVJsonKit.h"
#include "app/TextCard.h"
#include "app/TextCardLayoutType.h"
#include "app/TextCategoryManager.h"
#include "app/User.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/NSTimeZone.h"
#include "platform/graphics/NSAttributedString.h"
#include "platform/graphics/NSParagraphStyle.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "tests/support/TemporaryDevice.h"
#include "tests/support/VirtualTimeTest.h"

namespace {

// Each test runs on a fresh phone with a 375-point screen and the kit's virtual clock.
class TextCardTest : public VirtualTimeTest {
protected:
    // A card with the template's string form ("" for none) and the texts.
    static std::shared_ptr<TextCard> card(std::string_view type, std::string content = {},
                                          std::string title = {}, std::string from = {}) {
        auto c = std::make_shared<TextCard>();
        // An empty type leaves the card without a template. Passing "" to the parser would give
        // the "vkv" preset instead, and the tests of a missing template would lose their subject.
        if (!type.empty())
            c->textCardLayoutType = TextCardLayoutType::textCardLayoutWithString(type);
        c->content = std::move(content);
        c->title = std::move(title);
        c->fromString = std::move(from);
        return c;
    }
    static std::shared_ptr<Book> book(const char* id, const char* name) {
        auto b = std::make_shared<Book>();
        b->bookId = id;
        b->bookName = name;
        return b;
    }
    // The answer is null when no paragraph style is set at the index, so tests assert on it before
    // reading through it where that could hide the cause of a failure.
    static std::shared_ptr<const NSParagraphStyle> styleAt(const NSAttributedString& s,
                                                           NSUInteger index) {
        return s.attributesAtIndex(index).object<NSParagraphStyle>(NSParagraphStyleAttributeName);
    }
    static std::shared_ptr<const UIFont> fontAt(const NSAttributedString& s, NSUInteger index) {
        return s.attributesAtIndex(index).object<UIFont>(NSFontAttributeName);
    }

    // The base class, which holds the clock, is built before this member and destroyed after it,
    // so the device has the virtual clock for its whole life.
    TemporaryDevice device_;
};

}  // namespace

TEST_F(TextCardTest, ReadsCountersAndFlagsFromText) {
    struct Case {
        const char* name;
        Value commentcnt;
        int32_t count;
    };
    const Case cases[] = {
        {.name = "text", .commentcnt = "12", .count = 12},
        {.name = "empty", .commentcnt = "", .count = 0},
        {.name = "absent", .commentcnt = Value(), .count = 0},
        {.name = "trailing words", .commentcnt = "7 new", .count = 7},
        {.name = "JSON number", .commentcnt = 5, .count = 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextCard card;
        // The odd starting value shows that an empty or absent counter is written as 0 and not
        // simply left alone.
        card.commentCount = 99;
        Value object = Value::dictionary({{"textcardid", "t1"}});
        // The "absent" row leaves the key out altogether; it does not send a null.
        if (!c.commentcnt.isNull()) object.set("commentcnt", c.commentcnt);
        card.fillDataWithDictionary(object);
        EXPECT_EQ(card.commentCount, c.count);
    }

    struct Liked {
        Value hasliked;
        bool liked;
    };
    for (const Liked& c : {Liked{"1", true}, Liked{"true", true}, Liked{true, true},
                           Liked{"0", false}, Liked{false, false}}) {
        SCOPED_TRACE(c.hasliked.description());
        TextCard card;
        // Starting from the opposite value means the fill has to write the flag for the check to
        // pass.
        card.hasLiked = !c.liked;
        card.fillDataWithDictionary(Value::dictionary({{"hasliked", c.hasliked}}));
        EXPECT_EQ(card.hasLiked, c.liked);
    }
}

TEST_F(TextCardTest, FillsAndRefillsAsTheServerSays) {
    NSTimeZone previous = NSTimeZone::defaultTimeZone();
    // The server's dates carry no zone and are read in the default one, so it is pinned before the
    // fill.
    NSTimeZone::setDefaultTimeZone(*NSTimeZone::timeZoneWithName("Asia/Shanghai"));
    Value object = Value::dictionary({
        {"feedid", "f1"},
        {"textcardid", "t1"},
        {"content", "月光"},
        {"title", "夜"},
        {"from", "李白"},
        {"picpath", "p/1.jpg"},
        {"commercialtag", "3"},
        {"category", "2"},
        {"creator", Value::dictionary({{"uid", "1024"}})},
        {"datetime", "2015-06-01 08:30:00.0"},
        {"originbook", Value::dictionary({{"bookid", "b1"}})},
        {"collectcnt", "3"},
        {"dislikecnt", "1"},
        {"rec", "1"},
        {"original", "1"},
        {"priv", "1"},
        {"f_c_user", Value::dictionary({{"uid", "7"}})},
        {"f_c_book", Value::dictionary({{"bookid", "b2"}})},
        {"cibdatetime", "2015-06-02 09:00:00"},
        {"hasliked", "1"},
    });
    TextCard card;
    // The second argument asks the card to keep the JSON text, which is compared further down.
    card.fillDataWithDictionary(object, true);
    EXPECT_EQ(card.feedId, "f1");
    EXPECT_EQ(card.title, "夜");
    EXPECT_EQ(card.fromString, "李白");
    EXPECT_EQ(card.picPath, "p/1.jpg");
    EXPECT_EQ(card.commercialTag, 3);
    EXPECT_EQ(card.category, 2);
    EXPECT_EQ(card.creator->uid, "1024");
    // 08:30 in Shanghai is 00:30 UTC on 2015-06-01, which is 1433118600 seconds; the ".0" tail
    // does not get in the way.
    EXPECT_EQ(card.createDate, NSDate{1433118600});
    EXPECT_EQ(card.originBook->bookId, "b1");
    EXPECT_EQ(card.collectCount, 3);
    EXPECT_EQ(card.disLikeCount, 1);
    // Three flags in one check: each was sent as "1", so the sum is 3.
    EXPECT_EQ(card.rec + card.original + card.priv, 3);
    ASSERT_TRUE(card.feed_collection_user && card.feed_collection_book);
    EXPECT_EQ(card.feed_collection_book->bookId, "b2");
    EXPECT_TRUE(card.cibDatetime);
    EXPECT_TRUE(card.hasLiked);
    // The kept text is parsed before comparing, so the order of keys and the spacing in it do not
    // matter.
    EXPECT_EQ(QVJsonKit::jsonStringToDictionary(card.json), object);
    // -1 stands for an offset not yet worked out; a fill leaves the card in that state.
    EXPECT_EQ(card.shortLayoutVerticalTitleOffset, -1);

    // The server stops sending the title and the feed parts: texts are cleared, counters go
    // to 0, the creator and book are made anew, dates, feed parts and the like are kept.
    card.fillDataWithDictionary(Value::dictionary({{"textcardid", "t1"}}));
    NSTimeZone::setDefaultTimeZone(previous);
    EXPECT_EQ(card.title, "");
    EXPECT_EQ(card.content, "");
    EXPECT_EQ(card.collectCount, 0);
    // Both objects exist even when the server sends neither, so code that reads a filled card can
    // go through them; their ids are empty.
    ASSERT_TRUE(card.creator && card.originBook);
    EXPECT_EQ(card.creator->uid, "");
    EXPECT_EQ(card.originBook->bookId, "");
    EXPECT_TRUE(card.createDate);
    EXPECT_TRUE(card.feed_collection_user);
    // An absent "hasliked" keeps the old flag, while an absent counter such as "collectcnt" is set
    // to 0.
    EXPECT_TRUE(card.hasLiked);
    EXPECT_FALSE(card.json.empty());  // only a fill asked to keep JSON replaces it
}

TEST_F(TextCardTest, TakesItsTemplateFromType) {
    struct Case {
        const char* name;
        Value type;
        std::optional<std::string> formatted;
    };
    const Case cases[] = {
        {.name = "absent", .type = Value(), .formatted = std::nullopt},
        {.name = "horizontal", .type = "vkh_0_1_2_1", .formatted = "vkh_0_1_2_1"},
        {.name = "malformed", .type = "vkh_1", .formatted = "vkv_0_0_0_0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextCard filled;
        // A template is in place beforehand, so the "absent" row shows that a fill without "type"
        // removes it. A malformed type is different: "vkh_1" has two parts and gives the "vkv"
        // preset.
        filled.textCardLayoutType = TextCardLayoutType::vkhTextCardLayoutType();
        Value object = Value::dictionary({{"textcardid", "t1"}});
        if (!c.type.isNull()) object.set("type", c.type);
        filled.fillDataWithDictionary(object);
        // Presence is compared first and stops the test on a mismatch, so the read through the
        // pointer below cannot meet null.
        ASSERT_EQ(filled.textCardLayoutType != nullptr, c.formatted.has_value());
        if (c.formatted) {
            EXPECT_EQ(filled.textCardLayoutType->formatedString(), *c.formatted);
        }
    }
}

TEST_F(TextCardTest, EditCopiesCarryTheEditableValuesOnly) {
    // The wanted book is second in the list, so the lookup has to match the id; taking the first
    // one would give "诗集". Its name also differs from the "旧名" the server sends below.
    AccountManager::sharedAccountManager()->setMyBooks(
        {book("b2", "诗集"), book("b1", "我的文集")});
    TextCard source;
    source.fillDataWithDictionary(
        Value::dictionary({
            {"textcardid", "t1"},
            {"type", "vkh_1_1_2_1"},
            {"content", "月光"},
            {"title", "夜"},
            {"from", "李白"},
            {"picpath", "p/1.jpg"},
            {"commercialtag", "9"},
            {"category", "2"},
            {"original", "1"},
            {"priv", "1"},
            {"creator", Value::dictionary({{"uid", "1024"}})},
            {"originbook", Value::dictionary({{"bookid", "b1"}, {"bookname", "旧名"}})},
            {"collectcnt", "3"},
            {"hasliked", "1"},
        }),
        true);
    // Moved off -1 so that the check on the copy can tell a fresh offset from a copied one.
    source.shortLayoutVerticalTitleOffset = 12;

    auto copy = TextCard::initWithTextCard(source);
    EXPECT_EQ(copy->textCardId, "t1");
    EXPECT_EQ(copy->content, "月光");
    EXPECT_EQ(copy->title, "夜");
    EXPECT_EQ(copy->fromString, "李白");
    EXPECT_EQ(copy->picPath, "p/1.jpg");
    EXPECT_EQ(copy->commercialTag, 9);
    EXPECT_EQ(copy->category, 2);
    EXPECT_EQ(copy->original + copy->priv, 2);
    ASSERT_TRUE(copy->originBook);
    // The copy has a book of its own, so editing the copy cannot change the book of the source
    // card.
    EXPECT_NE(copy->originBook, source.originBook);
    EXPECT_EQ(copy->originBook->bookId, "b1");
    EXPECT_EQ(copy->originBook->bookName, "我的文集") << "the name among the user's own books";
    ASSERT_TRUE(copy->textCardLayoutType);
    EXPECT_NE(copy->textCardLayoutType, source.textCardLayoutType) << "an independent template";
    EXPECT_EQ(copy->textCardLayoutType->formatedString(), "vkh_1_1_2_1");
    // Not copied: author, counters, likes, the kept JSON; a copy is laid out anew.
    EXPECT_FALSE(copy->creator);
    EXPECT_EQ(copy->collectCount, 0);
    EXPECT_FALSE(copy->hasLiked);
    EXPECT_TRUE(copy->json.empty());
    EXPECT_EQ(copy->shortLayoutVerticalTitleOffset, -1);
    EXPECT_FALSE(copy->hasCalculateDetailSize());

    // Applying an edit to a card keeps what is not editable; a book the user does not own has
    // no name, and a source without a template leaves none.
    TextCard edited;
    edited.content = "改过";
    edited.originBook = book("b9", "别人的");
    TextCard target;
    target.fillDataWithDictionary(
        Value::dictionary({{"type", "vkv_0_0_0_0"}, {"collectcnt", "5"}}));
    // The pointer is held to show that applying an edit rewrites the target's existing book in
    // place: the id becomes "b9" in the same object, and whoever holds that book sees the change.
    auto keptBook = target.originBook;
    target.setValuesByTextCard(edited);
    EXPECT_EQ(target.content, "改过");
    EXPECT_EQ(target.collectCount, 5);
    EXPECT_EQ(target.originBook, keptBook);
    EXPECT_EQ(target.originBook->bookId, "b9");
    // The edit's book does carry a name, "别人的", but the name is looked up among the user's own
    // books, where "b9" is missing.
    EXPECT_EQ(target.originBook->bookName, "");
    EXPECT_FALSE(target.textCardLayoutType);
}

TEST_F(TextCardTest, ParametersForANewOrAnEditedCard) {
    auto fresh = card("vkv_0_0_1_0", "月光");
    fresh->originBook = book("7", "我的文集");
    fresh->category = 3;
    // These six go out even at their zero values, and the numbers are sent as text. Title, source,
    // card id, picture, commercial tag and "b" are left out here because the card has none of
    // them.
    EXPECT_EQ(fresh->parametersForNewTextCard(), Value::dictionary({
                                                     {"content", "月光"},
                                                     {"originbookid", "7"},
                                                     {"type", "vkv_0_0_1_0"},
                                                     {"original", "0"},
                                                     {"category", "3"},
                                                     {"priv", "0"},
                                                 }));

    auto edit = card("vkh_0_1_0_1", "月光", "夜", "李白");
    edit->originBook = book("7", "");
    edit->textCardId = "t1";
    edit->picPath = "p/1.jpg";
    edit->commercialTag = 9;
    edit->original = 1;
    edit->priv = 1;
    edit->isBlack = true;
    const Value parameters = edit->parametersForNewTextCard();
    // The six parameters of a plain new card plus title, from, textcardid, picpath, commercialtag
    // and b make 12.
    EXPECT_EQ(parameters.size(), 12u);
    EXPECT_EQ(parameters["type"], Value("vkh_0_1_0_1"));
    EXPECT_EQ(parameters["title"], Value("夜"));
    EXPECT_EQ(parameters["from"], Value("李白"));
    EXPECT_EQ(parameters["textcardid"], Value("t1"));
    EXPECT_EQ(parameters["picpath"], Value("p/1.jpg"));
    // Unlike "original" and its neighbours, this one and "b" are sent as numbers, not text. Value
    // comparison would fail if either changed form.
    EXPECT_EQ(parameters["commercialtag"], Value(9.0));
    EXPECT_EQ(parameters["b"], Value(1));
    EXPECT_EQ(parameters["original"], Value("1"));

    // A card without a template still says one.
    EXPECT_EQ(card("", "x")->parametersForNewTextCard()["type"], Value("vkv_0_0_0_0"));
}

TEST_F(TextCardTest, TakesIdPictureAndTimeFromItsCreation) {
    auto created = card("vkv_0_0_0_0", "月光");
    created->fillDataAfterHttpNewTextCard(
        Value::dictionary({{"textcardid", "88"}, {"picpath", "http://h/p/8.jpg"}}));
    EXPECT_EQ(created->textCardId, "88");
    EXPECT_EQ(created->picPath, "http://h/p/8.jpg");
    // The reply holds no time, so the card takes the current one. With the virtual clock it can be
    // compared exactly.
    EXPECT_EQ(created->createDate, NSDate{clock_.wallTime()});
}

// A card names a picture when the server gave "picpath", even an empty one; an absent or
// null one names none. Copies, the creation reply and setPicPath carry the difference.
TEST_F(TextCardTest, TellsAnEmptyPicturePathFromNone) {
    struct Case {
        const char* name;
        Value object;
        bool named;
        const char* path;
    };
    const Case cases[] = {
        {.name = "a path",
         .object = Value::dictionary({{"picpath", "p/1.jpg"}}),
         .named = true,
         .path = "p/1.jpg"},
        {.name = "an empty path",
         .object = Value::dictionary({{"picpath", ""}}),
         .named = true,
         .path = ""},
        {.name = "null",
         .object = Value::dictionary({{"picpath", Value()}}),
         .named = false,
         .path = ""},
        {.name = "absent",
         .object = Value::dictionary({{"content", "月光"}}),
         .named = false,
         .path = ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextCard filled;
        // A path is set first, so the null and absent rows show that the fill clears it.
        filled.setPicPath("left over");
        filled.fillDataWithDictionary(c.object);
        EXPECT_EQ(filled.hasPicPath(), c.named);
        // The path alone cannot tell the cases apart: it is "" in three of the four rows, and only
        // hasPicPath() separates the empty path from the other two.
        EXPECT_EQ(filled.picPath, c.path);
        EXPECT_EQ(TextCard::initWithTextCard(filled)->hasPicPath(), c.named);
        TextCard created;
        // The creation reply follows the same rule as a fill, here on a card that starts without a
        // picture.
        created.fillDataAfterHttpNewTextCard(c.object);
        EXPECT_EQ(created.hasPicPath(), c.named);
    }
    TextCard card;
    // The path is already "" but the card names a picture, so the next call has to change more
    // than the text of the path.
    card.fillDataWithDictionary(Value::dictionary({{"picpath", ""}}));
    card.setPicPath(std::nullopt);  // the composer's picture removed
    EXPECT_FALSE(card.hasPicPath());
    card.picPath = "p/2.jpg";  // a path set in code names a picture too
    EXPECT_TRUE(card.hasPicPath());
}

TEST_F(TextCardTest, FontsAreTheTemplatesTypefaceAtItsSizes) {
    struct Case {
        const char* type;
        const char* font;
    };
    // The third number picks the typeface: 2, 0 and 1 in these rows. The sizes stay the same in
    // all of them because the screen does.
    for (const Case& c :
         {Case{"vkh_0_1_2_1", "HelveticaNeue"}, Case{"vkv_0_0_0_0", "FZQKBYSJW--GB1-0"},
          Case{"vkv_0_0_1_0", "FZSYJW--GB1-0"}}) {
        SCOPED_TRACE(c.type);
        auto t = card(c.type);
        ASSERT_TRUE(t->titleFont() && t->contentFont() && t->fromFont());
        EXPECT_EQ(t->titleFont()->fontName(), c.font);
        EXPECT_EQ(t->titleFont()->pointSize(), 18);  // a 375-point screen
        EXPECT_EQ(t->contentFont()->pointSize(), 15);
        EXPECT_EQ(t->fromFont()->pointSize(), 14);
    }
    // Without a template there is neither typeface nor size to use, so the font is null.
    EXPECT_FALSE(card("")->contentFont());
}

TEST_F(TextCardTest, VerticalContentStartsWithTheRingAndTheObjectMark) {
    auto t = card("vkv_0_0_0_0", "abc");
    auto content = t->attributedContent();
    ASSERT_TRUE(content);
    // A ring (U+25CB) and an object replacement character (U+FFFC) come before the text. That
    // makes 2 + 3 = 5 characters, and text index 0 sits at string index 2.
    EXPECT_EQ(content->string(), "\u25CB\uFFFCabc");
    ASSERT_EQ(content->length(), 5u);

    const TextAttributes& ring = content->attributesAtIndex(0);
    auto red = ring.object<UIColor>(NSForegroundColorAttributeName);
    ASSERT_TRUE(red);
    EXPECT_TRUE(red->isEqual(*UIColor::colorWithRed(1, 0, 0, 1)));
    EXPECT_EQ(ring.number(NSStrokeWidthAttributeName), 6);
    EXPECT_TRUE(fontAt(*content, 0)->isEqual(*UIFont::systemFontOfSize(8)));
    EXPECT_TRUE(fontAt(*content, 1)->isEqual(*UIFont::systemFontOfSize(7)));
    // The red belongs to the ring alone; the mark after it has its own font size but no colour.
    EXPECT_FALSE(content->attributesAtIndex(1).contains(NSForegroundColorAttributeName));
    NSRange range;
    // The content font must form one run that starts after the two leading characters: position 2,
    // length 3. A longer run would mean that it had overwritten the small fonts of the ring or the
    // mark.
    content->attributeAtIndex(NSFontAttributeName, 2, &range);
    EXPECT_EQ(range, NSMakeRange(2, 3));
    EXPECT_TRUE(fontAt(*content, 4)->isEqual(*t->contentFont()));

    // Kerning and paragraph style cover the whole string, the ring and the mark included, so every
    // index is checked.
    for (NSUInteger i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(content->attributesAtIndex(i).number(kCTKernAttributeName), 1);
        auto style = styleAt(*content, i);
        ASSERT_TRUE(style);
        EXPECT_EQ(style->lineSpacing(), 8);
        EXPECT_EQ(style->paragraphSpacing(), 0);
        EXPECT_EQ(style->lineBreakMode(), NSLineBreakMode::ByWordWrapping);
        // Vertical content keeps the default alignment and does not take the template's, unlike
        // the title and horizontal content.
        EXPECT_EQ(style->alignment(), NSParagraphStyle::defaultParagraphStyle()->alignment());
    }
}

TEST_F(TextCardTest, HorizontalContentAndTitleAlignByTheTemplate) {
    struct Case {
        const char* type;
        NSTextAlignment alignment;
    };
    // The last number sets the alignment: 1 is left, 0 is centred, and an unknown code such as 7
    // is centred as well.
    for (const Case& c :
         {Case{"vkh_0_1_0_1", NSTextAlignment::Left}, Case{"vkh_0_1_0_0", NSTextAlignment::Center},
          Case{"vkh_0_1_0_7", NSTextAlignment::Center}}) {
        SCOPED_TRACE(c.type);
        auto t = card(c.type, "床前明月光", "静夜思");
        auto content = t->attributedContent();
        ASSERT_TRUE(content);
        EXPECT_EQ(content->string(), "床前明月光");
        EXPECT_TRUE(fontAt(*content, 0)->isEqual(*t->contentFont()));
        // Kerning is for vertical content; the horizontal string must not have it. Line breaking
        // differs too, by character here and by word there.
        EXPECT_FALSE(content->attributesAtIndex(0).contains(kCTKernAttributeName));
        // Index 4 is the last of the five characters, so the style is seen to reach the end of the
        // text.
        auto style = styleAt(*content, 4);
        ASSERT_TRUE(style);
        EXPECT_EQ(style->alignment(), c.alignment);
        EXPECT_EQ(style->lineBreakMode(), NSLineBreakMode::ByCharWrapping);
        EXPECT_EQ(style->lineSpacing(), 8);

        auto title = t->attributedTitle();
        ASSERT_TRUE(title);
        EXPECT_EQ(title->string(), "静夜思");
        EXPECT_TRUE(fontAt(*title, 2)->isEqual(*t->titleFont()));
        EXPECT_EQ(styleAt(*title, 0)->alignment(), c.alignment);
    }
    // The title aligns the same way in a vertical template.
    EXPECT_EQ(styleAt(*card("vkv_0_0_0_1", "", "题")->attributedTitle(), 0)->alignment(),
              NSTextAlignment::Left);
}

TEST_F(TextCardTest, DisplayStringsAreKeptUntilSetToNil) {
    auto t = card("vkv_0_0_0_0", "月光", "夜");
    auto first = t->attributedContent();
    // The comparison is between pointers: the same object must come back, not an equal one built
    // again.
    EXPECT_EQ(t->attributedContent(), first) << "kept";
    t->content = "星光";
    EXPECT_EQ(t->attributedContent(), first) << "a text change alone is not seen";
    // Setting null drops the kept string, and the next read builds one from the current text. Code
    // that changes a text field directly needs this step, or the old string stays on show.
    t->setAttributedContent(nullptr);
    auto rebuilt = t->attributedContent();
    ASSERT_TRUE(rebuilt);
    EXPECT_NE(rebuilt, first);
    EXPECT_EQ(rebuilt->string(), "\u25CB\uFFFC星光");

    // A string set by a caller is answered as it is.
    auto preview = std::make_shared<NSAttributedString>("预览");
    t->setAttributedTitle(preview);
    EXPECT_EQ(t->attributedTitle(), preview);

    // A fill or an applied edit changes what the strings show: they are built again.
    t->fillDataWithDictionary(
        Value::dictionary({{"type", "vkh_0_1_0_0"}, {"content", "雨"}, {"title", "题"}}));
    // No null was set in between: the fill itself dropped both kept strings, including the title
    // set by the caller. The new template is horizontal, so the ring and the mark are gone.
    EXPECT_EQ(t->attributedContent()->string(), "雨");
    EXPECT_EQ(t->attributedTitle()->string(), "题");
    TextCard edit;
    edit.content = "雪";
    edit.textCardLayoutType = TextCardLayoutType::vkhTextCardLayoutType();
    t->setValuesByTextCard(edit);
    EXPECT_EQ(t->attributedContent()->string(), "雪");
    EXPECT_FALSE(t->attributedTitle()) << "the edit has no title";

    // Nothing to build: empty text, no template, a template of another layout.
    EXPECT_FALSE(card("vkv_0_0_0_0", "")->attributedContent());
    EXPECT_FALSE(card("", "月光", "夜")->attributedContent());
    EXPECT_FALSE(card("", "月光", "夜")->attributedTitle());
    EXPECT_FALSE(card("vkx_0_5_0_0", "月光")->attributedContent());
    // The title needs a template and a text but not a known layout, so it is built where the
    // content above is not.
    EXPECT_TRUE(card("vkx_0_5_0_0", "月光", "夜")->attributedTitle());
}

TEST_F(TextCardTest, SourceLineTakesTheFormOfTheTemplate) {
    struct Case {
        const char* name;
        const char* type;
        const char* from;
        bool vertical;
        const char* line;
    };
    // Upright in a vertical template, one CJK ideograph anywhere is enough for the long dash, as
    // in "Bob 李"; otherwise the line starts with "|". Laid flat, or in a horizontal template
    // whatever the argument says, the source stands between "- " and " -".
    const Case cases[] = {
        {"vertical, CJK", "vkv_0_0_0_0", "李白", true, "——李白"},
        {"vertical, CJK after Latin", "vkv_0_0_0_0", "Bob 李", true, "——Bob 李"},
        {"vertical, Latin only", "vkv_0_0_0_0", "Bob Dylan", true, "|Bob Dylan"},
        {"vertical, kana is no ideograph", "vkv_0_0_0_0", "かな", true, "|かな"},
        {"vertical laid flat", "vkv_0_0_0_0", "李白", false, "- 李白 -"},
        {"horizontal", "vkh_0_1_0_0", "李白", true, "- 李白 -"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto t = card(c.type, "月光", "", c.from);
        auto line = t->attributedFromStringInVertical(c.vertical);
        ASSERT_TRUE(line);
        EXPECT_EQ(line->string(), c.line);
        EXPECT_EQ(line->attributesAtIndex(0).size(), 1u) << "the font only";
        EXPECT_TRUE(fontAt(*line, line->length() - 1)->isEqual(*t->fromFont()));
        // The getter without an argument answers the line built last, whichever form it took.
        EXPECT_EQ(t->attributedFromString(), line);
    }

    auto t = card("vkv_0_0_0_0", "月光", "", "李白");
    auto upright = t->attributedFromStringInVertical(true);
    EXPECT_EQ(t->attributedFromStringInVertical(true), upright) << "kept";
    EXPECT_EQ(t->attributedFromStringInVertical(false)->string(), "- 李白 -")
        << "kept for the other argument only";
    auto mine = std::make_shared<NSMutableAttributedString>("自选");
    t->setAttributedFromString(mine);
    // A line set by a caller is answered for both arguments, so neither form is built over it.
    EXPECT_EQ(t->attributedFromStringInVertical(true), mine);
    EXPECT_EQ(t->attributedFromStringInVertical(false), mine);
    // A card without a source has no line at all, not a pair of empty dashes.
    EXPECT_FALSE(card("vkv_0_0_0_0", "月光")->attributedFromStringInVertical(false));
}

TEST_F(TextCardTest, TagLineNamesFlagsAndCategories) {
    // Builds one tag entry as the server sends it. In the list below, entries of type 0 serve as
    // categories and those of type 1 as commercial tags.
    auto tag = [](double id, const char* name, int type) {
        return Value::dictionary({{"tagid", id}, {"tagname", name}, {"tagtype", type}});
    };
    CMDManager::sharedManager()->updateWithDic(Value::dictionary(
        {{CMDManager::kVeskTag,
          Value::array({tag(0, "文字", 0), tag(4, "X", 0), tag(9, "书店", 1), tag(6, "", 1)})}}));
    TextCategoryManager::sharedTextCategoryManager()->categories();

    struct Case {
        const char* name;
        int32_t priv, rec, original, category;
        double commercialTag;
        const char* sysTag;
        const char* line;
    };
    // Each name is followed by a space, the last one too. The category comes after the flags and
    // the commercial tag after the category. Category 0 is a real one, "文字", while id 77 matches
    // nothing and adds nothing. A flag counts when it is exactly 1, so priv 2 does not show "#私密".
    // A tag with an empty name is skipped, leaving no bare "#".
    const Case cases[] = {
        {"private, recommended, original", 1, 1, 1, 4, 0, "", "#私密 #荐 #原创 #X "},
        {"plain", 0, 0, 0, 0, 0, "", "#文字 "},
        {"system tag first", 0, 1, 0, 0, 0, "热门", "#热门 #荐 #文字 "},
        {"commercial tag", 0, 0, 0, 0, 9, "", "#文字 #书店 "},
        {"commercial tag without a name", 0, 0, 0, 0, 6, "", "#文字 "},
        {"unknown category", 0, 0, 1, 77, 77, "", "#原创 "},
        {"priv other than 1", 2, 0, 0, 0, 0, "", "#文字 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextCard t;
        t.priv = c.priv;
        t.rec = c.rec;
        t.original = c.original;
        t.category = c.category;
        t.commercialTag = c.commercialTag;
        t.sysTag = c.sysTag;
        EXPECT_EQ(t.getTagStrings(), c.line);
    }
}

TEST_F(TextCardTest, CountLineShowsDislikesToOneUserOnly) {
    struct Case {
        const char* uid;
        int32_t dislikes;
        const char* line;
    };
    // Two conditions must hold for the third part: the signed-in user is the chosen viewer and the
    // count is above zero. The second row meets both; the third has the right user but 0 dislikes.
    const Case cases[] = {
        {"1024", 2, "收藏 3  感悟 5"},
        {"8537", 2, "收藏 3  感悟 5  反感 2"},
        {"8537", 0, "收藏 3  感悟 5"},
        {"", 2, "收藏 3  感悟 5"},
    };
    TextCard t;
    t.collectCount = 3;
    t.commentCount = 5;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.uid) + " " + std::to_string(c.dislikes));
        // The line depends on who is signed in at the time of the call, so the same card gives
        // different lines as the uid changes.
        AccountManager::sharedAccountManager()->mySelf()->uid = c.uid;
        t.disLikeCount = c.dislikes;
        EXPECT_EQ(t.getCountStrings(), c.line);
    }
    // The user is a setting.
    auto previous = AppSettings::setString(AppSettings::kDislikeCountViewerUid, "1024");
    // User 1024 saw no dislikes in the table above and sees them now, which shows that the setting
    // is read on each call.
    AccountManager::sharedAccountManager()->mySelf()->uid = "1024";
    t.disLikeCount = 1;
    EXPECT_EQ(t.getCountStrings(), "收藏 3  感悟 5  反感 1");
    AppSettings::setString(AppSettings::kDislikeCountViewerUid, previous);
}

TEST_F(TextCardTest, CreatorLineNamesTheAuthorOrTheCollector) {
    TextCard t;
    t.fillDataWithDictionary(Value::dictionary({
        {"creator", Value::dictionary({{"username", "林间"}})},
        {"originbook", Value::dictionary({{"bookname", "夜读"}})},
    }));
    EXPECT_EQ(t.getCreatorInfoStrings(), "来自 林间 的文集「夜读」");
    // With a collecting user and book the line takes its other form. This fill names no creator,
    // so the earlier author and book are gone from the card.
    t.fillDataWithDictionary(Value::dictionary({
        {"f_c_user", Value::dictionary({{"username", "阿木"}})},
        {"f_c_book", Value::dictionary({{"bookname", "收藏夹"}})},
    }));
    EXPECT_EQ(t.getCreatorInfoStrings(), "阿木 收藏到「收藏夹」");
    // A card that was not filled still gives a line; the names are simply empty, which leaves two
    // spaces in a row.
    EXPECT_EQ(TextCard().getCreatorInfoStrings(), "来自  的文集「」");
}

TEST_F(TextCardTest, DetailSizeCountsAsWorkedOutOnceEitherMeasurementIs) {
    struct Case {
        double addedHeight, titleOffset;
        bool worked;
    };
    // One measurement of zero or more is enough, and 0 itself counts. Any negative value means not
    // worked out, not just -1, as the row with -0.5 and -2 shows.
    for (const Case& c : {Case{-1, -1, false}, Case{0, -1, true}, Case{-1, 0, true},
                          Case{-0.5, -2, false}, Case{30, 12, true}}) {
        TextCard t;
        t.detailLayoutVerticalAddedHeight = c.addedHeight;
        t.detailLayoutVerticalTitleOffset = c.titleOffset;
        EXPECT_EQ(t.hasCalculateDetailSize(), c.worked) << c.addedHeight << " " << c.titleOffset;
    }
}
