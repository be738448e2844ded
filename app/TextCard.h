#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/NSDate.h"
#include "platform/foundation/Value.h"

class Book;
class NSAttributedString;
class NSMutableAttributedString;
class TextCardLayoutType;
class UIFont;
class UIImage;
class User;

// One text card as the server describes it: the text with its title, source line, template,
// picture, author, book and community counters. It is filled from the server's JSON, kept as
// JSON text in the feed cache, copied for editing in the composer and turned back into the
// parameters of "newtextcard". For the card views it prepares what they draw as text: the
// content, title and source line as attributed strings in the template's fonts and spacings,
// and three display lines (tags, counts, creator). The views store layout measurements back
// into the card, so they are worked out once per card.
//
// The attributed strings are built on first read and kept; setting one to nullptr makes the
// next read build it again (callers do so after changing the text or the template). A fill
// from JSON and setValuesByTextCard drop the kept strings themselves, since they change what
// the strings are built from.
//
// A plain model shared as shared_ptr<TextCard>; filled on the queue that parses a reply, then
// used on the main thread only (the strings and fonts are built there). No lock.
class TextCard {
public:
    std::string textCardId;  // "textcardid"
    std::string feedId;      // "feedid"; the feed's paging key
    std::string content;     // "content"
    std::string title;       // "title"
    std::string fromString;  // "from"
    std::string picPath;     // "picpath"; empty when the card names no picture, or an empty one
    std::shared_ptr<TextCardLayoutType> textCardLayoutType;  // "type"; nullptr when absent
    double commercialTag = 0;                                // "commercialtag"; 0 = none
    int32_t category = 0;                                    // "category"
    std::shared_ptr<User> creator;                           // "creator"; always made by a fill
    std::optional<NSDate> createDate;                        // "datetime"
    std::shared_ptr<Book> originBook;                        // "originbook"; always made by a fill
    int32_t commentCount = 0;                                // "commentcnt"
    int32_t collectCount = 0;                                // "collectcnt"
    int32_t disLikeCount = 0;                                // "dislikecnt"
    int32_t rec = 0;                                         // "rec"; non-zero = recommended
    int32_t original = 0;                        // "original"; non-zero = the author's own work
    int32_t priv = 0;                            // "priv"; 1 = private
    std::shared_ptr<User> feed_collection_user;  // "f_c_user"
    std::shared_ptr<Book> feed_collection_book;  // "f_c_book"
    std::optional<NSDate> cibDatetime;           // "cibdatetime"
    bool hasLiked = false;                       // "hasliked"
    bool hasLoadLikeStatus = false;              // set by the detail screen
    bool isBlack = false;                        // set by the composer
    std::string sysTag;                          // shown first in the tag line when set
    std::shared_ptr<UIImage> tmpImage;           // the composer's picture, before upload
    std::string json;  // the JSON text the card was filled from (feed cache)
    // Measurements stored by the card views; -1 = not yet worked out.
    double shortLayoutVerticalTitleOffset = -1;
    double detailLayoutVerticalTitleOffset = -1;
    double detailLayoutVerticalAddedHeight = -1;

    TextCard() = default;

    // Whether the card names a picture: the server gave "picpath" (not null), even an empty
    // one, or picPath is set. Views that test for the picture's presence rather than for a
    // path to load lay out a picture then.
    bool hasPicPath() const { return picPathGiven_ || !picPath.empty(); }
    // Names the card's picture, or none (nullopt); what hasPicPath then answers follows.
    void setPicPath(std::optional<std::string> path);

    // A new card carrying the editable values of card (setValuesByTextCard), for the composer
    // to edit a copy. Its measurements are -1 like any new card's: the copy is laid out anew.
    static std::shared_ptr<TextCard> initWithTextCard(const TextCard& card);
    // Copies the editable values of card: textCardId, the picture (picPath and whether it is
    // named), title, content, fromString,
    // category, commercialTag, priv, original; the originBook's id (a new empty Book first
    // when this card has none) with the name the signed-in user's own books give that id
    // (empty when none does); and a new template parsed from card's template string (none
    // when card has none). The creator, counters, dates, like flags, feed parts, json,
    // tmpImage and isBlack stay as they are.
    void setValuesByTextCard(const TextCard& card);

    // Fills the card from a server card object. Ids and texts: absent keys clear them
    // ("picpath" also tells whether the card names a picture, hasPicPath).
    // The template: parsed from "type" (absent: none; malformed: the "vkv" preset).
    // creator and originBook: always new objects, filled from their keys when present.
    // "datetime", "f_c_user", "f_c_book", "cibdatetime" and "hasliked": only when present.
    // Counters: absent or empty give 0. hasLoadLikeStatus, isBlack, sysTag, tmpImage, json and
    // the measurements are not touched.
    void fillDataWithDictionary(const Value& dictionary);
    // The same; with withJson also keeps the dictionary's JSON text in json.
    void fillDataWithDictionary(const Value& dictionary, bool withJson);
    // After "newtextcard" succeeded: textCardId and the picture (setPicPath) from the reply's
    // "textcardid" and "picpath", createDate now.
    void fillDataAfterHttpNewTextCard(const Value& reply);

    // The parameters of "newtextcard" for this card, all texts but two numbers (the JSON
    // client adds "v"): "content", "originbookid", "type" (the template's string, the "vkv"
    // preset's when the card has none), "original", "category", "priv" always; "title",
    // "from", "textcardid" and "picpath" when not empty; "commercialtag" (a number) when
    // above 0; "b" (the number 1) when isBlack.
    Value parametersForNewTextCard() const;

    // The template's typeface (getFontString, through the text engine's font table) at its
    // title, content or source size; nullptr for a card without a template.
    std::shared_ptr<UIFont> titleFont() const;
    std::shared_ptr<UIFont> contentFont() const;
    std::shared_ptr<UIFont> fromFont() const;

    // The content for display; built when none is kept, then kept. Nothing is built for an
    // empty content, a card without a template or a template that is neither vertical nor
    // horizontal (the kept value, possibly none, is answered).
    //  - Vertical (textLayoutType 0): "○" (U+25CB) in opaque red, system font 8 and stroke
    //    width 6; U+FFFC in system font 7; then the content in contentFont. Kerning 1 and a
    //    paragraph style (paragraph spacing v_paraSpacing, line spacing v_lineSpacing, word
    //    wrapping, natural alignment) over the whole.
    //  - Horizontal (1): the content in contentFont with paragraph spacing h_paraSpacing, line
    //    spacing h_lineSpacing, character wrapping, left alignment when textAlign is 1 and
    //    centred otherwise.
    std::shared_ptr<const NSAttributedString> attributedContent();
    void setAttributedContent(std::shared_ptr<const NSAttributedString> attributed) {
        attributedContent_ = std::move(attributed);
    }
    // The title in titleFont, left-aligned when textAlign is 1, else centred; built and kept
    // as the content is. None for an empty title or a card without a template.
    std::shared_ptr<const NSAttributedString> attributedTitle();
    void setAttributedTitle(std::shared_ptr<const NSAttributedString> attributed) {
        attributedTitle_ = std::move(attributed);
    }
    // The source line in fromFont; built and kept as the content is. A vertical template with
    // vertical YES: "——" + the source when it holds a CJK ideograph (U+4E00 to U+9FA5), else
    // "|" + the source. Otherwise (vertical NO, or a horizontal template): "- " + source +
    // " -". A line kept from a build with the other argument is built again; one set by
    // setAttributedFromString is answered whatever the argument.
    std::shared_ptr<NSMutableAttributedString> attributedFromStringInVertical(bool vertical);
    const std::shared_ptr<NSMutableAttributedString>& attributedFromString() const {
        return attributedFromString_;
    }
    void setAttributedFromString(std::shared_ptr<NSMutableAttributedString> from) {
        attributedFromString_ = std::move(from);
        attributedFromVertical_.reset();
    }

    // The tag line, every piece followed by one blank: "#私密" when priv is 1, "#" + sysTag
    // when set, "#荐" when rec, "#原创" when original, "#" + the category's name
    // (TextCategoryManager::getCategoryNameById), then "#" + the commercial tag's name when
    // commercialTag is above 0. A category the list does not name adds nothing.
    std::string getTagStrings() const;
    // "收藏 %d  感悟 %d" over collectCount and commentCount; for the signed-in user whose uid is
    // the setting AppSettings::kDislikeCountViewerUid, while disLikeCount is not 0,
    // "收藏 %d  感悟 %d  反感 %d".
    std::string getCountStrings() const;
    // "来自 <creator's name> 的文集「<originBook's name>」", or, for a card that reached the feed
    // through a collection, "<collector's name> 收藏到「<collected book's name>」".
    std::string getCreatorInfoStrings() const;

    // Whether the detail measurements have been worked out (either is not below 0).
    bool hasCalculateDetailSize() const {
        return detailLayoutVerticalAddedHeight >= 0 || detailLayoutVerticalTitleOffset >= 0;
    }

private:
    // Forgets the kept display strings.
    void dropAttributedStrings();

    std::shared_ptr<const NSAttributedString> attributedContent_;
    std::shared_ptr<const NSAttributedString> attributedTitle_;
    std::shared_ptr<NSMutableAttributedString> attributedFromString_;
    // The argument attributedFromString_ was built for; none when a caller set it.
    std::optional<bool> attributedFromVertical_;
    // The server named a picture, though its path may be empty (hasPicPath).
    bool picPathGiven_ = false;
};
