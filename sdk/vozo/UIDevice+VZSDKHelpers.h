#pragma once

#include <string>

class UIDevice;

// The device identifier the Vozo library sends (VZSDKSharedUDID), with a keychain copy
// in front of it: the keychain's value (user "kVZSDKKeyChainUDID", service
// "kVZSDKKeyChainAuthService") when there is one, else the shared identifier, stored
// back into the keychain. Worked out once per process (per device folder generation);
// every call answers that value. Thread: any.
std::string vozovava_openUniqueIdentifier(const UIDevice& device);
