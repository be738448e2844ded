/*
 * Builds the JSON values sent to the client out of database records. The lookups by id nest: a
 * card carries its creator and the book it came from, and that book carries its own creator, so
 * one card costs several queries. Notices, comments and collect records start from a row the
 * caller has already fetched and fill in the nested parts through those lookups. A lookup that
 * finds nothing gives a null Value, which callers test before nesting an optional part. The viewer
 * passed along decides picture addresses, the follow and like flags, and which cards can be seen.
 */
#include "tools/devserver/DevWire.h"

#include <cmath>

#include "platform/foundation/NSDateFormatter.h"
#include "tools/devserver/DevStore.h"

namespace {

// Built on the first call and then shared, so the text formatDate writes is in the same pattern
// parseDate reads back.
const NSDateFormatter& dateFormatter() {
    static const NSDateFormatter formatter("yyyy-MM-dd HH:mm:ss");
    return formatter;
}

std::string text(int64_t number) { return std::to_string(number); }

}  // namespace

std::string DevWire::formatDate(int64_t secondsSince1970) {
    return dateFormatter().stringFromDate(NSDate{static_cast<double>(secondsSince1970)});
}

// Without a "." the find gives npos and substr keeps the whole text. "2020-01-02 03:04:05.678" is
// read as "2020-01-02 03:04:05", since the formatter's pattern has no place for a fraction.
std::optional<int64_t> DevWire::parseDate(std::string_view text) {
    std::string whole(text.substr(0, text.find('.')));
    std::optional<NSDate> date = dateFormatter().dateFromString(whole);
    if (!date) return std::nullopt;
    // Floor, not a plain cast, so that times before 1970 also round towards the past: -0.5 becomes
    // -1, where a cast would give 0.
    return static_cast<int64_t>(std::floor(date->timeIntervalSince1970));
}

std::string DevWire::pictureURL(const Value& column, const DevViewer& viewer) {
    const std::string& name = column.asString();
    if (name.empty()) return {};
    if (name.starts_with("http://") || name.starts_with("https://")) return name;
    return viewer.pictureBase + name;
}

Value DevWire::user(int64_t uid, const DevViewer& viewer) {
    // In follows, uid is the follower and fid the one followed. So followcnt counts rows where
    // this user follows somebody, and fanscnt rows where somebody follows this user. The
    // "followed" column holds the creation time of the viewer's own follow, and is null when there
    // is none.
    std::optional<Value> row = store_.row(
        "SELECT uid, username, gender, small_avatar, large_avatar, editor, commercial_tags,"
        " (SELECT count(*) FROM follows WHERE uid = u.uid) AS followcnt,"
        " (SELECT count(*) FROM follows WHERE fid = u.uid) AS fanscnt,"
        " (SELECT created FROM follows WHERE uid = ?2 AND fid = u.uid) AS followed"
        " FROM users u WHERE uid = ?1",
        {uid, viewer.uid});
    if (!row) return Value();
    const Value& r = *row;
    Value user = Value::dictionary({{"uid", text(uid)},
                                    {"username", r["username"].asString()},
                                    {"gender", r["gender"].asString()},
                                    {"followcnt", text(r["followcnt"].integerValue())},
                                    {"fanscnt", text(r["fanscnt"].integerValue())}});
    if (std::string small = pictureURL(r["small_avatar"], viewer); !small.empty())
        user.set("smallavatar", small);
    if (std::string large = pictureURL(r["large_avatar"], viewer); !large.empty())
        user.set("largeavatar", large);
    if (r["editor"].integerValue() == 1) user.set("edi", "1");
    // The column is a time, so its being there is what counts, not its value. Looking at oneself
    // never sets the flag, even if a row says so.
    if (!r["followed"].isNull() && viewer.uid != uid) user.set("hasfollowed", "1");
    if (!r["commercial_tags"].asString().empty())
        user.set("commercialtags", r["commercial_tags"].asString());
    return user;
}

// Runs the user query as well for the creator, with the same viewer, so the follow flag inside the
// creator is the viewer's too.
Value DevWire::book(int64_t bookid, const DevViewer& viewer) {
    std::optional<Value> row = store_.row(
        "SELECT bookid, uid, name, cover, created,"
        " (SELECT count(*) FROM book_cards WHERE bookid = b.bookid) AS cardcnt"
        " FROM books b WHERE bookid = ?1",
        {bookid});
    // Stops before the creator is looked up, so a missing book costs one query.
    if (!row) return Value();
    const Value& r = *row;
    Value book = Value::dictionary({{"bookid", text(bookid)},
                                    {"bookname", r["name"].asString()},
                                    {"creator", user(r["uid"].integerValue(), viewer)},
                                    {"cardcnt", text(r["cardcnt"].integerValue())},
                                    {"followcnt", "0"},
                                    {"datetime", formatDate(r["created"].integerValue())}});
    if (std::string cover = pictureURL(r["cover"], viewer); !cover.empty())
        book.set("picpath", cover);
    return book;
}

// The parameter numbers are tied to kVisibleCard, which expects the viewer's uid as ?1 and the
// editor flag as ?2. The like subquery shares ?1, and the card's id therefore comes last as ?3.
// Renumbering here without changing that condition would show cards to the wrong viewers.
Value DevWire::card(int64_t cardid, const DevViewer& viewer) {
    // collectcnt leaves out the book the card was written into: a card listed in its own book 5
    // and also in books 8 and 9 counts 2.
    std::optional<Value> row = store_.row(
        std::string("SELECT c.*,"
                    " (SELECT count(*) FROM comments WHERE cardid = c.cardid) AS commentcnt,"
                    " (SELECT count(*) FROM book_cards WHERE cardid = c.cardid"
                    "  AND bookid != c.bookid) AS collectcnt,"
                    " (SELECT count(*) FROM dislikes WHERE cardid = c.cardid) AS dislikecnt,"
                    " (SELECT count(*) FROM likes WHERE cardid = c.cardid AND uid = ?1) AS liked"
                    " FROM cards c WHERE c.cardid = ?3 AND ") +
            kVisibleCard,
        {viewer.uid, viewer.editor ? 1 : 0, cardid});
    // An unknown card and one hidden from this viewer both end here, and the caller cannot tell
    // them apart.
    if (!row) return Value();
    const Value& r = *row;
    Value card = Value::dictionary({
        {"textcardid", text(cardid)},
        {"type", r["type"].asString()},
        {"content", r["content"].asString()},
        {"category", text(r["category"].integerValue())},
        {"commercialtag", Value(r["commercial_tag"].doubleValue()).stringValue()},
        {"creator", user(r["uid"].integerValue(), viewer)},
        {"datetime", formatDate(r["created"].integerValue())},
        {"originbook", book(r["bookid"].integerValue(), viewer)},
        {"commentcnt", text(r["commentcnt"].integerValue())},
        {"collectcnt", text(r["collectcnt"].integerValue())},
        {"dislikecnt", text(r["dislikecnt"].integerValue())},
        {"rec", text(r["rec"].integerValue())},
        {"original", text(r["original"].integerValue())},
        {"priv", text(r["priv"].integerValue())},
    });
    // Title and source are sent only when the column holds text, so a null column leaves the key
    // out instead of sending an empty string.
    if (r["title"].isString()) card.set("title", r["title"].asString());
    if (r["source"].isString()) card.set("from", r["source"].asString());
    if (std::string pic = pictureURL(r["pic"], viewer); !pic.empty()) card.set("picpath", pic);
    // Unlike "hasfollowed", this flag is sent as "0" too, but only to a signed-in viewer; with uid
    // 0 the key is left out.
    if (viewer.uid != 0) card.set("hasliked", r["liked"].integerValue() > 0 ? "1" : "0");
    return card;
}

Value DevWire::notice(const Value& row, const DevViewer& viewer) {
    Value notice = Value::dictionary({{"notiid", text(row["notiid"].integerValue())},
                                      {"notitype", text(row["type"].integerValue())},
                                      {"noti_datetime", formatDate(row["created"].integerValue())},
                                      {"creator", user(row["actor"].integerValue(), viewer)}});
    // The card goes through the visibility check again, so a notice about a card that is gone or
    // hidden from the viewer is still sent, just without "textcard". The this-> is needed because
    // the local variable hides the method's name.
    if (!row["cardid"].isNull()) {
        if (Value card = this->card(row["cardid"].integerValue(), viewer); !card.isNull())
            notice.set("textcard", std::move(card));
    }
    if (row["content"].isString()) notice.set("content", row["content"].asString());
    if (!row["bookid"].isNull())
        notice.set("collectbook", book(row["bookid"].integerValue(), viewer));
    return notice;
}

Value DevWire::comment(const Value& row, const DevViewer& viewer) {
    // A receiver in the row is what makes a comment a reply; nothing else in the row is consulted.
    const bool reply = !row["receiver"].isNull();
    Value comment = Value::dictionary({{"commentid", text(row["commentid"].integerValue())},
                                       {"creator", user(row["uid"].integerValue(), viewer)},
                                       {"content", row["content"].asString()},
                                       {"datetime", formatDate(row["created"].integerValue())},
                                       // Type 1 is a same-feeling entry; a written comment,
                                       // a reply included (it names its receiver), is 0.
                                       {"type", "0"}});
    if (Value card = this->card(row["cardid"].integerValue(), viewer); !card.isNull())
        comment.set("textcard", std::move(card));
    if (reply) comment.set("receiver", user(row["receiver"].integerValue(), viewer));
    return comment;
}

Value DevWire::collectRecord(const Value& row, const DevViewer& viewer) {
    // The record's row supplies only the book's id and the time it was added. The collector is
    // taken to be the book's creator.
    Value book = this->book(row["bookid"].integerValue(), viewer);
    // Copied out before the book is moved into the result below; after that move the creator could
    // no longer be read from it.
    Value collector = book["creator"];
    return Value::dictionary({{"collector", std::move(collector)},
                              {"book", std::move(book)},
                              {"datetime", formatDate(row["added"].integerValue())}});
}
