// The Lumechat library suite's stand-in for the Lumechat app, built into this suite (on its
// own, so its file-local helpers meet no others) for the share sheet's tests.
#include "tests/lumechat/FakeLumechatApp.cpp"
