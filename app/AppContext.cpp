#include "app/AppContext.h"

#include <cstdint>
#include <optional>

#include "platform/foundation/DeviceFolder.h"
#include "platform/uikit/UIScreen.h"

bool AppContext::isIphone4() {
    // The answer of this run; a new device folder starts a new run.
    static std::optional<bool> answer;
    static uint64_t generation = 0;
    const uint64_t now = DeviceFolder::generation();
    if (!answer || generation != now) {
        answer = UIScreen::mainScreen()->bounds().size.height == 480;
        generation = now;
    }
    return *answer;
}
