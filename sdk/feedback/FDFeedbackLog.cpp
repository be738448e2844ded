/*
 * Keeps the console switch in one atomic flag, so threads can flip and read it without a lock.
 */
#include "sdk/feedback/FDFeedbackLog.h"

#include <atomic>

#include "platform/foundation/NSLog.h"

namespace {
std::atomic<bool> feedbackLogOn{false};
}

void FDFeedbackLog::setEnabled(bool enabled) { feedbackLogOn = enabled; }

bool FDFeedbackLog::enabled() { return feedbackLogOn; }

void FDFeedbackLog::log(const std::string& text) {
    if (feedbackLogOn) NSLogString("FedoFeedback: " + text);
}
