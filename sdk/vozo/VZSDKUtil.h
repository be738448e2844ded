#pragma once

#include <string>
#include <string_view>

// Small helpers of the Vozo library.
class VZSDKUtil {
public:
    // The MD5 of the text's UTF-8 bytes up to its first zero byte, as 32 lower-case hex
    // digits (request signatures, the statistics upload's sign).
    static std::string md5(std::string_view text);
};
