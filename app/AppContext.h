#pragma once

// Facts about the phone the app runs on, worked out once per run of the app.
//
// Each fact is worked out on its first call and kept for the rest of the run: a later change
// (of the device facts, or an app installed or removed) is not seen until the kit is pointed
// at a new device folder (a new run). The class holds only these facts so far; the app's
// start-up state joins it later.
// Thread: main thread.
class AppContext {
public:
    // True when the main screen's bounds are exactly 480 points high.
    static bool isIphone4();
    // Whether the Lumechat app is installed, as the Lumechat library answers it
    // (LMApi::isLMAppInstalled, which needs the app registered with the library first).
    static bool isLumechatInstalled();
};
