#pragma once

#include <cstdint>
#include <string_view>

// The Vozo service's count of a text's length, in "Chinese characters": over the text's
// UTF-16 units, each unit of 128 and above counts one, each unit below 128 (blanks
// included) one half, and the halves are rounded up together; a text of blanks only
// counts 0. Blanks are tab and space below 128 and the horizontal blanks (ICU's
// u_isblank) from 128 up.
int32_t vz_wordCount(std::string_view text);
