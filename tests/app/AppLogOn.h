#pragma once

#include <optional>
#include <string>

#include "app/AppSettings.h"

// Turns the app's debug log (QVLog, off by default) on while alive, for tests that read the
// lines it writes; puts the setting back as it was.
class AppLogOn {
public:
    AppLogOn() : previous_(AppSettings::setString(AppSettings::kLogEnabled, "1")) {}
    ~AppLogOn() { AppSettings::setString(AppSettings::kLogEnabled, previous_); }
    AppLogOn(const AppLogOn&) = delete;
    AppLogOn& operator=(const AppLogOn&) = delete;

private:
    std::optional<std::string> previous_;
};
