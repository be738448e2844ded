#pragma once

#include <cstdint>
#include <string>

#include "platform/foundation/NSCoding.h"

// A short setting of one application registered with the Lumechat app: its app id, the
// user's open id there, a flag word and whether the user added it. A plain record, archived
// as "AppSettingItem" under keys named after its fields; nothing in the library makes one.
class AppSettingItem final : public NSCoding {
public:
    std::string appID;
    std::string openID;
    uint32_t flag = 0;
    bool appAddedByUser = false;

    std::string classForKeyedArchiver() const override { return "AppSettingItem"; }
    void encodeWithCoder(NSKeyedArchiver& coder) const override;
    // A key the archive lacks leaves its field empty, 0 or NO.
    bool initWithCoder(NSKeyedUnarchiver& coder) override;

private:
    static const bool kArchiveClassRegistered;
};
