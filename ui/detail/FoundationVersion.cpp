/*
 * Maps a dotted system version to a framework number by walking a release table and keeping the
 * last row not above the version. The device's own version goes through the same walk.
 */
#include "ui/detail/FoundationVersion.h"

#include "platform/device/DeviceFacts.h"
#include "platform/foundation/NSString.h"

namespace {

struct Release {
    int major;
    int minor;
    double number;
};

// The platform's NSFoundationVersionNumber_iOS_<x>_<y> values, in release order.
constexpr Release kReleases[] = {
    {2, 0, 678.24},  {2, 1, 678.26},  {2, 2, 678.29},  {3, 0, 678.47},  {3, 1, 678.51},
    {3, 2, 678.60},  {4, 0, 751.32},  {4, 1, 751.37},  {4, 2, 751.49},  {4, 3, 751.49},
    {5, 0, 881.00},  {5, 1, 890.10},  {6, 0, 992.00},  {6, 1, 993.00},  {7, 0, 1047.20},
    {7, 1, 1047.25}, {8, 0, 1140.11}, {8, 1, 1141.1},  {8, 2, 1142.14}, {8, 3, 1144.17},
    {8, 4, 1144.17}, {9, 0, 1240.1},  {9, 1, 1241.14}, {9, 2, 1242.12}, {9, 3, 1242.12},
    {9, 4, 1280.25}, {10, 0, 1348.0},
};

}  // namespace

double FoundationVersion::numberForSystemVersion(std::string_view systemVersion) {
    const auto parts = NSString::componentsSeparatedByString(systemVersion, ".");
    // Missing parts count as 0, so "8" is looked up as 8.0.
    const int major = parts.empty() ? 0 : NSString::intValue(parts[0]);
    const int minor = parts.size() < 2 ? 0 : NSString::intValue(parts[1]);
    double number = 0;
    for (const Release& release : kReleases) {
        // Major decides before minor, and the walk ends at the first later release, so the table
        // must stay in ascending order: 8.5 passes the 8.4 row, stops at 9.0 and gives 1144.17.
        if (release.major > major || (release.major == major && release.minor > minor)) break;
        number = release.number;
    }
    return number;
}

double FoundationVersion::current() {
    return numberForSystemVersion(DeviceFacts::current().systemVersion);
}
