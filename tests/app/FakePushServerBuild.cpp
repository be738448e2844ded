// The push library suites' loopback push service, built into this suite (on its own, so its
// file-local helpers meet no others) for the push registration tests.
#include "tests/sdk/push/FakePushServer.cpp"
