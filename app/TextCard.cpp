/*
 * Moves a card's values between the server's JSON, an editable copy and the request parameters,
 * and builds the text the views draw. The three attributed strings are built lazily from the text
 * fields and the template and then kept, so the bulk setters end by dropping them, while code that
 * assigns a single field must reset the matching string itself. Whether a picture is named is
 * tracked apart from its path, because an empty path can still count as a picture. The tag, count
 * and creator lines are not kept: a call composes them from the current fields.
 */
#include "app/TextCard.h"

#include "app/AccountManager.h"
#include "app/AppSettings.h"
#include "app/Book.h"
#include "app/QVJsonKit.h"
#include "app/QVStringKit.h"
#include "app/ServerJson.h"
#include "app/TextCardLayoutType.h"
#include "app/TextCategoryManager.h"
#include "app/User.h"
#include "platform/foundation/NSString.h"
#include "platform/graphics/NSAttributedString.h"
#include "platform/graphics/NSParagraphStyle.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"

namespace {

constexpr int32_t kVertical = 0;
constexpr int32_t kHorizontal = 1;

// Whether the text holds a character of the CJK ideographs block (what "[一-龥]" matches).
bool holdsIdeograph(std::string_view text) {
    // Decoding to UTF-32 first makes the range test see whole characters instead of UTF-8 bytes.
    // Both ends count: U+9FA5 matches and U+9FA6 does not. Empty text gives false.
    for (char32_t c : NSString::toUTF32(text))
        if (c >= 0x4E00 && c <= 0x9FA5) return true;
    return false;
}

std::shared_ptr<UIFont> templateFont(const TextCardLayoutType& layout, double size) {
    if (auto font = UIFont::fontWithName(layout.getFontString(), size)) return font;
    return UIFont::systemFontOfSize(size);  // a font table without the template's face
}

NSTextAlignment alignmentOf(const TextCardLayoutType& layout) {
    return layout.textAlign == 1 ? NSTextAlignment::Left : NSTextAlignment::Center;
}

// The picture a server object names: its "picpath" text, even empty; none when the key is
// absent or null.
std::optional<std::string> namedPicture(const Value& object) {
    const Value* path = object.find("picpath");
    // An empty "picpath" passes this test and comes back as a present but empty string, which
    // keeps "named but empty" distinct from "not named".
    if (!path || path->isNull()) return std::nullopt;
    return ServerJson::text(*path);
}

}  // namespace

std::shared_ptr<TextCard> TextCard::initWithTextCard(const TextCard& card) {
    // Whatever setValuesByTextCard does not copy keeps the defaults of a new card, so the copy
    // starts without creator or json and with zero counters.
    auto copy = std::make_shared<TextCard>();
    copy->setValuesByTextCard(card);
    return copy;
}

void TextCard::setPicPath(std::optional<std::string> path) {
    // Nullopt and an empty string both leave picPath empty; only this flag tells them apart for
    // hasPicPath.
    picPathGiven_ = path.has_value();
    picPath = path ? std::move(*path) : std::string();
}

void TextCard::setValuesByTextCard(const TextCard& card) {
    textCardId = card.textCardId;
    picPath = card.picPath;
    picPathGiven_ = card.picPathGiven_;
    title = card.title;
    content = card.content;
    fromString = card.fromString;
    category = card.category;
    commercialTag = card.commercialTag;
    priv = card.priv;
    original = card.original;
    // A Book already held is changed in place, so anyone sharing it sees the new id and name, and
    // its other fields stay as they were.
    if (!originBook) originBook = std::make_shared<Book>();
    originBook->bookId = card.originBook ? card.originBook->bookId : std::string();
    originBook->bookName = AccountManager::sharedAccountManager()
                               ->findBookNameById(originBook->bookId)
                               .value_or(std::string());
    // Going through the template's string gives this card a template of its own instead of sharing
    // the object with the source card.
    textCardLayoutType = card.textCardLayoutType ? TextCardLayoutType::textCardLayoutWithString(
                                                       card.textCardLayoutType->formatedString())
                                                 : nullptr;
    dropAttributedStrings();
}

void TextCard::fillDataWithDictionary(const Value& dictionary) {
    feedId = ServerJson::text(dictionary["feedid"]);
    textCardId = ServerJson::text(dictionary["textcardid"]);
    // The lookup separates an absent key, which means no template, from a present one, whose text
    // goes to the parser whatever it holds.
    if (const Value* type = dictionary.find("type"))
        textCardLayoutType = TextCardLayoutType::textCardLayoutWithString(ServerJson::text(*type));
    else
        textCardLayoutType = nullptr;
    fromString = ServerJson::text(dictionary["from"]);
    content = ServerJson::text(dictionary["content"]);
    title = ServerJson::text(dictionary["title"]);
    setPicPath(namedPicture(dictionary));

    // Replaced, not refilled, so nothing from an earlier fill lingers and a User shared with
    // another card is left alone. The same holds for originBook below.
    creator = std::make_shared<User>();
    if (const Value* v = dictionary.find("creator")) creator->initWithDictionary(*v);
    if (const Value* v = dictionary.find("datetime")) createDate = ServerJson::date(*v);
    originBook = std::make_shared<Book>();
    if (const Value* v = dictionary.find("originbook")) originBook->fillDataWithDictionary(*v);

    commentCount = ServerJson::integer(dictionary["commentcnt"]);
    collectCount = ServerJson::integer(dictionary["collectcnt"]);
    disLikeCount = ServerJson::integer(dictionary["dislikecnt"]);
    rec = ServerJson::integer(dictionary["rec"]);
    category = ServerJson::integer(dictionary["category"]);
    commercialTag =
        QVStringKit::getFloatFromString(ServerJson::text(dictionary["commercialtag"]), 0);
    original = ServerJson::integer(dictionary["original"]);
    priv = ServerJson::integer(dictionary["priv"]);

    // The presence of this user alone switches getCreatorInfoStrings to its collection wording;
    // the book only supplies a name there.
    if (const Value* v = dictionary.find("f_c_user")) {
        feed_collection_user = std::make_shared<User>();
        feed_collection_user->initWithDictionary(*v);
    }
    if (const Value* v = dictionary.find("f_c_book")) {
        feed_collection_book = std::make_shared<Book>();
        feed_collection_book->fillDataWithDictionary(*v);
    }
    if (const Value* v = dictionary.find("cibdatetime")) cibDatetime = ServerJson::date(*v);
    if (const Value* v = dictionary.find("hasliked")) hasLiked = v->boolValue();
    // The kept strings were built from the text and template just replaced, so they must go, or
    // the views would draw the old card.
    dropAttributedStrings();
}

void TextCard::fillDataWithDictionary(const Value& dictionary, bool withJson) {
    fillDataWithDictionary(dictionary);
    // A fill without withJson leaves the earlier JSON text in place. A dictionary that cannot be
    // converted stores an empty text.
    if (withJson) json = QVJsonKit::dictionaryToJsonString(dictionary).value_or("");
}

void TextCard::fillDataAfterHttpNewTextCard(const Value& reply) {
    textCardId = ServerJson::text(reply["textcardid"]);
    // A reply that names no picture clears the one the card had, since setPicPath then receives
    // nullopt.
    setPicPath(namedPicture(reply));
    createDate = NSDate::date();
}

Value TextCard::parametersForNewTextCard() const {
    const std::string type = textCardLayoutType
                                 ? textCardLayoutType->formatedString()
                                 : TextCardLayoutType::vkvTextCardLayoutType()->formatedString();
    Value parameters = Value::dictionary({
        {"content", content},
        {"originbookid", originBook ? originBook->bookId : std::string()},
        {"type", type},
        {"original", QVStringKit::stringWithInt(original)},
        {"category", QVStringKit::stringWithInt(category)},
        {"priv", QVStringKit::stringWithInt(priv)},
    });
    if (!title.empty()) parameters.set("title", title);
    if (!fromString.empty()) parameters.set("from", fromString);
    // A card not yet known to the server has no id to send; fillDataAfterHttpNewTextCard stores
    // the one the reply assigns.
    if (!textCardId.empty()) parameters.set("textcardid", textCardId);
    // Tests the path and not hasPicPath, so a picture named with an empty path is left out of the
    // request.
    if (!picPath.empty()) parameters.set("picpath", picPath);
    if (commercialTag > 0) parameters.set("commercialtag", Value(commercialTag));
    if (isBlack) parameters.set("b", Value(1));
    return parameters;
}

std::shared_ptr<UIFont> TextCard::titleFont() const {
    return textCardLayoutType ? templateFont(*textCardLayoutType, textCardLayoutType->titleFontSize)
                              : nullptr;
}

std::shared_ptr<UIFont> TextCard::contentFont() const {
    return textCardLayoutType
               ? templateFont(*textCardLayoutType, textCardLayoutType->contentFontSize)
               : nullptr;
}

std::shared_ptr<UIFont> TextCard::fromFont() const {
    return textCardLayoutType ? templateFont(*textCardLayoutType, textCardLayoutType->fromFontSize)
                              : nullptr;
}

std::shared_ptr<const NSAttributedString> TextCard::attributedContent() {
    // One test covers both a string already kept and the cases where nothing can be built; in the
    // latter the member is still null unless a caller set it.
    if (attributedContent_ || content.empty() || !textCardLayoutType) return attributedContent_;
    const TextCardLayoutType& layout = *textCardLayoutType;
    if (layout.textLayoutType == kVertical) {
        // The two leading characters take one position each, which fixes the ranges below: the
        // circle at 0, U+FFFC at 1, the content from 2. For the content "ab" the length is 4 and
        // the content range is (2, 2). The early return on empty content keeps that range from
        // being empty.
        auto text = std::make_shared<NSMutableAttributedString>("\u25CB\uFFFC" + content);
        const NSUInteger length = text->length();
        text->addAttribute(NSForegroundColorAttributeName, UIColor::colorWithRed(1, 0, 0, 1),
                           NSMakeRange(0, 1));
        text->addAttribute(NSFontAttributeName, UIFont::systemFontOfSize(8), NSMakeRange(0, 1));
        // A positive stroke width draws only the outline, so the circle appears as a hollow ring
        // in the foreground colour.
        text->addAttribute(NSStrokeWidthAttributeName, 6, NSMakeRange(0, 1));
        text->addAttribute(NSFontAttributeName, UIFont::systemFontOfSize(7), NSMakeRange(1, 1));
        text->addAttribute(NSFontAttributeName, contentFont(), NSMakeRange(2, length - 2));
        text->addAttribute(kCTKernAttributeName, 1, NSMakeRange(0, length));
        auto style = std::make_shared<NSMutableParagraphStyle>();
        style->setParagraphSpacing(layout.v_paraSpacing);
        style->setLineSpacing(layout.v_lineSpacing);
        style->setLineBreakMode(NSLineBreakMode::ByWordWrapping);
        // The range starts at 0 because a paragraph takes its style from its first character,
        // which here is the circle and not the content.
        text->addAttribute(NSParagraphStyleAttributeName, style, NSMakeRange(0, length));
        attributedContent_ = std::move(text);
    } else if (layout.textLayoutType == kHorizontal) {
        // No marks are put in front here, so the attributes can cover the whole string at
        // construction and no ranges are needed.
        auto style = std::make_shared<NSMutableParagraphStyle>();
        style->setParagraphSpacing(layout.h_paraSpacing);
        style->setLineSpacing(layout.h_lineSpacing);
        style->setLineBreakMode(NSLineBreakMode::ByCharWrapping);
        style->setAlignment(alignmentOf(layout));
        attributedContent_ = std::make_shared<NSAttributedString>(
            content, TextAttributes{{NSFontAttributeName, contentFont()},
                                    {NSParagraphStyleAttributeName, style}});
    }
    // A template of any other layout type passes both branches without storing anything, so the
    // next call tries again.
    return attributedContent_;
}

std::shared_ptr<const NSAttributedString> TextCard::attributedTitle() {
    if (attributedTitle_ || title.empty() || !textCardLayoutType) return attributedTitle_;
    // The title does not look at textLayoutType, so it is built for every template, including one
    // for which attributedContent builds nothing.
    auto style = std::make_shared<NSMutableParagraphStyle>();
    style->setAlignment(alignmentOf(*textCardLayoutType));
    attributedTitle_ = std::make_shared<NSAttributedString>(
        title,
        TextAttributes{{NSFontAttributeName, titleFont()}, {NSParagraphStyleAttributeName, style}});
    return attributedTitle_;
}

std::shared_ptr<NSMutableAttributedString> TextCard::attributedFromStringInVertical(bool vertical) {
    // A kept line is reused when it was built for the same argument, or when a caller set it and
    // no argument is recorded. A line built for the other argument falls through and is replaced
    // below.
    if (attributedFromString_ && (!attributedFromVertical_ || *attributedFromVertical_ == vertical))
        return attributedFromString_;
    if (fromString.empty()) return nullptr;
    if (!textCardLayoutType) return attributedFromString_;
    const int32_t layout = textCardLayoutType->textLayoutType;
    std::string text;
    // With a vertical template and vertical true, "论语" becomes "——论语" and "Plato" becomes
    // "|Plato". With vertical false, or a horizontal template, "Plato" becomes "- Plato -".
    if (layout == kVertical && vertical)
        text = (holdsIdeograph(fromString) ? "\u2014\u2014" : "|") + fromString;
    else if (layout == kVertical || layout == kHorizontal)
        text = "- " + fromString + " -";
    else
        return attributedFromString_;
    attributedFromString_ = std::make_shared<NSMutableAttributedString>(
        text, TextAttributes{{NSFontAttributeName, fromFont()}});
    // Recorded together with the line so the test at the top knows which form is kept. A
    // horizontal template gives the same text for both arguments, yet a changed argument still
    // builds a new object.
    attributedFromVertical_ = vertical;
    return attributedFromString_;
}

// Only the card's own references are released; a view still holding one of the strings keeps it
// until it reads the card again.
void TextCard::dropAttributedStrings() {
    attributedContent_.reset();
    attributedTitle_.reset();
    attributedFromString_.reset();
    attributedFromVertical_.reset();
}

// With priv 1, original 2, rec 0, commercialTag 0, no sysTag and an unnamed category, the line is
// "#私密 #原创 ", trailing blank included. With nothing to show it is empty.
std::string TextCard::getTagStrings() const {
    std::string line;
    if (priv == 1) line += NSString::format("#%s ", "私密");
    if (!sysTag.empty()) line += "#" + sysTag + " ";
    if (rec != 0) line += "#荐 ";
    if (original != 0) line += "#原创 ";
    const std::optional<std::string> name = TextCategoryManager::getCategoryNameById(category);
    // A missing name and an empty one are both skipped, so no bare "#" appears.
    if (name && !name->empty()) line += "#" + *name + " ";
    if (commercialTag > 0) {
        const std::optional<std::string> tag =
            TextCategoryManager::getCategoryNameById(commercialTag);
        if (tag && !tag->empty()) line += "#" + *tag + " ";
    }
    return line;
}

std::string TextCard::getCountStrings() const {
    const std::string& uid = AccountManager::sharedAccountManager()->mySelf()->uid;
    // The empty test matters when nobody is signed in: without it an empty uid would match an
    // empty setting.
    if (!uid.empty() && uid == AppSettings::dislikeCountViewerUid() && disLikeCount != 0)
        return NSString::format("收藏 %d  感悟 %d  反感 %d", collectCount, commentCount,
                                disLikeCount);
    return NSString::format("收藏 %d  感悟 %d", collectCount, commentCount);
}

std::string TextCard::getCreatorInfoStrings() const {
    // A missing creator or book leaves its place empty: creator "A" without originBook gives "来自 A
    // 的文集「」".
    if (!feed_collection_user) {
        return "来自 " + (creator ? creator->userName : std::string()) + " 的文集「" +
               (originBook ? originBook->bookName : std::string()) + "」";
    }
    return feed_collection_user->userName + " 收藏到「" +
           (feed_collection_book ? feed_collection_book->bookName : std::string()) + "」";
}
