#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "sdk/vozo/VZDataTransferObject.h"

class VZBaseResponse;
struct VZTransferClass;

// What a caller may hang on a request to follow it; it has no operations.
class VozovAVARequestDelegate {
public:
    virtual ~VozovAVARequestDelegate() = default;
};

// A request exchanged with the Vozo app: the base of every request kind. A plain
// VZBaseRequest goes neither way; the kinds (VZAuthorizeRequest, ...) say which way they
// travel and which response kind answers them. VZDataTransferObject.h describes the
// exchange. Main thread.
class VZBaseRequest : public VZDataTransferObject {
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

    // Class operations for request ids (VZDataTransferObject.h):
    // "vozovava_request_" + the MD5 of the id's UTF-8 bytes (to its first zero byte) as
    // 32 upper-case hex digits.
    static std::string pasteboardNameWithID(std::string_view id) {
        return VZDataTransferObject::pasteboardNameWithID(kTransferType, id);
    }
    // "vozovava://request?id=<id>&sdkversion=003133000".
    static std::string openVozoAppSchemeWithID(std::string_view id) {
        return VZDataTransferObject::openVozoAppSchemeWithID(kTransferType, id);
    }
    // "vz<appKey>://request?id=<id>&sdkversion=003133000".
    static std::string open3rdAppSchemeWithID(std::string_view id, std::string_view appKey) {
        return VZDataTransferObject::open3rdAppSchemeWithID(kTransferType, id, appKey);
    }
    // The request with that id from its pasteboard, with its app and sdkVersion items;
    // nullptr when there is none or the pasteboard carries another object. A transfer
    // dictionary that names no request kind of this library gives an empty, unsupported
    // VZBaseRequest with the id. The version is that of the announcing URL; it changes
    // nothing.
    static std::shared_ptr<VZBaseRequest> objectFromPasteboardWithID(
        std::string_view id, std::string_view sdkVersion = {});
    // A new request of the kind named by "__class", loaded from the dictionary; nullptr
    // when the name is missing or names no request kind.
    static std::shared_ptr<VZBaseRequest> mappedObjectWithDictionary(const Value& dictionary);
    static std::shared_ptr<VZBaseRequest> unSupportedObjectFromPasteboard() { return request(); }
    static void removeFromPasteboardWithID(std::string_view id) {
        VZDataTransferObject::removeFromPasteboardWithID(kTransferType, id);
    }
};
