#pragma once

#include <optional>
#include <string_view>

#include "platform/foundation/NSURL.h"

// An address that came from outside (a server reply, a push, a page) as a URL to load: only
// an http or https address is one (scheme compared without case); anything else, and text
// that is no URL, gives nullopt.
std::optional<NSURL> webAddressFromText(std::string_view text);
