#pragma once

#include <memory>

#include "platform/uikit/UIAlertView.h"

class VZDataTransferObject;

// The offer to install (or update) the Vozo app, shown for an object the library could
// not deliver. One instance lives for the process and holds one object at a time.
// "以后再说" answers a request with -4 (its kind, its id) through the running app's URL
// hook; the other button opens the download page and removes the object from its
// pasteboard when it lies on one.
// Main thread.
class InstallVozoAppAlert : public UIAlertViewDelegate,
                            public std::enable_shared_from_this<InstallVozoAppAlert> {
public:
    static std::shared_ptr<InstallVozoAppAlert> shared();

    // onPasteboard: the object lies on its pasteboard (an answer of the Vozo app), which
    // the download button then clears.
    void alertWithTransferObject(std::shared_ptr<VZDataTransferObject> object,
                                 bool isUpdate = false, bool onPasteboard = false);
    void alertViewWillDismissWithButtonIndex(UIAlertView& alertView, NSInteger index) override;

    const std::shared_ptr<VZDataTransferObject>& transferObject() const { return transferObject_; }

private:
    std::shared_ptr<VZDataTransferObject> transferObject_;
    std::shared_ptr<UIAlertView> alert_;
    bool onPasteboard_ = false;
};
