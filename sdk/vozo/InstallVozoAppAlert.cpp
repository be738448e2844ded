/*
 * Shows an offer to download the Vozo app and settles the object that could not be delivered by
 * the button pressed. The object is held from the showing of the alert until its dismissal, where
 * it is either dropped after the download page is opened or, for a request, answered as cancelled.
 */
#include "sdk/vozo/InstallVozoAppAlert.h"

#include "platform/foundation/NSURL.h"
#include "platform/uikit/UIApplication.h"
#include "sdk/vozo/VZBaseRequest.h"
#include "sdk/vozo/VZBaseResponse.h"
#include "sdk/vozo/VZSDKSettings.h"
#include "sdk/vozo/VozovAVA.h"

std::shared_ptr<InstallVozoAppAlert> InstallVozoAppAlert::shared() {
    static auto* alert = new std::shared_ptr<InstallVozoAppAlert>(
        std::make_shared<InstallVozoAppAlert>());  // lives for the process
    return *alert;
}

void InstallVozoAppAlert::alertWithTransferObject(std::shared_ptr<VZDataTransferObject> object,
                                                  bool isUpdate, bool onPasteboard) {
    transferObject_ = std::move(object);
    onPasteboard_ = onPasteboard;
    alert_ = std::make_shared<UIAlertView>(
        "",
        isUpdate ? "Vozo客户端版本过低不支持此功能，\n是否现在去更新？"
                 : "未安装Vozo客户端，\n是否现在去下载？",
        "以后再说", std::vector<std::string>{isUpdate ? "现在更新" : "现在下载"});
    // shared_from_this needs the instance to be owned by a shared_ptr, as shared() makes it; the
    // alert gets only a weak pointer, so the two do not keep each other alive.
    alert_->setDelegate(std::weak_ptr<UIAlertViewDelegate>(shared_from_this()));
    alert_->show();
}

void InstallVozoAppAlert::alertViewWillDismissWithButtonIndex(UIAlertView& alertView,
                                                              NSInteger index) {
    // Taken out before any other step, so a second dismissal finds nothing and returns, and an
    // object set by a new alert during the steps below is not wiped.
    auto object = std::move(transferObject_);
    transferObject_.reset();
    if (!object) return;
    if (index != alertView.cancelButtonIndex()) {
        if (auto url = NSURL::URLWithString(VZSDKSettings::current().downloadPage))
            UIApplication::sharedApplication()->openURL(*url);
        if (onPasteboard_) object->removeFromPasteboard();
        return;
    }
    if (auto request = std::dynamic_pointer_cast<VZBaseRequest>(object)) {
        // The request's class decides the kind of answer; when it makes no VZBaseResponse the cast
        // gives null and nothing is sent.
        auto response =
            std::dynamic_pointer_cast<VZBaseResponse>(request->associateResponseClass().make());
        if (!response) return;
        response->statusCode = VZResponseStatusCodeUserCancelInstall;
        response->requestID = request->requestID;
        VozovAVA::directlySendResponseToCurrentApp(response);
    }
}
