#pragma once

#include <optional>
#include <string_view>

#include "platform/foundation/NSDate.h"
#include "platform/foundation/NSDateFormatter.h"

// The one date form of the application server: "yyyy-MM-dd HH:mm:ss" in the device's time
// zone. Every date the app sends to or reads from the server goes through the shared formatter.
// Thread: any (the formatter is shared, not copied, and locks itself).
class QVDatetimeKit {
public:
    // The process's one formatter with the server's format; made on first use.
    static NSDateFormatter& sharedDateFormatter();
    // The date of a server date text; anything from the first "." on (fractions of a
    // second) is dropped. nullopt for text the format does not read.
    static std::optional<NSDate> getDateFromString(std::string_view text);
};
