#pragma once

#include <memory>
#include <optional>
#include <string>

#include "sdk/vozo/VZBaseRequest.h"
#include "sdk/vozo/VZBaseResponse.h"

class VZOrderObject;

// Paying an order in the Vozo app: the request this app sends and the response that
// answers it (VZPaymentResponse, below). Main thread.
class VZPaymentRequest : public VZBaseRequest {
public:
    static constexpr const char* kClassName = "VZPaymentRequest";

    static std::shared_ptr<VZPaymentRequest> request() {
        return std::make_shared<VZPaymentRequest>();
    }
    static std::shared_ptr<VZPaymentRequest> requestWithOrder(std::shared_ptr<VZOrderObject> order);

    std::shared_ptr<VZOrderObject> order;  // "order", the order's dictionary

    const char* className() const override { return kClassName; }
    const VZTransferClass& associateResponseClass() const override;
    bool canBeSent() const override { return true; }
    // An order, passing its own check.
    std::optional<std::string> validate() const override;
    void storeToDictionary(Value::Dictionary& dictionary) const override;
    void loadFromDictionary(const Value::Dictionary& dictionary) override;
};

// The result of a payment as the payment service words it.
class VZPaymentResponse : public VZBaseResponse {
public:
    static constexpr const char* kClassName = "VZPaymentResponse";

    static std::shared_ptr<VZPaymentResponse> response() {
        return std::make_shared<VZPaymentResponse>();
    }

    std::optional<std::string> payStatusCode;     // "payStatusCode"
    std::optional<std::string> payStatusMessage;  // "payStatusMessage"

    const char* className() const override { return kClassName; }
    bool canBeReceived() const override { return true; }
    void storeToDictionary(Value::Dictionary& dictionary) const override;
    void loadFromDictionary(const Value::Dictionary& dictionary) override;
};
