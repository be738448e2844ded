/*
 * Writes the four setting fields to a keyed archive and reads them back under the same keys, after
 * registering the class name with the unarchiver during static initialization.
 */
#include "sdk/lumechat/AppSettingItem.h"

#include "platform/foundation/NSKeyedArchiver.h"
#include "platform/foundation/NSKeyedUnarchiver.h"

const bool AppSettingItem::kArchiveClassRegistered = [] {
    NSKeyedUnarchiver::setClass<AppSettingItem>("AppSettingItem");
    return true;
}();

void AppSettingItem::encodeWithCoder(NSKeyedArchiver& coder) const {
    coder.encodeString(appID, "appID");
    coder.encodeString(openID, "openID");
    coder.encodeInt32(static_cast<int32_t>(flag), "flag");
    coder.encodeBool(appAddedByUser, "appAddedByUser");
}

bool AppSettingItem::initWithCoder(NSKeyedUnarchiver& coder) {
    appID = coder.decodeStringForKey("appID").value_or("");
    openID = coder.decodeStringForKey("openID").value_or("");
    // Undoes the signed cast of the writer, so a flag word with its top bit set survives.
    flag = static_cast<uint32_t>(coder.decodeInt32ForKey("flag"));
    appAddedByUser = coder.decodeBoolForKey("appAddedByUser");
    return true;
}
