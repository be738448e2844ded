#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "sdk/vozo/VZDataTransferObject.h"

class VZBaseResponse;

// What a caller may hang on a request to follow it; it has no operations.
class VozovAVARequestDelegate {
public:
    virtual ~VozovAVARequestDelegate() = default;
};

// A request exchanged with the Vozo app: the base of every request kind. A plain
// VZBaseRequest goes neither way; the kinds (VZAuthorizeRequest, ...) say which way they
// travel and which response kind answers them. VZDataTransferObject.h describes the
// exchange. Main thread.
class VZBaseRequest : public VZTransferObjectOfType<VZBaseRequest> {
public:
    static constexpr const char* kClassName = "VZBaseRequest";
    static constexpr const char* kTransferType = "request";

    VZBaseRequest();
    static std::shared_ptr<VZBaseRequest> request() { return std::make_shared<VZBaseRequest>(); }

    std::optional<std::string> requestID;  // a fresh UUID from construction
    std::weak_ptr<VozovAVARequestDelegate> delegate;

    const char* className() const override { return kClassName; }
    const char* transferType() const override { return kTransferType; }
    std::optional<std::string> objectID() const override { return requestID; }
    void setObjectID(std::optional<std::string> objectID) override {
        requestID = std::move(objectID);
    }

    // The response kind that answers this kind (VZBaseResponse unless the kind says).
    virtual const VZTransferClass& associateResponseClass() const;
    // Whether the Vozo app can serve this kind at all.
    virtual bool canHandleByVozoClientApp() const { return true; }
    // Whether the response answers this request: it is of associateResponseClass() and
    // both come from the same app (or neither names one).
    bool canAssociateWithResponse(const VZBaseResponse& response) const;

    // Adds "requestID" when set.
    void storeToDictionary(Value::Dictionary& dictionary) const override;
    void loadFromDictionary(const Value::Dictionary& dictionary) override;
};
