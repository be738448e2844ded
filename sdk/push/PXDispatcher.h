#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Data.h"

class DispatchQueue;

// A second road to the push service, which the library offers and does not take: JSON
// text posted over HTTP in a small framed body, with a registration mode ("TOKEN") that
// remembers in the keychain (PXStore) whether the device token was accepted and gives
// up after three refusals.
//
// Body, both ways: one flag byte, a 16-bit big-endian payload length, the payload. A
// request's flag is 4 for plain UTF-8 text and 6 when the text (256 bytes or more) is
// gzip-compressed; a payload longer than kMaxPayloadBytes is refused, never sent with a
// wrong length. In a reply, bit 4 marks a payload and bit 2 a gzip one; the length
// bytes are not read (the payload runs to the end), and a reply of one or two bytes is
// a failed exchange.
//
// One shared instance per device folder generation, with its serial task queue
// "HttpDispatcher". Thread: pxRequest() and requestLite() block their caller (up to the
// 10-second time-out); pxSend() queues.
class PXDispatcher : public std::enable_shared_from_this<PXDispatcher> {
public:
    static constexpr size_t kMaxPayloadBytes = 65535;
    static constexpr size_t kCompressFromBytes = 256;
    static constexpr const char* kSendTypeToken = "TOKEN";

    static std::shared_ptr<PXDispatcher> getInstance();
    PXDispatcher();

    // Queues one send of the request text to the registration address (PXServiceSettings).
    // Nothing is sent without a network; with the send type "TOKEN" nothing is sent once
    // the token is registered or refused three times, and the reply's "st" (0 accepted)
    // is remembered.
    void pxSend(std::string request, std::string sendType);
    // One exchange: posts the request text to the address and answers whether a reply came
    // back well formed, with its payload text in *response (nullopt when it has none).
    bool pxRequest(std::string_view address, std::string_view request,
                   std::optional<std::string>* response);
    // Posts the text as it is, logging the outcome.
    void requestLite(std::string_view address, std::string_view body);
    // "h1,80;h2,81" gives {"http://h1:80", "http://h2:81"}; empty pieces give nothing.
    static std::vector<std::string> splitSpeedString(std::string_view text);
    void close() {}

    Data data() const;
    void setData(Data data);

    // The framed request body; false (logged) when compressing fails or the payload is
    // too long.
    static bool encodeRequestBody(std::string_view request, Data* body);
    // The payload text of a reply body (steps after the HTTP status): false (logged) for a
    // body of one or two bytes or a gzip payload that does not inflate.
    static bool decodeReplyBody(const Data& reply, std::optional<std::string>* text);

    const std::shared_ptr<DispatchQueue>& queue() const { return queue_; }

private:
    std::shared_ptr<DispatchQueue> queue_;
    mutable std::mutex dataLock_;
    Data data_;
};
