/*
 * Gives a new web page request the running app as sender.
 */
#include "sdk/vozo/VZSDKNormalWebRequest.h"

#include "sdk/vozo/VozovAVA3rdApp.h"

VZSDKNormalWebRequest::VZSDKNormalWebRequest() { app = VozovAVA3rdApp::currentApp(); }
