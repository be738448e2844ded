// The endpoints of text cards: the home feed, the lists of cards (a user's, a book's,
// the original and public ones, those of a category or a commercial tag), one card,
// writing, editing and deleting a card, and the editors' recommending and burying.
// Part of DevEndpoints.
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/NSString.h"
#include "tools/devserver/DevEndpoints.h"
#include "tools/devserver/DevStore.h"
#include "tools/devserver/DevWire.h"
#include "tools/devserver/detail/DevChecks.h"

namespace {

// Public cards matching a condition on card row "c" (over ?1), newest first, paged by "i".
std::vector<Value> publicCards(DevStore& store, const std::string& condition, const Value& argument,
                               const Value& before) {
    // The condition is pasted into the statement as text, so it has to stay a literal of this
    // file, while values go in as parameters: ?1 the condition's argument, ?2 the cursor, ?3 the
    // page size. A null cursor makes its clause true and gives the first page; a cursor of 40
    // gives cards 39 and down. priv = 0 leaves out private cards (1) and buried ones (2).
    return store.rows("SELECT c.cardid FROM cards c WHERE c.priv = 0 AND " + condition +
                          " AND (?2 IS NULL OR c.cardid < ?2) ORDER BY c.cardid DESC LIMIT ?3",
                      {argument, before, DevEndpoints::kCardPage});
}

}  // namespace

// Turns query rows into the cards of a reply, in the rows' order. Each row must have a cardid;
// feedid, added and collectbook are looked up with find, so a query switches an extra on by
// selecting its column.
Value DevEndpoints::cardList(const std::vector<Value>& rows, const DevViewer& viewer) {
    Value list = Value::emptyArray();
    for (const Value& row : rows) {
        Value card = wire_.card(row["cardid"].integerValue(), viewer);
        // A card that wire_ gives as null is passed over, so a list can come out shorter than the
        // page its query read.
        if (card.isNull()) continue;
        if (const Value* feedid = row.find("feedid")) card.set("feedid", feedid->stringValue());
        if (const Value* added = row.find("added"))
            card.set("cibdatetime", DevWire::formatDate(added->integerValue()));
        // A card shown in a book it was collected into (or a feed entry of such a
        // collection) says who collected it where.
        if (const Value* collectedInto = row.find("collectbook");
            collectedInto && !collectedInto->isNull()) {
            Value book = wire_.book(collectedInto->integerValue(), viewer);
            // The creator is read before the next line moves the book into the card; the other way
            // round it would be read from a moved-from value.
            card.set("f_c_user", book["creator"]);
            card.set("f_c_book", std::move(book));
        }
        list.push_back(std::move(card));
    }
    return list;
}

// An entry that qualifies in several ways is still one row, because follows is asked with IN and
// not joined. A recommendation brings in kind 0 entries alone, not a stranger's collecting of the
// card. The viewer's uid and editor flag are bound as ?1 and ?2 in each query here that appends
// kVisibleCard, so the cursor and page size come after them.
DevReply DevEndpoints::getfeeds(const DevRequest& r) {
    auto before = DevChecks::idCursor(r, "ltid");
    if (!before) return before.refusal();
    // The user's own entries, those of the users they follow, and recommended cards.
    std::vector<Value> rows = store_.rows(
        std::string("SELECT f.feedid, f.cardid, f.created AS added,"
                    " CASE f.kind WHEN 1 THEN f.bookid END AS collectbook"
                    " FROM feed f JOIN cards c ON c.cardid = f.cardid"
                    " WHERE (f.actor = ?1 OR f.actor IN (SELECT fid FROM follows WHERE uid = ?1)"
                    "        OR (f.kind = 0 AND c.rec = 1))"
                    " AND (?3 IS NULL OR f.feedid < ?3) AND ") +
            DevWire::kVisibleCard + " ORDER BY f.feedid DESC LIMIT ?4",
        {r.viewer.uid, r.viewer.editor ? 1 : 0, *before, kCardPage});
    // Only collection entries carry cibdatetime.
    for (Value& row : rows)
        if (row["collectbook"].isNull()) row.mutableDictionary().remove("added");
    return ok(Value::dictionary({{"textcardlist", cardList(rows, r.viewer)}}));
}

DevReply DevEndpoints::gettextcard(const DevRequest& r) {
    auto cardid = DevChecks::requiredInteger(r, "cardid");
    if (!cardid) return cardid.refusal();
    Value card = wire_.card(*cardid, r.viewer);
    // Whatever made wire_ give null, the client hears the same refusal.
    if (card.isNull()) return DevChecks::noSuchCard();
    return ok(std::move(card));
}

DevReply DevEndpoints::gettextcardbyuser(const DevRequest& r) {
    auto uid = DevChecks::requiredInteger(r, "uid");
    if (!uid) return uid.refusal();
    // Asked first so that an unknown user is refused; the card query alone would give an empty
    // list, as it does for a user without cards.
    if (!store_.row("SELECT 1 FROM users WHERE uid = ?1", {*uid})) return DevChecks::noSuchUser();
    auto before = DevChecks::dateCursor(r, "datetime");
    if (!before) return before.refusal();
    // A card can have a book_cards row for each book that holds it. Joining on the card's own
    // bookid picks the row of its home book, so a card collected elsewhere is not listed again,
    // and "added" is the time it entered that home book.
    std::vector<Value> rows = store_.rows(
        std::string("SELECT c.cardid, bc.added FROM cards c"
                    " JOIN book_cards bc ON bc.cardid = c.cardid AND bc.bookid = c.bookid"
                    " WHERE c.uid = ?3 AND (?4 IS NULL OR bc.added < ?4) AND ") +
            DevWire::kVisibleCard + " ORDER BY bc.added DESC, c.cardid DESC LIMIT ?5",
        {r.viewer.uid, r.viewer.editor ? 1 : 0, *uid, *before, kCardPage});
    return ok(Value::dictionary({{"textcardlist", cardList(rows, r.viewer)}}));
}

DevReply DevEndpoints::gettextcardsinbook(const DevRequest& r) {
    auto bookid = DevChecks::requiredInteger(r, "bookid");
    if (!bookid) return bookid.refusal();
    if (!store_.row("SELECT 1 FROM books WHERE bookid = ?1", {*bookid}))
        return DevChecks::noSuchBook();
    auto before = DevChecks::dateCursor(r, "datetime");
    if (!before) return before.refusal();
    // collectbook is set for guests alone: a card whose home is book 7 gets 9 when book 9 is
    // listed, and NULL when book 7 is, which cardList takes as not collected.
    std::vector<Value> rows =
        store_.rows(std::string("SELECT c.cardid, bc.added,"
                                " CASE WHEN c.bookid != bc.bookid THEN bc.bookid END AS collectbook"
                                " FROM book_cards bc JOIN cards c ON c.cardid = bc.cardid"
                                " WHERE bc.bookid = ?3 AND (?4 IS NULL OR bc.added < ?4) AND ") +
                        DevWire::kVisibleCard + " ORDER BY bc.added DESC, c.cardid DESC LIMIT ?5",
                    {r.viewer.uid, r.viewer.editor ? 1 : 0, *bookid, *before, kCardPage});
    return ok(Value::dictionary({{"textcardlist", cardList(rows, r.viewer)}}));
}

DevReply DevEndpoints::getoriginaltextcard(const DevRequest& r) {
    auto before = DevChecks::idCursor(r, "i");
    if (!before) return before.refusal();
    // newtextcard stores original as 0 or 1, so comparing with 1 finds each card marked original.
    std::vector<Value> rows = publicCards(store_, "c.original = ?1", 1, *before);
    return ok(Value::dictionary({{"textcardlist", cardList(rows, r.viewer)}}));
}

DevReply DevEndpoints::getalltextcard(const DevRequest& r) {
    auto before = DevChecks::idCursor(r, "i");
    if (!before) return before.refusal();
    Value category;  // null: every category
    if (const std::string* text = DevChecks::param(r, "category"); text && !text->empty()) {
        std::optional<double> number = DevChecks::number(*text);
        if (!number) return DevChecks::missingOrInvalid(r, "category");
        // The category is read as a number with a possible fraction and rounded to the nearest
        // whole one, so 2.6 asks for category 3.
        category = static_cast<int64_t>(std::llround(*number));
    }
    // With a null category the first half of the condition is true for each card, so one statement
    // serves both the filtered and the unfiltered list.
    std::vector<Value> rows =
        publicCards(store_, "(?1 IS NULL OR c.category = ?1)", category, *before);
    return ok(Value::dictionary({{"textcardlist", cardList(rows, r.viewer)}}));
}

DevReply DevEndpoints::getcommercialtagtextcarad(const DevRequest& r) {
    std::optional<double> tag;
    if (const std::string* text = DevChecks::param(r, "commercialtag"))
        tag = DevChecks::number(*text);
    // tag is still empty here both when the parameter is absent and when its text is no number, so
    // one check refuses the two.
    if (!tag) return DevChecks::missingOrInvalid(r, "commercialtag");
    auto before = DevChecks::idCursor(r, "i");
    if (!before) return before.refusal();
    // Tags are floating-point numbers and are compared with a tolerance: 1.1 finds a stored 1.1004
    // but not 1.102. newtextcard grants tags by the same 0.001, and the two should change
    // together.
    std::vector<Value> rows =
        publicCards(store_, "abs(c.commercial_tag - ?1) < 0.001", *tag, *before);
    return ok(Value::dictionary({{"textcardlist", cardList(rows, r.viewer)}}));
}

// Writes a new card, or edits one when "textcardid" is sent. The checks come before the first
// write, so a refusal leaves the tables as they were. An edit sets its columns from the request
// alone: a title, source or category left out is cleared, not kept.
DevReply DevEndpoints::newtextcard(const DevRequest& r) {
    const int64_t me = r.viewer.uid;
    const std::string* content = DevChecks::param(r, "content");
    // Trimming serves this test only; the content is stored as it was sent, with its outer spaces.
    if (!content || NSString::stringByTrimmingWhitespaceAndNewlines(*content).empty())
        return refuse("内容不能为空");
    if (NSString::length(*content) > DevChecks::kMaxContent) return refuse("内容过长");
    auto bookid = DevChecks::requiredInteger(r, "originbookid");
    if (!bookid) return bookid.refusal();
    // The book must belong to the signed-in user, on an edit too; another user's book gets the
    // same refusal as one that does not exist.
    if (!store_.row("SELECT 1 FROM books WHERE bookid = ?1 AND uid = ?2", {*bookid, me}))
        return DevChecks::noSuchBook();
    const std::string* type = DevChecks::param(r, "type");
    if (!type || type->empty() || type->size() > 64) return DevChecks::missingOrInvalid(r, "type");
    // A parameter that was not sent becomes null and one sent empty stays an empty string, so the
    // two are stored differently.
    auto optionalText = [&](std::string_view key) {
        const std::string* value = DevChecks::param(r, key);
        return value ? Value(*value) : Value();
    };
    const Value title = optionalText("title");
    const Value source = optionalText("from");
    if (NSString::length(title.asString()) > DevChecks::kMaxTitle) return refuse("标题过长");
    if (NSString::length(source.asString()) > DevChecks::kMaxTitle) return refuse("出处过长");
    // Any whole number but 0 counts as original, whereas "b" and "priv" below must be exactly 1 to
    // count: a 2 gives 1 here and 0 there.
    const int64_t original = DevChecks::integer(r, "original").value_or(0) != 0 ? 1 : 0;
    const int64_t category = DevChecks::integer(r, "category").value_or(0);
    double commercialTag = 0;
    if (const std::string* tag = DevChecks::param(r, "commercialtag")) {
        // The -1 stands in for text that is no number, so it falls to the same refusal as a
        // negative tag.
        commercialTag = DevChecks::number(*tag).value_or(-1);
        if (commercialTag < 0) return DevChecks::missingOrInvalid(r, "commercialtag");
        // Tag 0 means no tag and needs no grant; any other must be among the user's own.
        bool allowed = commercialTag == 0;
        const Value mine = store_.row("SELECT commercial_tags FROM users WHERE uid = ?1", {me})
                               .value_or(Value())["commercial_tags"];
        // The grants are one string joined by "_": "1.1_2.3" gives 1.1 and 2.3, and a request for
        // 2.3 matches the second. Pieces that are no number grant nothing.
        for (const std::string& granted :
             NSString::componentsSeparatedByString(mine.asString(), "_")) {
            std::optional<double> id = DevChecks::number(granted);
            if (id && std::fabs(*id - commercialTag) < 0.001) allowed = true;
        }
        if (!allowed) return refuse("没有使用该标签的权限");
    }
    const int64_t black = DevChecks::integer(r, "b").value_or(0) == 1 ? 1 : 0;

    std::optional<Value> existing;
    // Sending the parameter is what makes the request an edit, so a malformed id is refused and
    // not taken for a new card. From here on, existing tells the two cases apart.
    if (DevChecks::param(r, "textcardid")) {
        auto cardid = DevChecks::requiredInteger(r, "textcardid");
        if (!cardid) return cardid.refusal();
        existing = store_.row("SELECT * FROM cards WHERE cardid = ?1", {*cardid});
        if (!existing) return DevChecks::noSuchCard();
        if ((*existing)["uid"].integerValue() != me) return DevChecks::notAllowed();
    }
    // The picture: a new upload; on an edit without one, the stored picture stays
    // only when the client names it in "picpath".
    Value pic;
    if (r.picture) {
        // Stored after the checks above, so a request they refuse leaves no picture behind.
        std::optional<std::string> name = storePicture(*r.picture);
        if (!name) return DevChecks::unreadablePicture();
        pic = *name;
    } else if (existing && DevChecks::param(r, "picpath") &&
               !DevChecks::param(r, "picpath")->empty()) {
        // The name comes from the card's row; the text of "picpath" is tested for being non-empty
        // and used no further.
        pic = (*existing)["pic"];
    }
    // An author can choose 0 or 1 only. Without the next line, saving a buried card would write
    // one of these over its 2 and bring it back.
    int64_t priv = DevChecks::integer(r, "priv").value_or(0) == 1 ? 1 : 0;
    if (existing && (*existing)["priv"].integerValue() == 2) priv = 2;  // stays buried

    int64_t cardid;
    if (!existing) {
        store_.run(
            "INSERT INTO cards(uid, bookid, type, content, title, source, pic, category,"
            " commercial_tag, original, priv, black, created)"
            " VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)",
            {me, *bookid, *type, *content, title, source, pic, category, commercialTag, original,
             priv, black, now()});
        // Read before the inserts below, which would replace the last id with their own.
        cardid = store_.lastInsertId();
        // The home book needs its book_cards row as well as cards.bookid: gettextcardbyuser joins
        // on both and would not list the card without it.
        store_.run("INSERT INTO book_cards(bookid, cardid, added) VALUES(?1, ?2, ?3)",
                   {*bookid, cardid, now()});
        store_.run(
            "INSERT INTO feed(kind, cardid, actor, bookid, created) VALUES(0, ?1, ?2, ?3, ?4)",
            {cardid, me, *bookid, now()});
    } else {
        cardid = (*existing)["cardid"].integerValue();
        const int64_t oldBook = (*existing)["bookid"].integerValue();
        // Within the same book the row keeps its "added" time, and so the card its place. A move
        // takes the old row away and dates the new one now, which puts the card at the top of the
        // new book; OR REPLACE allows for a row left there by an earlier collecting.
        if (oldBook != *bookid) {
            store_.run("DELETE FROM book_cards WHERE bookid = ?1 AND cardid = ?2",
                       {oldBook, cardid});
            store_.run(
                "INSERT OR REPLACE INTO book_cards(bookid, cardid, added) VALUES(?1, ?2, ?3)",
                {*bookid, cardid, now()});
            // The entry's created time and feedid stay, so a move does not lift the card in the
            // feed. Collection entries (kind 1) name the collector's book and are left alone.
            store_.run("UPDATE feed SET bookid = ?1 WHERE cardid = ?2 AND kind = 0",
                       {*bookid, cardid});
        }
        store_.run(
            "UPDATE cards SET bookid = ?2, type = ?3, content = ?4, title = ?5, source = ?6,"
            " pic = ?7, category = ?8, commercial_tag = ?9, original = ?10, priv = ?11, black = ?12"
            " WHERE cardid = ?1",
            {cardid, *bookid, *type, *content, title, source, pic, category, commercialTag,
             original, priv, black});
        // Runs once the row no longer names the old picture, and covers both a replaced picture
        // and one taken away.
        if ((*existing)["pic"] != pic) dropPicture((*existing)["pic"]);
    }
    Value reply = Value::dictionary({{"textcardid", std::to_string(cardid)}});
    if (std::string url = DevWire::pictureURL(pic, r.viewer); !url.empty())
        reply.set("picpath", url);
    return ok(std::move(reply));
}

DevReply DevEndpoints::deletecard(const DevRequest& r) {
    auto cardid = DevChecks::requiredInteger(r, "cardid");
    if (!cardid) return cardid.refusal();
    // Owner and picture are read first, since after the DELETE the row could no longer say which
    // picture to drop.
    std::optional<Value> card =
        store_.row("SELECT uid, pic FROM cards WHERE cardid = ?1", {*cardid});
    if (!card) return DevChecks::noSuchCard();
    if ((*card)["uid"].integerValue() != r.viewer.uid) return DevChecks::notAllowed();
    store_.run("DELETE FROM cards WHERE cardid = ?1", {*cardid});
    dropPicture((*card)["pic"]);
    return ok();
}

DevReply DevEndpoints::recommandcard(const DevRequest& r) {
    if (!r.viewer.editor) return DevChecks::notAllowed();
    auto cardid = DevChecks::visibleCard(wire_, r);
    if (!cardid) return cardid.refusal();
    std::optional<int64_t> rec = DevChecks::integer(r, "rec");
    if (!rec || (*rec != 0 && *rec != 1)) return DevChecks::missingOrInvalid(r, "rec");
    // The old value has to be read before the UPDATE overwrites it. It limits the notice to the
    // step from 0 to 1: sending rec=1 twice notifies the author once, while withdrawing and
    // recommending again notifies anew.
    const bool wasRecommended =
        store_.integer("SELECT rec FROM cards WHERE cardid = ?1", {*cardid}) == 1;
    store_.run("UPDATE cards SET rec = ?1 WHERE cardid = ?2", {*rec, *cardid});
    if (*rec == 1 && !wasRecommended)
        notify(store_.integer("SELECT uid FROM cards WHERE cardid = ?1", {*cardid}),
               kNoticeRecommended, r.viewer.uid, *cardid, Value(), Value());
    return ok();
}

DevReply DevEndpoints::burycard(const DevRequest& r) {
    if (!r.viewer.editor) return DevChecks::notAllowed();
    auto cardid = DevChecks::visibleCard(wire_, r);
    if (!cardid) return cardid.refusal();
    std::optional<int64_t> bury = DevChecks::integer(r, "bury");
    // The number goes into priv unchanged, so 1, the author's own private setting, is refused
    // here; 2 buries the card and 0 makes it public.
    if (!bury || (*bury != 0 && *bury != 2)) return DevChecks::missingOrInvalid(r, "bury");
    store_.run("UPDATE cards SET priv = ?1 WHERE cardid = ?2", {*bury, *cardid});
    return ok();
}
