#pragma once

// Installs every screen maker of AppScreens with the real screens of this layer (the main
// tabs' pages, the composer, the e-mail login, the card detail and the in-app browser), and
// the settings screen's log-out handler, which logs out through the application's delegate
// (AppDelegate::logOut). The program's main calls it before UIApplicationMain; calling it
// again installs the same makers again.
// Thread: main thread.
void installAppScreenMakers();
