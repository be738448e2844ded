// Feeds arbitrary URLs, with arbitrary bytes waiting on the pasteboard, to the Lumechat
// library's handling of URLs opened into the application (any app may open them, and any
// app may write the pasteboard).
//
// Input: the URL's text up to the first NUL byte, then the bytes of "content" on the general
// pasteboard (where the Lumechat app leaves its messages from system 7). The application is
// registered once as "F", so "F://..." URLs reach every answer reader (login, payment,
// cards, the web login's continue URL, pasteboard messages). Nothing may crash; a login
// answer that carries a code has errCode 0; every card handed over has an id.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/FuzzDevices.h"
#include "platform/device/UIPasteboard.h"
#include "sdk/lumechat/LMApi.h"
#include "sdk/lumechat/LMRecords.h"

namespace {

// Reads every field of what it is handed, so the sanitizers see each one.
class FuzzLumechatDelegate : public LMApiDelegate {
public:
    size_t seen = 0;
    void onReq(const std::shared_ptr<BaseReq>& req) override {
        if (!req) std::abort();
        seen += req->openID.value_or("").size();
    }
    void onResp(const std::shared_ptr<BaseResp>& resp) override {
        if (!resp) std::abort();
        seen += resp->errStr.value_or("").size();
        if (auto auth = std::dynamic_pointer_cast<SendAuthResp>(resp)) {
            if (auth->code && auth->errCode != 0) std::abort();
            seen += auth->state.value_or("").size() + auth->lang.value_or("").size();
        }
        if (auto cards = std::dynamic_pointer_cast<AddCardToLMCardPackageResp>(resp)) {
            for (const auto& card : cards->cardAry)
                if (!card || !card->cardId || card->cardId->empty()) std::abort();
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzDevices::usePrivate();
    if (LMApi::registeredAppID().empty()) LMApi::registerApp("F");

    const auto* nul = static_cast<const uint8_t*>(std::memchr(data, 0, size));
    const size_t urlLength = nul ? size_t(nul - data) : size;
    const std::string text(reinterpret_cast<const char*>(data), urlLength);
    const Data content = nul ? Data(nul + 1, size - urlLength - 1) : Data();

    auto board = UIPasteboard::generalPasteboard();
    if (!board || !board->setData(content, "content")) return 0;
    if (const auto url = NSURL::URLWithString(text)) {
        auto delegate = std::make_shared<FuzzLumechatDelegate>();
        (void)LMApi::handleOpenURL(*url, delegate);
        (void)LMApi::handleOpenURL(*url, nullptr);
        (void)LMApi::parseURLParams(url->query().value_or(""));
    }
    (void)LMApi::parseURLParams(text);
    board->setData(Data(), "content");
    return 0;
}
