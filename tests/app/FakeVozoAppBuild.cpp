// The Vozo library suite's stand-in for the Vozo app, built into this suite (on its own, so
// its file-local helpers meet no others) for the share sheet's tests.
#include "tests/vozo/FakeVozoApp.cpp"
