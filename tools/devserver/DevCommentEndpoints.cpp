// The endpoints of comments: a card's comments, the signed-in user's own, writing a
// comment or a reply, and deleting one. Part of DevEndpoints.
#include <optional>
#include <string>

#include "platform/foundation/NSString.h"
#include "tools/devserver/DevEndpoints.h"
#include "tools/devserver/DevStore.h"
#include "tools/devserver/DevWire.h"
#include "tools/devserver/detail/DevChecks.h"

DevReply DevEndpoints::getcommentbycard(const DevRequest& r) {
    // Comes before the comments are read, so a card the check refuses gives away none of its
    // comments.
    auto cardid = DevChecks::visibleCard(wire_, r);
    if (!cardid) return cardid.refusal();
    auto before = DevChecks::idCursor(r, "ltid");
    if (!before) return before.refusal();
    Value list = Value::emptyArray();
    for (const Value& row :
         store_.rows("SELECT * FROM comments WHERE cardid = ?1 AND (?2 IS NULL OR commentid < ?2)"
                     " ORDER BY commentid DESC LIMIT ?3",
                     {*cardid, *before, kListPage}))
        list.push_back(wire_.comment(row, r.viewer));
    return ok(Value::dictionary({{"commentlist", std::move(list)}}));
}

DevReply DevEndpoints::getcommentbyuser(const DevRequest& r) {
    auto before = DevChecks::idCursor(r, "ltid");
    if (!before) return before.refusal();
    Value list = Value::emptyArray();
    for (const Value& row :
         store_.rows("SELECT * FROM comments WHERE uid = ?1 AND (?2 IS NULL OR commentid < ?2)"
                     " ORDER BY commentid DESC LIMIT ?3",
                     {r.viewer.uid, *before, kListPage})) {
        Value comment = wire_.comment(row, r.viewer);
        // A comment whose wire form has no "textcard" is left out, so the list can be shorter than
        // the kListPage rows read.
        if (comment.find("textcard")) list.push_back(std::move(comment));
    }
    return ok(Value::dictionary({{"commentlist", std::move(list)}}));
}

DevReply DevEndpoints::newcomment(const DevRequest& r) {
    // Unlike a card's content, a comment is stored trimmed, and its length is measured after
    // trimming.
    const std::string content = DevChecks::trimmed(r, "content");
    if (content.empty()) return refuse("评论不能为空");
    if (NSString::length(content) > DevChecks::kMaxComment) return refuse("评论过长");
    auto cardid = DevChecks::visibleCard(wire_, r);
    if (!cardid) return cardid.refusal();
    Value receiver;
    // A receiver makes the comment a reply. An absent or empty parameter leaves receiver null, a
    // plain comment on the card; text that is no whole number is refused like an unknown user.
    if (const std::string* text = DevChecks::param(r, "receiverid"); text && !text->empty()) {
        std::optional<int64_t> uid = DevChecks::integer(r, "receiverid");
        if (!uid || !store_.row("SELECT 1 FROM users WHERE uid = ?1", {*uid}))
            return DevChecks::noSuchUser();
        receiver = *uid;
    }
    const int64_t me = r.viewer.uid;
    store_.run(
        "INSERT INTO comments(cardid, uid, receiver, content, created) VALUES(?1, ?2, ?3, ?4, ?5)",
        {*cardid, me, receiver, content, now()});
    const int64_t author = store_.integer("SELECT uid FROM cards WHERE cardid = ?1", {*cardid});
    if (!receiver.isNull())
        notify(receiver.integerValue(), kNoticeReply, me, *cardid, Value(), content);
    // Keeps the card's author from getting two notices for one comment. With author 5, a reply to
    // 8 sends 8 a reply notice and 5 a comment notice; a reply to 5 sends the reply notice alone;
    // a plain comment sends 5 the comment notice.
    if (receiver.isNull() || receiver.integerValue() != author)
        notify(author, kNoticeComment, me, *cardid, Value(), content);
    return ok();
}

DevReply DevEndpoints::deletecomment(const DevRequest& r) {
    auto commentid = DevChecks::requiredInteger(r, "commentid");
    if (!commentid) return commentid.refusal();
    // One query fetches both the comment's writer and the card's author, the two users the
    // permission test below compares with the viewer.
    std::optional<Value> row = store_.row(
        "SELECT m.uid, c.uid AS author FROM comments m JOIN cards c ON c.cardid = m.cardid"
        " WHERE m.commentid = ?1",
        {*commentid});
    // The join gives no row when either the comment or its card is absent, and both cases get this
    // answer.
    if (!row) return refuse("评论不存在");
    // The writer, the card's author and editors may delete a comment.
    if ((*row)["uid"].integerValue() != r.viewer.uid &&
        (*row)["author"].integerValue() != r.viewer.uid && !r.viewer.editor)
        return DevChecks::notAllowed();
    store_.run("DELETE FROM comments WHERE commentid = ?1", {*commentid});
    return ok();
}
