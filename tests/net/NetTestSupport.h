#pragma once

#include <memory>
#include <string>

#include "tests/support/TestCertificates.h"

// Certificates the net tests share.
//
// The process trusts one chain made by the tests as if its root were a system root:
// before any trust is evaluated, SSL_CERT_FILE names a file holding that root, which
// OpenSSL then loads as the system's store. The chain names 127.0.0.1 and localhost
// and is made on the virtual clock's calendar, so use it in tests on virtual time.
const TestCertificateChain& systemTrustedChain();
// Another chain the process trusts the same way, made for "www.example.com" only: a
// server at 127.0.0.1 that shows it has a trusted chain for the wrong host.
const TestCertificateChain& systemTrustedChainForAnotherHost();

// A chain made on the virtual clock's calendar that the system does not trust, for
// the names given (default 127.0.0.1 and localhost). Made once per set of names.
const TestCertificateChain& untrustedChain(const std::string& name = "127.0.0.1");

#include <vector>

#include "platform/foundation/NSNotificationCenter.h"

// Writes down the operation start and finish notifications, in the order they are
// posted (on the main queue), with the operation each one was about.
class OperationNotificationLog {
public:
    OperationNotificationLog();
    ~OperationNotificationLog();
    OperationNotificationLog(const OperationNotificationLog&) = delete;
    OperationNotificationLog& operator=(const OperationNotificationLog&) = delete;

    // "start" and "finish", for the operation at that address.
    std::vector<std::string> eventsFor(const void* operation) const;

private:
    std::vector<std::pair<std::string, const void*>> events_;
};
