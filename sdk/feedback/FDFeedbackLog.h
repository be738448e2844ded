#pragma once

#include <string>

// The feedback library's console lines: "FedoFeedback: " and the text, printed through
// NSLog only while the switch is on (off at start; the facade's setLogEnabled sets it).
// Thread: any.
class FDFeedbackLog {
public:
    static void setEnabled(bool enabled);
    static bool enabled();
    static void log(const std::string& text);
};
