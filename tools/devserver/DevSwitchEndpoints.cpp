// The endpoints of what the app fetches at start: the remote switches, and the splash
// pictures still to show. Part of DevEndpoints.
#include <optional>

#include "platform/foundation/NSJSONSerialization.h"
#include "tools/devserver/DevEndpoints.h"
#include "tools/devserver/DevStore.h"
#include "tools/devserver/DevWire.h"
#include "tools/devserver/detail/DevChecks.h"

// Sends the full set of switches, not the differences, when the stored CMD_CMDVersion is above the
// client's. A client without a cmdversion counts as holding 0.
DevReply DevEndpoints::getcmd(const DevRequest& r) {
    const int64_t held = DevChecks::integer(r, "cmdversion").value_or(0);
    Value switches = Value::emptyDictionary();
    for (const Value& row : store_.rows("SELECT key, json FROM switches ORDER BY rowid")) {
        // Fragments are allowed so that a switch can be a bare number or true, not just an object
        // or array. Text that does not parse leaves its switch out.
        std::optional<Value> value = NSJSONSerialization::JSONObjectWithData(
            row["json"].asString(), NSJSONSerialization::NSJSONReadingAllowFragments);
        if (value) switches.set(row["key"].asString(), std::move(*value));
    }
    // Holding 7 with 7 stored gives a plain ok without veskcmd; with 8 stored the set is sent.
    if (held >= switches["CMD_CMDVersion"].integerValue()) return ok();
    return ok(Value::dictionary({{"veskcmd", std::move(switches)}}));
}

// With splashid 4 the list starts at the first later id. Pictures that have not started yet are
// included, with their starttime, and one ending this very second still counts.
DevReply DevEndpoints::getsplashscreen(const DevRequest& r) {
    const int64_t after = DevChecks::integer(r, "splashid").value_or(0);
    Value list = Value::emptyArray();
    for (const Value& row :
         store_.rows("SELECT * FROM splash WHERE splashid > ?1 AND ends >= ?2 ORDER BY splashid",
                     {after, now()})) {
        list.push_back(
            Value::dictionary({{"splashid", row["splashid"].stringValue()},
                               {"imageurl", DevWire::pictureURL(row["pic"], r.viewer)},
                               {"starttime", DevWire::formatDate(row["starts"].integerValue())},
                               {"endtime", DevWire::formatDate(row["ends"].integerValue())},
                               {"showtimes", row["showtimes"].integerValue()}}));
    }
    return ok(Value::dictionary({{"splashlist", std::move(list)}}));
}
