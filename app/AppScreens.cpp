#include "app/AppScreens.h"

#include <utility>

#include "platform/uikit/UIViewController.h"

namespace {

struct Makers {
    AppScreens::CardDetailMaker cardDetail;
    AppScreens::WebPageMaker webPage;
};

Makers& makers() {
    static auto* installed = new Makers;  // lives for the process
    return *installed;
}

}  // namespace

AppScreens::CardDetailMaker AppScreens::setCardDetailMaker(CardDetailMaker maker) {
    return std::exchange(makers().cardDetail, std::move(maker));
}

AppScreens::WebPageMaker AppScreens::setWebPageMaker(WebPageMaker maker) {
    return std::exchange(makers().webPage, std::move(maker));
}

std::shared_ptr<UIViewController> AppScreens::cardDetail(const std::string& textCardId) {
    // A copy: the maker may install another maker while it runs.
    const CardDetailMaker maker = makers().cardDetail;
    return maker ? maker(textCardId) : nullptr;
}

std::shared_ptr<UIViewController> AppScreens::webPage(const std::string& url) {
    const WebPageMaker maker = makers().webPage;
    return maker ? maker(url) : nullptr;
}
