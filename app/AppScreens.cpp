/*
 * Keeps one table of replaceable factory functions, through which the core obtains screens it has
 * no compile-time knowledge of. Each setter swaps one entry and returns the former one, and each
 * getter runs its entry through askMaker, which turns a missing maker into an empty result.
 * Nothing made is stored here, so every request runs the maker again and the caller owns what it
 * gets.
 */
#include "app/AppScreens.h"

#include <utility>

#include "platform/uikit/UIViewController.h"

namespace {

// An entry that is an empty function means that no maker is installed for that screen.
struct Makers {
    AppScreens::CardDetailMaker cardDetail;
    AppScreens::WebPageMaker webPage;
    AppScreens::ScreenMaker home;
    AppScreens::ScreenMaker square;
    AppScreens::MessagesMaker messages;
    AppScreens::UserPageMaker userPage;
    AppScreens::ScreenMaker composer;
    AppScreens::ScreenMaker emailLogin;
};

Makers& makers() {
    // Built on first use, so a setter also works while other static objects are still being
    // initialised.
    static auto* installed = new Makers;  // lives for the process
    return *installed;
}

// Asks a maker through a copy: the maker may install another maker while it runs.
template <class Maker, class... Args>
auto askMaker(const Maker& installed, const Args&... args) -> decltype(installed(args...)) {
    const Maker maker = installed;
    // The empty braces take the maker's own return type: a null pointer for a plain screen, or a
    // struct with a null controller and an empty function for messages and userPage. Callers must
    // check that function before calling it.
    if (!maker) return {};
    return maker(args...);
}

}  // namespace

AppScreens::CardDetailMaker AppScreens::setCardDetailMaker(CardDetailMaker maker) {
    // Passing nullptr leaves the entry empty. If A is installed, setting B returns A, and setting
    // A again returns B.
    return std::exchange(makers().cardDetail, std::move(maker));
}

AppScreens::WebPageMaker AppScreens::setWebPageMaker(WebPageMaker maker) {
    return std::exchange(makers().webPage, std::move(maker));
}

AppScreens::ScreenMaker AppScreens::setHomeMaker(ScreenMaker maker) {
    return std::exchange(makers().home, std::move(maker));
}

AppScreens::ScreenMaker AppScreens::setSquareMaker(ScreenMaker maker) {
    return std::exchange(makers().square, std::move(maker));
}

AppScreens::MessagesMaker AppScreens::setMessagesMaker(MessagesMaker maker) {
    return std::exchange(makers().messages, std::move(maker));
}

AppScreens::UserPageMaker AppScreens::setUserPageMaker(UserPageMaker maker) {
    return std::exchange(makers().userPage, std::move(maker));
}

AppScreens::ScreenMaker AppScreens::setComposerMaker(ScreenMaker maker) {
    return std::exchange(makers().composer, std::move(maker));
}

AppScreens::ScreenMaker AppScreens::setEmailLoginMaker(ScreenMaker maker) {
    return std::exchange(makers().emailLogin, std::move(maker));
}

std::shared_ptr<UIViewController> AppScreens::cardDetail(const std::string& textCardId) {
    return askMaker(makers().cardDetail, textCardId);
}

std::shared_ptr<UIViewController> AppScreens::webPage(const std::string& url) {
    return askMaker(makers().webPage, url);
}

std::shared_ptr<UIViewController> AppScreens::home() { return askMaker(makers().home); }

std::shared_ptr<UIViewController> AppScreens::square() { return askMaker(makers().square); }

AppScreens::MessagesScreen AppScreens::messages() { return askMaker(makers().messages); }

AppScreens::UserPageScreen AppScreens::userPage() { return askMaker(makers().userPage); }

std::shared_ptr<UIViewController> AppScreens::composer() { return askMaker(makers().composer); }

std::shared_ptr<UIViewController> AppScreens::emailLogin() { return askMaker(makers().emailLogin); }
