#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/NSError.h"

// The facts of the simulated phone: what the platform reports about the hardware, the
// system, the carrier, the Wi-Fi network and the user's settings. Nothing here is
// read from the host machine.
//
// The facts are settings of the device folder: <device>/device.plist (an XML property
// list a person can edit) holds the facts that differ from the defaults below and the
// identifiers the device made for itself; everything else is the default. Tests and
// the shell change facts with update(). An entry of the wrong kind in the file is
// ignored (the default stands) and logged.
//
// Identifiers: the advertising identifier is made once per device and the identifier
// for vendor once per vendor (a bundle identifier without its last component, as the
// platform groups the apps of one maker); both are random UUID texts, kept in the file.
//
// Process-wide facts: apply() sets what other parts of the kit read without asking the
// device (the default time zone). It runs after every update(), and the first time the
// facts of a device folder are read after the kit was pointed at it.
//
// Thread: every member may be called from any thread.
struct DeviceFacts {
    struct Carrier {
        std::string carrierName;
        std::string mobileCountryCode;
        std::string mobileNetworkCode;
        std::string isoCountryCode;
        bool operator==(const Carrier&) const = default;
    };
    struct WiFiNetwork {
        std::string ssid;
        std::string bssid;  // "aa:bb:cc:dd:ee:ff"
        bool operator==(const WiFiNetwork&) const = default;
    };
    // The answer the photo library gives an app (ALAuthorizationStatus).
    enum class PhotoLibraryAccess { NotDetermined = 0, Restricted = 1, Denied = 2, Authorized = 3 };

    // Hardware model identifier, what sysctl "hw.machine" and uname report.
    std::string machine = "iPhone7,2";
    // UIDevice model and localizedModel.
    std::string model = "iPhone";
    std::string localizedModel = "iPhone";
    std::string systemName = "iPhone OS";
    std::string systemVersion = "8.1";
    // The name the user gave the phone.
    std::string name = "iPhone";
    // Main screen in points, and its scale.
    double screenWidth = 375;
    double screenHeight = 667;
    double screenScale = 2;
    std::string advertisingIdentifier;  // made once per device; see above
    bool advertisingTrackingEnabled = true;
    // The SIM's provider; nullopt when there is no SIM.
    std::optional<Carrier> carrier = Carrier{"中国移动", "460", "00", "cn"};
    // The Wi-Fi network joined; nullopt when none is.
    std::optional<WiFiNetwork> wifi = WiFiNetwork{"Vesk", "a4:2b:b0:5c:1d:e7"};
    // Link-level address of "en0"; the platform has reported this fixed value to apps
    // since system 7.
    std::string macAddress = "02:00:00:00:00:00";
    std::vector<std::string> preferredLanguages = {"zh-Hans", "en"};
    // The user's region format (NSLocale currentLocale): language, "_", country code.
    std::string localeIdentifier = "zh_CN";
    // How the phone is held (UIDeviceOrientation: 0 unknown, 1 portrait, 2 upside down,
    // 3 landscape left, 4 landscape right, 5 face up, 6 face down).
    int deviceOrientation = 1;
    // IANA name; an unknown name leaves the process's zone as it was (logged).
    std::string timeZone = "Asia/Shanghai";
    PhotoLibraryAccess photoLibraryAccess = PhotoLibraryAccess::Authorized;
    // Whether the push service hands this device tokens (the platform's simulator
    // does not).
    bool remoteNotificationsSupported = true;
    // The user's answer to an app's request for the microphone (AVAudioSession).
    bool microphoneAccessGranted = true;
    // A WAV file whose samples the microphone hears, looped; empty (or unreadable):
    // silence.
    std::string microphoneFile;

    // The facts of the device folder (the file read only when it changed).
    static DeviceFacts current();

    // Reads the facts, lets change alter them, writes what differs from the defaults
    // (atomically) and applies the process-wide facts. False, with the reason, when the
    // file cannot be written; the facts are then as they were. change runs with the
    // file locked and must not call back into DeviceFacts.
    static bool update(const std::function<void(DeviceFacts& facts)>& change,
                       NSError* error = nullptr);

    // The identifier for the vendor of the app with this bundle identifier: made on
    // first request and kept.
    static std::string identifierForVendor(std::string_view bundleIdentifier);

    // Sets the process-wide facts from current(): NSTimeZone's default zone.
    static void apply();

    // <device>/device.plist.
    static std::string path();

    bool operator==(const DeviceFacts&) const = default;
};
