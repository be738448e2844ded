// Feeds arbitrary URLs to the Vozo library's URL hook and its query readers: any app on
// the device can open the application's callback scheme with any text.
//
// Input: a first byte of flags, then the URL text. Bit 0 chooses the system (named
// pasteboards or the general one only); bit 1 registers the app under the key "3718";
// bit 2 puts a granted login answer under the id "F" on its pasteboard first, so that
// URLs naming it read it. The text goes through handleOpenURL (when it is a URL) and
// through the three URL operations: nothing may crash, a URL without the callback prefix
// is never claimed, and whatever reaches the delegate is an object of the library.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/FuzzDevices.h"
#include "platform/foundation/NSURL.h"
#include "sdk/vozo/VZAuthorizeRequest.h"
#include "sdk/vozo/VZTransferClass.h"
#include "sdk/vozo/VozovAVA.h"
#include "sdk/vozo/detail/VZFacadeState.h"

namespace {

class HandOffDelegate : public VozovAVADelegate {
public:
    void didReceiveVozoRequest(const std::shared_ptr<VZBaseRequest>& request) override {
        check(*request);
    }
    void didReceiveVozoResponse(const std::shared_ptr<VZBaseResponse>& response) override {
        check(*response);
    }

private:
    static void check(VZDataTransferObject& object) {
        if (!VZTransferClass::named(object.className(), object.transferType())) std::abort();
        (void)object.validateAfterReceive();
    }
};

void writeGrantedLogin() {
    auto response = VZAuthorizeResponse::response();
    response->responseID = "F";
    response->requestID = "R";
    response->userID = "1404376560";
    response->accessToken = "2.00abc";
    (void)response->writeToPasteboard();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t flags = data[0];
    FuzzDevices::use(flags & 1);
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

    auto state = VZFacadeState::current();
    state->appKey = (flags & 2) ? std::optional<std::string>("3718") : std::nullopt;
    if (flags & 4) writeGrantedLogin();

    static const auto delegate = std::make_shared<HandOffDelegate>();
    if (auto url = NSURL::URLWithString(text)) {
        const bool claimed = VozovAVA::handleOpenURL(*url, delegate);
        if (claimed && !url->absoluteString().starts_with(VozovAVA::callbackSchemePrefix()))
            std::abort();
    }

    for (std::string_view name : {"id", "sdkversion", "ID=", ""})
        (void)VozovAVA::queryValueWithName(name, text);
    if (const size_t eq = text.find('='); eq != std::string_view::npos && eq < 16)
        (void)VozovAVA::queryValueWithName(text.substr(0, eq), text);
    (void)VozovAVA::queryDictionaryOfURLQuery(text, NSUTF8StringEncoding);
    (void)VozovAVA::queryDictionaryOfURLQuery(text, NSISOLatin1StringEncoding);
    (void)VozovAVA::serializeURLString(
        std::string(text), Value::Dictionary{{"k", Value(std::string(text.substr(0, 32)))}});

    // The state of one run stays out of the next.
    state->awaitingAnswers.clear();
    state->selfDelivered.clear();
    state->requestUserInfoCache = Value::Dictionary();
    VozovAVA::removePasteboardWithName(VZBaseResponse::pasteboardNameWithID("F"));
    return 0;
}
