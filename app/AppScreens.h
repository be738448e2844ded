#pragma once

#include <functional>
#include <memory>
#include <string>

class UIViewController;

// The screens the core has to make without knowing them. The screens lie above the core, so
// the program's main installs a maker for each at start-up and the core asks the maker when
// it needs the screen; tests install stand-ins.
//
// A maker stays installed for the process (it is no device state); set one to nullptr to
// take it away. Asking for a screen that has no maker, or whose maker makes none, answers
// nullptr: the caller opens nothing.
// Thread: main thread.
class AppScreens {
public:
    // Makes the card detail page for a text card id (DetailTextCardViewController with
    // singleTextCard set).
    using CardDetailMaker =
        std::function<std::shared_ptr<UIViewController>(const std::string& textCardId)>;
    // Makes the in-app browser for a page address (SingleWebPageViewController with url set).
    using WebPageMaker = std::function<std::shared_ptr<UIViewController>(const std::string& url)>;

    AppScreens() = delete;

    // Install a maker; each answers the one it replaces, so a test can put it back.
    static CardDetailMaker setCardDetailMaker(CardDetailMaker maker);
    static WebPageMaker setWebPageMaker(WebPageMaker maker);

    static std::shared_ptr<UIViewController> cardDetail(const std::string& textCardId);
    static std::shared_ptr<UIViewController> webPage(const std::string& url);
};
