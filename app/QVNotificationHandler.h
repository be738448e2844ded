#pragma once

#include <memory>
#include <string>

#include "platform/foundation/Value.h"

// Turns the payload of a notification the user opened into a screen: a text card's detail
// page, or a web page in the in-app browser. The screens come from AppScreens and are shown
// over whatever the main controller shows (MainViewController::qvPresentViewController).
//
// Payload keys, at the top level of the notification's user information:
//   "textcardid"  a card id, as text or as an integer: opens the card's detail page
//   "webviewurl"  a page address: opens the page
// A present "textcardid" decides, also when it opens nothing (empty, or neither text nor an
// integer); only without one is "webviewurl" looked at. A page opens only with the scheme
// http or https (any case): the address comes from outside. Anything else opens nothing.
//
// The card's page is presented directly, kCardPresentationDelay seconds (kit clock) after the
// payload was handled; the web page is wrapped in a new navigation controller and presented
// at once. Both animate.
// Thread: main thread.
class QVNotificationHandler {
public:
    static constexpr double kCardPresentationDelay = 0.5;
    static constexpr const char* kTextCardIdKey = "textcardid";
    static constexpr const char* kWebViewUrlKey = "webviewurl";

    // The shared handler, made once.
    static std::shared_ptr<QVNotificationHandler> sharedInstance();

    void handleNotification(const Value& payload);
    // An empty id opens nothing.
    void handleOpenTextCard(const std::string& textCardId);
    // An address that is not http or https opens nothing (logged without the address).
    void handleOpenWebView(const std::string& url);

    // Kept for whoever wants the last payload; the handler itself does not read it.
    Value noti;
};
