/*
 * Resolves a wire name and transfer type to a class descriptor by searching a fixed table from
 * front to back.
 */
#include "sdk/vozo/VZTransferClass.h"

#include "sdk/vozo/VZAuthorizeRequest.h"
#include "sdk/vozo/VZPaymentRequest.h"
#include "sdk/vozo/VZProvideMessageForVozoRequest.h"
#include "sdk/vozo/VZSDKAppRecommendRequest.h"
#include "sdk/vozo/VZSDKNormalWebRequest.h"
#include "sdk/vozo/VZSendMessageToVozoRequest.h"

// The table holds addresses of the statics inside of(), so returned pointers stay valid while the
// process runs. A new transfer class needs a row here to be found.
const VZTransferClass* VZTransferClass::named(std::string_view name,
                                              std::string_view transferType) {
    // Every request and response class of the library, the two bases included.
    static const VZTransferClass* const kClasses[] = {
        &of<VZBaseRequest>(),
        &of<VZAuthorizeRequest>(),
        &of<VZSendMessageToVozoRequest>(),
        &of<VZProvideMessageForVozoRequest>(),
        &of<VZPaymentRequest>(),
        &of<VZSDKAppRecommendRequest>(),
        &of<VZSDKNormalWebRequest>(),
        &of<VZBaseResponse>(),
        &of<VZAuthorizeResponse>(),
        &of<VZSendMessageToVozoResponse>(),
        &of<VZProvideMessageForVozoResponse>(),
        &of<VZPaymentResponse>(),
        &of<VZSDKAppRecommendResponse>(),
        &of<VZSDKNormalWebResponse>(),
    };
    for (const VZTransferClass* cls : kClasses) {
        // Both comparisons are by characters, not by pointer, so names read at run time match too.
        if (name == cls->name && transferType == cls->transferType) return cls;
    }
    return nullptr;
}
