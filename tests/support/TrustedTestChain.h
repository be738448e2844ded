#pragma once

#include <string>

#include "tests/support/TestCertificates.h"

// Certificate chains for tests that talk TLS to servers on 127.0.0.1.
//
// The process trusts one chain made by the tests as if its root were a system root:
// before any trust is evaluated, SSL_CERT_FILE names a file holding that root, which
// OpenSSL then loads as the system's store. The chain names 127.0.0.1 and localhost
// and is made on the virtual clock's calendar, so use it in tests on virtual time.
// Only a test binary that calls one of these functions sets SSL_CERT_FILE.
const TestCertificateChain& systemTrustedChain();
// Another chain the process trusts the same way, made for "www.example.com" only: a
// server at 127.0.0.1 that shows it has a trusted chain for the wrong host.
const TestCertificateChain& systemTrustedChainForAnotherHost();

// A chain made on the virtual clock's calendar that the system does not trust, for
// the names given (default 127.0.0.1 and localhost). Made once per set of names.
const TestCertificateChain& untrustedChain(const std::string& name = "127.0.0.1");
