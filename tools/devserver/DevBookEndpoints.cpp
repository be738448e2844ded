// The endpoints of books and collections: making, renaming and deleting a book (with
// the cards written into it), collecting a card into a book, and where a card has been
// collected. bookList, a user's books, serves the logins and the user page too. Part of
// DevEndpoints.
#include <optional>
#include <string>

#include "platform/foundation/NSString.h"
#include "tools/devserver/DevEndpoints.h"
#include "tools/devserver/DevStore.h"
#include "tools/devserver/DevWire.h"
#include "tools/devserver/detail/DevChecks.h"

// Collects the ids in ascending order, then lets wire_ build each book as this viewer is to see
// it. A user without books gives an empty array, not null.
Value DevEndpoints::bookList(int64_t uid, const DevViewer& viewer) {
    Value list = Value::emptyArray();
    for (const Value& row :
         store_.rows("SELECT bookid FROM books WHERE uid = ?1 ORDER BY bookid", {uid}))
        list.push_back(wire_.book(row["bookid"].integerValue(), viewer));
    return list;
}

// Pages backwards in time: the client passes the time of the last record it has as "datetime" and
// gets older ones, at most kListPage. Without a cursor the NULL test in the query lets all rows
// through, which gives the newest page.
DevReply DevEndpoints::getcollectrecord(const DevRequest& r) {
    auto cardid = DevChecks::visibleCard(wire_, r);
    if (!cardid) return cardid.refusal();
    auto before = DevChecks::dateCursor(r, "datetime");
    if (!before) return before.refusal();
    Value list = Value::emptyArray();
    // The join brings in the card's own book so that it can be left out. A card written into book
    // 4 with rows for books 4, 7 and 9 lists only 7 and 9.
    for (const Value& row : store_.rows(
             "SELECT bc.bookid, bc.added FROM book_cards bc JOIN cards c ON c.cardid = bc.cardid"
             " WHERE bc.cardid = ?1 AND bc.bookid != c.bookid AND (?2 IS NULL OR bc.added < ?2)"
             " ORDER BY bc.added DESC, bc.bookid DESC LIMIT ?3",
             {*cardid, *before, kListPage}))
        list.push_back(wire_.collectRecord(row, r.viewer));
    return ok(Value::dictionary({{"collectrecordlist", std::move(list)}}));
}

// All refusals come before the first write, so a refused request changes nothing. After them the
// card is put into the book, a feed entry is made and the card's author is notified.
DevReply DevEndpoints::collectcard(const DevRequest& r) {
    const int64_t me = r.viewer.uid;
    auto cardid = DevChecks::visibleCard(wire_, r);
    if (!cardid) return cardid.refusal();
    auto collector = DevChecks::requiredInteger(r, "collectuid");
    if (!collector) return collector.refusal();
    // The request names its collector, but only the viewer's own uid is accepted; the writes below
    // use that uid.
    if (*collector != me) return DevChecks::notAllowed();
    auto bookid = DevChecks::requiredInteger(r, "collectbookid");
    if (!bookid) return bookid.refusal();
    // The owner is part of the query, so another user's book gets the same answer as one that does
    // not exist.
    if (!store_.row("SELECT 1 FROM books WHERE bookid = ?1 AND uid = ?2", {*bookid, me}))
        return DevChecks::noSuchBook();
    // Keeps a repeated request from adding a second feed entry and a second notice.
    if (store_.row("SELECT 1 FROM book_cards WHERE bookid = ?1 AND cardid = ?2",
                   {*bookid, *cardid}))
        return refuse("已经收藏到这本文集了");
    store_.run("INSERT INTO book_cards(bookid, cardid, added) VALUES(?1, ?2, ?3)",
               {*bookid, *cardid, now()});
    store_.run("INSERT INTO feed(kind, cardid, actor, bookid, created) VALUES(1, ?1, ?2, ?3, ?4)",
               {*cardid, me, *bookid, now()});
    notify(store_.integer("SELECT uid FROM cards WHERE cardid = ?1", {*cardid}), kNoticeCollect, me,
           *cardid, *bookid, Value());
    return ok();
}

// Makes a book or, when "bookid" is present, edits that one. The existing row, empty for a new
// book, decides the path from there on.
DevReply DevEndpoints::newbook(const DevRequest& r) {
    const int64_t me = r.viewer.uid;
    const std::string name = DevChecks::trimmed(r, "bookname");
    if (name.empty()) return refuse("文集名不能为空");
    // NSString length counts UTF-16 units and not bytes, so 文集 counts as 2 though it takes 6 bytes
    // in UTF-8. A name of exactly the limit passes.
    if (NSString::length(name) > DevChecks::kMaxBookName) return refuse("文集名过长");
    std::optional<Value> existing;
    if (DevChecks::param(r, "bookid")) {
        auto bookid = DevChecks::requiredInteger(r, "bookid");
        if (!bookid) return bookid.refusal();
        existing = store_.row("SELECT * FROM books WHERE bookid = ?1", {*bookid});
        if (!existing) return DevChecks::noSuchBook();
        if ((*existing)["uid"].integerValue() != me) return DevChecks::notAllowed();
    } else if (store_.row("SELECT 1 FROM books WHERE uid = ?1 AND name = ?2", {me, name})) {
        return refuse("您已有同名文集");
    }
    Value cover = existing ? (*existing)["cover"] : Value();  // kept without a new picture
    if (r.picture) {
        // The new picture is stored before the old one is dropped, so an unreadable upload is
        // refused with the book and its cover untouched.
        std::optional<std::string> stored = storePicture(*r.picture);
        if (!stored) return DevChecks::unreadablePicture();
        // Must run before the assignment below: until then cover still names the old picture.
        if (existing) dropPicture(cover);
        cover = *stored;
    }
    if (!existing) {
        store_.run("INSERT INTO books(uid, name, cover, created) VALUES(?1, ?2, ?3, ?4)",
                   {me, name, cover, now()});
        // The id has to be read straight after the INSERT, before another insert replaces it. A
        // new book is returned in full, while an edit answers with at most its picture's address.
        return ok(wire_.book(store_.lastInsertId(), r.viewer));
    }
    // Writes both columns every time; without an upload, cover is the value read from the row, so
    // a plain rename keeps the picture.
    store_.run("UPDATE books SET name = ?1, cover = ?2 WHERE bookid = ?3",
               {name, cover, (*existing)["bookid"]});
    Value reply = Value::emptyDictionary();
    // Also sent after a plain rename when the book has a cover; without an address the key is left
    // out, not sent empty.
    if (std::string url = DevWire::pictureURL(cover, r.viewer); !url.empty())
        reply.set("picpath", url);
    return ok(std::move(reply));
}

DevReply DevEndpoints::deletebook(const DevRequest& r) {
    auto bookid = DevChecks::requiredInteger(r, "bookid");
    if (!bookid) return bookid.refusal();
    // The cover is read along with the owner because it is needed further down to drop the
    // picture.
    std::optional<Value> book =
        store_.row("SELECT uid, cover FROM books WHERE bookid = ?1", {*bookid});
    if (!book) return DevChecks::noSuchBook();
    if ((*book)["uid"].integerValue() != r.viewer.uid) return DevChecks::notAllowed();
    // The book goes with the cards written into it.
    for (const Value& row : store_.rows("SELECT pic FROM cards WHERE bookid = ?1", {*bookid}))
        dropPicture(row["pic"]);
    dropPicture((*book)["cover"]);
    // Comes last, since the pictures are found through rows that carry this book's id. Cards
    // merely collected here have another bookid in cards, so their pictures stay.
    store_.run("DELETE FROM books WHERE bookid = ?1", {*bookid});
    return ok();
}
