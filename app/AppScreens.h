#pragma once

#include <functional>
#include <memory>
#include <string>

class UIViewController;
class User;

// The screens the core has to make without knowing them. The screens lie above the core, so
// the program's main installs a maker for each at start-up (installAppScreenMakers() in
// screens/AppScreenMakers.h) and the core asks the maker when it needs the screen; tests
// install stand-ins.
//
// A maker stays installed for the process (it is no device state); set one to nullptr to
// take it away. Asking for a screen that has no maker, or whose maker makes none, answers
// nullptr (an empty screen for the two with calls of their own): the caller opens nothing.
// Thread: main thread.
class AppScreens {
public:
    // The message tab's page (MessagePageViewController) with the one call the main tabs
    // make of it: a refresh of the notice list.
    struct MessagesScreen {
        std::shared_ptr<UIViewController> controller;
        std::function<void()> startRefresh;
    };
    // The own user page of the user tab (UserInfoViewController with the tab bar shown and
    // the own-page look) with the one call the main tabs make of it: show this user with the
    // account's own books (AccountManager's list), set again at every appearance of the tabs.
    struct UserPageScreen {
        std::shared_ptr<UIViewController> controller;
        std::function<void(std::shared_ptr<User> user)> showOwnUser;
    };

    // Makes the card detail page for a text card id (DetailTextCardViewController with
    // singleTextCard set).
    using CardDetailMaker =
        std::function<std::shared_ptr<UIViewController>(const std::string& textCardId)>;
    // Makes the in-app browser for a page address (SingleWebPageViewController with url set).
    using WebPageMaker = std::function<std::shared_ptr<UIViewController>(const std::string& url)>;
    // Makes a screen that needs nothing: the home feed, the square, the composer
    // (NewTextCardViewController), the e-mail login and registration (LoginViewController).
    using ScreenMaker = std::function<std::shared_ptr<UIViewController>()>;
    using MessagesMaker = std::function<MessagesScreen()>;
    using UserPageMaker = std::function<UserPageScreen()>;

    AppScreens() = delete;

    // Install a maker; each answers the one it replaces, so a test can put it back.
    static CardDetailMaker setCardDetailMaker(CardDetailMaker maker);
    static WebPageMaker setWebPageMaker(WebPageMaker maker);
    static ScreenMaker setHomeMaker(ScreenMaker maker);
    static ScreenMaker setSquareMaker(ScreenMaker maker);
    static MessagesMaker setMessagesMaker(MessagesMaker maker);
    static UserPageMaker setUserPageMaker(UserPageMaker maker);
    static ScreenMaker setComposerMaker(ScreenMaker maker);
    static ScreenMaker setEmailLoginMaker(ScreenMaker maker);

    static std::shared_ptr<UIViewController> cardDetail(const std::string& textCardId);
    static std::shared_ptr<UIViewController> webPage(const std::string& url);
    static std::shared_ptr<UIViewController> home();
    static std::shared_ptr<UIViewController> square();
    static MessagesScreen messages();
    static UserPageScreen userPage();
    static std::shared_ptr<UIViewController> composer();
    static std::shared_ptr<UIViewController> emailLogin();
};
