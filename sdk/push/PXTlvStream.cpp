/*
 * Keeps a stream's cursor within its size and dumps its bytes split at that cursor.
 */
#include "sdk/push/PXTlvStream.h"

#include <algorithm>

#include "sdk/push/PXTlvException.h"
#include "sdk/push/PXTlvValue.h"

void PXTlvStream::setCursor(int32_t cursor) {
    cursor_ = std::clamp(cursor, int32_t{0}, streamSize_);
}

std::string PXTlvStream::description() const {
    const Data origin = data().value_or(Data());
    // With the cursor past the end of data(), the length subtraction below would wrap to a huge
    // size_t.
    PXTlvCheck(cursor_ >= 0 && static_cast<size_t>(cursor_) <= origin.length(),
               "-[PXTlvStream description]", "_cursor <= originData.length");
    const auto at = static_cast<size_t>(cursor_);
    return PXTlvBytesDescription(origin.bytes(), at) + " ^cursor " +
           PXTlvBytesDescription(origin.bytes() + at, origin.length() - at);
}
