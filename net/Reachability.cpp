/*
 * Formats the monitor's address as its description, in a 64-byte buffer.
 */
#include "net/Reachability.h"

#include <cstdio>

std::string Reachability::description() const {
    char text[64];
    std::snprintf(text, sizeof text, "<Reachability: %p>", static_cast<const void*>(this));
    return text;
}
