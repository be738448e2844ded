#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"

class DevStore;

// Who asks, as far as the replies care: the signed-in user (likes and follows are
// answered for them, private cards shown to their owner) and the address pictures
// are served from.
// The kinds of notices ("notitype"), as the client tells them apart.
inline constexpr int kNoticeCollect = 1;      // a user collected the card into a book
inline constexpr int kNoticeComment = 2;      // a comment on the card
inline constexpr int kNoticeRecommended = 4;  // an editor put the card on the home feed
inline constexpr int kNoticeFollow = 5;       // a user followed the user
inline constexpr int kNoticeSameFeeling = 6;  // a user liked (felt the same about) the card
inline constexpr int kNoticeReply = 7;        // a reply to the user's comment

struct DevViewer {
    int64_t uid = 0;  // 0: nobody is signed in
    bool editor = false;
    std::string pictureBase;  // "http://host:port/vesk/pic/"
};

// The wire forms of the server's records, as the client's models read them: ids,
// texts, counters and flags as JSON strings, dates as "yyyy-MM-dd HH:mm:ss" in the
// device's time zone, users and books nested as objects, picture paths as absolute
// addresses. A flag read by its presence alone ("edi", "hasfollowed") is sent only
// when it holds.
class DevWire {
public:
    // The SQL condition under which card row "c" is shown to the viewer bound as ?1
    // (uid) and ?2 (1 for an editor): public cards, one's own, and buried cards for
    // editors.
    static constexpr const char* kVisibleCard =
        "(c.priv = 0 OR c.uid = ?1 OR (c.priv = 2 AND ?2 = 1))";

    explicit DevWire(DevStore& store) : store_(store) {}

    static std::string formatDate(int64_t secondsSince1970);
    // A date text in the shared format; anything from a "." on is ignored.
    static std::optional<int64_t> parseDate(std::string_view text);
    // The address of a picture column: outside addresses as they are, stored names
    // under the viewer's picture base, empty for none.
    static std::string pictureURL(const Value& column, const DevViewer& viewer);

    // Null when the record does not exist.
    Value user(int64_t uid, const DevViewer& viewer);
    Value book(int64_t bookid, const DevViewer& viewer);
    // Null also when the viewer may not see the card.
    Value card(int64_t cardid, const DevViewer& viewer);
    // From rows of the notices, comments and book_cards tables.
    Value notice(const Value& row, const DevViewer& viewer);
    Value comment(const Value& row, const DevViewer& viewer);
    Value collectRecord(const Value& row, const DevViewer& viewer);

private:
    DevStore& store_;
};
