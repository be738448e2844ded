// The notices: how the other endpoints leave one for a user (notify), and the
// endpoints that count and list a user's notices. Part of DevEndpoints.
#include <string>

#include "tools/devserver/DevEndpoints.h"
#include "tools/devserver/DevStore.h"
#include "tools/devserver/DevWire.h"
#include "tools/devserver/detail/DevChecks.h"

// Adds one unread-independent row for uid about what actor did. The caller passes a null Value for
// what doesn't apply, as newlike does for bookid and content.
void DevEndpoints::notify(int64_t uid, int type, int64_t actor, const Value& cardid,
                          const Value& bookid, const Value& content) {
    // Nobody is told of their own doings, such as liking one's own card.
    if (uid == actor) return;
    store_.run(
        "INSERT INTO notices(uid, type, actor, cardid, bookid, content, created)"
        " VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)",
        {uid, type, actor, cardid, bookid, content, now()});
}

// Counts by one bound only: anid wins when both are sent, then datetime, and with neither the
// whole list is counted. Both bounds are exclusive, so anid 7 with notices 6, 7 and 8 gives 1. The
// count goes out as text.
DevReply DevEndpoints::getnoticecount(const DevRequest& r) {
    int64_t count = 0;
    if (DevChecks::param(r, "anid")) {
        auto anid = DevChecks::requiredInteger(r, "anid");
        if (!anid) return anid.refusal();
        count = store_.integer("SELECT count(*) FROM notices WHERE uid = ?1 AND notiid > ?2",
                               {r.viewer.uid, *anid});
    } else if (DevChecks::param(r, "datetime")) {
        std::optional<int64_t> since = DevWire::parseDate(*DevChecks::param(r, "datetime"));
        if (!since) return DevChecks::missingOrInvalid(r, "datetime");
        count = store_.integer("SELECT count(*) FROM notices WHERE uid = ?1 AND created > ?2",
                               {r.viewer.uid, *since});
    } else {
        count = store_.integer("SELECT count(*) FROM notices WHERE uid = ?1", {r.viewer.uid});
    }
    return ok(Value::dictionary({{"noticount", std::to_string(count)}}));
}

// An absent cursor reaches the query as NULL and switches its condition off. With notices 5 to 9,
// anid 5 and bnid 9 give 8, 7, 6. The limit keeps the newest, so older ones are reached by passing
// the last id received as bnid.
DevReply DevEndpoints::getnoticelist(const DevRequest& r) {
    auto newer = DevChecks::idCursor(r, "anid");
    if (!newer) return newer.refusal();
    auto older = DevChecks::idCursor(r, "bnid");
    if (!older) return older.refusal();
    Value list = Value::emptyArray();
    for (const Value& row :
         store_.rows("SELECT * FROM notices WHERE uid = ?1 AND (?2 IS NULL OR notiid > ?2)"
                     " AND (?3 IS NULL OR notiid < ?3) ORDER BY notiid DESC LIMIT ?4",
                     {r.viewer.uid, *newer, *older, kListPage}))
        list.push_back(wire_.notice(row, r.viewer));
    return ok(Value::dictionary({{"noticelist", std::move(list)}}));
}
