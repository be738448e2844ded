#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "sdk/push/PXTpTwoPacketExchange.h"

class DispatchQueue;

// The socket side of a tag request: after the reconnect, command 15 with the access id,
// the tag and the flag (1 set, 2 delete).
class PXTpTokenTagDelegate : public PXTpTwoPacketDelegate {
public:
    PXTpTokenTagDelegate(PXCallback success, PXCallback error, std::optional<std::string> tag,
                         uint8_t flag);
    PXCallback tagsuccessCallback() const { return successCallback(); }
    PXCallback tagErrorCallback() const { return errorCallback(); }
    const std::optional<std::string>& tag() const { return tag_; }
    uint8_t flag() const { return flag_; }

protected:
    std::optional<Data> secondPacket() override;

private:
    const std::optional<std::string> tag_;
    const uint8_t flag_;
};

// Sets (flag 1) or deletes (flag 2) a tag of the device (two packets on one connection;
// see PXTpTwoPacketExchange.h). Without a tag, connect() logs "[pxwarn]tag's value is
// nil", ends with the error callback and connects nothing. The exchanges run on the
// serial queue "PXTpTokenTagQueue".
class PXTpTokenTag : public PXTpOperation<PXTpTokenTagDelegate> {
public:
    static constexpr uint8_t kFlagSet = 1;
    static constexpr uint8_t kFlagDelete = 2;

    static std::shared_ptr<PXTpTokenTag> initWithSuccessCallback(PXCallback success,
                                                                 PXCallback error,
                                                                 std::optional<std::string> tag,
                                                                 uint8_t flag);
    bool connect();
    void send();

    const PXCallback& tagSuccessCallback() const { return success_; }
    const PXCallback& tagErrorCallback() const { return error_; }
    static const std::shared_ptr<DispatchQueue>& queue();

private:
    PXCallback success_, error_;
};
