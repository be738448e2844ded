/*
 * Routes a notification payload to one of two screens and presents it through the main controller.
 * handleNotification checks the kind of the value and passes plain text to handleOpenTextCard or
 * handleOpenWebView, which can also be called directly and so check their argument again. A
 * payload that opens nothing because of a wrong kind, a refused address or an unavailable screen
 * leaves a log line, while an empty card id is dropped silently.
 */
#include "app/QVNotificationHandler.h"

#include "app/AppScreens.h"
#include "app/MainViewController.h"
#include "app/QVLog.h"
#include "app/WebAddress.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/uikit/UINavigationController.h"

namespace {

// The card id a payload's "textcardid" value gives: its text, or an integer's decimal
// text; nullopt for any other kind.
std::optional<std::string> cardIdOf(const Value& value) {
    if (value.isString()) return value.stringValue();
    if (value.isInteger()) return std::to_string(value.integerValue());
    return std::nullopt;
}

}  // namespace

std::shared_ptr<QVNotificationHandler> QVNotificationHandler::sharedInstance() {
    // The heap-held pointer is never released, so the handler outlives the copies given to
    // callers.
    static auto* shared = new std::shared_ptr<QVNotificationHandler>(
        std::make_shared<QVNotificationHandler>());  // lives for the process
    return *shared;
}

void QVNotificationHandler::handleNotification(const Value& payload) {
    if (const Value* card = payload.find(kTextCardIdKey)) {
        const std::optional<std::string> id = cardIdOf(*card);
        if (!id) {
            QVLog::log("Push: a card id that is neither text nor a number was ignored");
            return;
        }
        handleOpenTextCard(*id);
        return;
    }
    if (const Value* page = payload.find(kWebViewUrlKey)) {
        if (!page->isString()) {
            QVLog::log("Push: a web page address that is not text was ignored");
            return;
        }
        handleOpenWebView(page->stringValue());
    }
}

void QVNotificationHandler::handleOpenTextCard(const std::string& textCardId) {
    // cardIdOf lets empty text through, so an empty id in a payload is stopped here.
    if (textCardId.empty()) return;
    auto card = AppScreens::cardDetail(textCardId);
    if (!card) {
        QVLog::log("Push: no card detail screen to open the card with");
        return;
    }
    // The lambda holds its own reference to the card, which would otherwise be destroyed when this
    // method returns. The main controller is looked up when the delay ends, not now.
    DispatchQueue::main()->after(kCardPresentationDelay, [card] {
        MainViewController::mainController()->qvPresentViewController(card, true);
    });
}

void QVNotificationHandler::handleOpenWebView(const std::string& url) {
    // The address is outside input: neither loaded nor logged unless it is a web address.
    if (!webAddressFromText(url)) {
        QVLog::log("Push: a web page address that is not http or https was ignored");
        return;
    }
    // The check above only decides; the screen gets the address text exactly as it arrived.
    auto page = AppScreens::webPage(url);
    if (!page) {
        QVLog::log("Push: no web page screen to open the address with");
        return;
    }
    auto navigation = std::make_shared<UINavigationController>(std::move(page));
    MainViewController::mainController()->qvPresentViewController(std::move(navigation), true);
}
