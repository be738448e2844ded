// The endpoints of what a reader feels about a card: liking it (the same feeling),
// taking the like back, asking whether one likes it, and disliking it. Part of
// DevEndpoints.
#include "tools/devserver/DevEndpoints.h"
#include "tools/devserver/DevStore.h"
#include "tools/devserver/DevWire.h"
#include "tools/devserver/detail/DevChecks.h"

DevReply DevEndpoints::newlike(const DevRequest& r) {
    auto cardid = DevChecks::visibleCard(wire_, r);
    if (!cardid) return cardid.refusal();
    const bool liked =
        store_.row("SELECT 1 FROM likes WHERE uid = ?1 AND cardid = ?2", {r.viewer.uid, *cardid})
            .has_value();
    store_.run("INSERT OR IGNORE INTO likes(uid, cardid) VALUES(?1, ?2)", {r.viewer.uid, *cardid});
    // The author hears of the first like only (the same feeling).
    if (!liked)
        notify(store_.integer("SELECT uid FROM cards WHERE cardid = ?1", {*cardid}),
               kNoticeSameFeeling, r.viewer.uid, *cardid, Value(), Value());
    return ok();
}

DevReply DevEndpoints::cancellike(const DevRequest& r) {
    auto cardid = DevChecks::visibleCard(wire_, r);
    if (!cardid) return cardid.refusal();
    store_.run("DELETE FROM likes WHERE uid = ?1 AND cardid = ?2", {r.viewer.uid, *cardid});
    return ok();
}

DevReply DevEndpoints::checkliked(const DevRequest& r) {
    auto cardid = DevChecks::visibleCard(wire_, r);
    if (!cardid) return cardid.refusal();
    const bool liked =
        store_.row("SELECT 1 FROM likes WHERE uid = ?1 AND cardid = ?2", {r.viewer.uid, *cardid})
            .has_value();
    return ok(Value::dictionary({{"l", liked ? "1" : "0"}}));
}

DevReply DevEndpoints::dislikecard(const DevRequest& r) {
    auto cardid = DevChecks::visibleCard(wire_, r);
    if (!cardid) return cardid.refusal();
    // One dislike per user, however often it is sent.
    store_.run("INSERT OR IGNORE INTO dislikes(uid, cardid) VALUES(?1, ?2)",
               {r.viewer.uid, *cardid});
    return ok();
}
