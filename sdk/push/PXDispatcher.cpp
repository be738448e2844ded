/*
 * Sends the push library's requests by synchronous HTTP POST. A queued send checks the network
 * and, for a token, the stored registration state; it then frames the text, posts it, unframes the
 * reply and records the answer in PXStore. A lighter path posts a body unframed and only logs the
 * outcome. The queued path runs on the dispatcher's own queue, while the other requests block the
 * thread that calls them.
 */
#include "sdk/push/PXDispatcher.h"

#include "platform/foundation/DeviceFolder.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/NSURL.h"
#include "platform/urlloading/NSURLConnection.h"
#include "platform/urlloading/NSURLRequest.h"
#include "platform/urlloading/NSURLResponse.h"
#include "sdk/push/PXDebugLog.h"
#include "sdk/push/PXHelper.h"
#include "sdk/push/PXReachability.h"
#include "sdk/push/PXServiceSettings.h"
#include "sdk/push/PXStore.h"

namespace {

// Bits of the first head byte, combined with "or": a compressed payload is sent with 4 | 2 = 6, a
// plain one with 4.
constexpr uint8_t kPayloadFlag = 4;
constexpr uint8_t kGzipFlag = 2;
// One flag byte, then the payload length in two bytes, high byte first.
constexpr size_t kHeadBytes = 3;

// The reply's header fields as one text for the log, without cookies.
std::string loggableHeaders(const std::shared_ptr<const NSURLResponse>& response) {
    // A null response fails the cast too and gives "{}", so requestLite can log the headers even
    // after a failed send.
    auto http = std::dynamic_pointer_cast<const NSHTTPURLResponse>(response);
    if (!http) return "{}";
    std::string text = "{";
    for (const auto& [name, value] : http->allHeaderFields()) {
        if (HTTPHeaderFields::namesEqual(name, "Set-Cookie")) continue;
        // Before the first field the text is just the brace, so the separator starts with the
        // second one.
        if (text.size() > 1) text += "; ";
        text += name + " = " + value;
    }
    return text + "}";
}

// A synchronous POST of the body with the headers; the reply body, or nullopt with the
// error.
std::optional<Data> postPushBody(std::string_view address, Data body, NSTimeInterval timeout,
                                 bool keepAlive, std::shared_ptr<const NSURLResponse>* response,
                                 NSError* error) {
    auto url = NSURL::URLWithString(address);
    if (!url) {
        *error = NSError::withDescription("NSURLErrorDomain", -1000, "bad URL");
        return std::nullopt;
    }
    NSMutableURLRequest request(std::move(url));
    request.setHTTPMethod("POST");
    request.setTimeoutInterval(timeout);
    if (keepAlive) request.setValue("keep-alive", "Connection");
    request.setValue("json", "Content-Type");
    request.setHTTPBody(std::move(body));
    return NSURLConnection::sendSynchronousRequest(request, response, error);
}

}  // namespace

std::shared_ptr<PXDispatcher> PXDispatcher::getInstance() {
    static auto* holder = new PerDeviceInstance<PXDispatcher>;  // lives for the process
    return holder->get([] { return std::make_shared<PXDispatcher>(); });
}

PXDispatcher::PXDispatcher() : queue_(DispatchQueue::create("HttpDispatcher")) {}

// Builds flag, length and payload, compressing from kCompressFromBytes upwards. On failure the
// caller's body is left untouched.
bool PXDispatcher::encodeRequestBody(std::string_view request, Data* body) {
    Data payload = Data::fromString(request);
    uint8_t flag = kPayloadFlag;
    if (payload.length() >= kCompressFromBytes) {
        Data compressed;
        if (PXHelper::GZip(payload, &compressed) != 0) {
            PXDebugLog("Failed to gzip data.");
            return false;
        }
        payload = std::move(compressed);
        flag |= kGzipFlag;
    }
    // Tested after compression, because the length field describes the bytes really sent. That
    // field has 16 bits: without a limit, 65536 bytes would be announced as 0.
    if (payload.length() > kMaxPayloadBytes) {
        PXDebugLog("Failed to send request: a payload of %zu bytes is too long.", payload.length());
        return false;
    }
    const auto length = static_cast<uint16_t>(payload.length());
    // A payload of 300 bytes is 0x012c, so the length bytes are 0x01 and 0x2c and the whole body
    // is 303 bytes.
    Data framed{flag, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length & 0xff)};
    framed.appendData(payload);
    *body = std::move(framed);
    return true;
}

// Takes the payload as everything after the three head bytes; the length bytes are not consulted.
// A reply of 10 bytes thus has a payload of 7.
bool PXDispatcher::decodeReplyBody(const Data& reply, std::optional<std::string>* text) {
    // An empty reply is a success without text, unlike one of 1 or 2 bytes, which is refused.
    if (reply.empty()) {
        *text = std::nullopt;
        return true;
    }
    if (reply.length() < kHeadBytes) {
        PXDebugLog("Receive invalid response: %zu bytes, shorter than its head.", reply.length());
        return false;
    }
    const uint8_t flag = reply.bytes()[0];
    std::optional<Data> payload;
    if (flag & kPayloadFlag)
        payload = Data(reply.bytes() + kHeadBytes, reply.length() - kHeadBytes);
    if (flag & kGzipFlag) {
        PXDebugLog("zip is true");
        // Reached when the gzip bit is set without the payload bit; the bytes are inflated all the
        // same. With neither bit set, the text stays nullopt.
        if (!payload) payload = Data(reply.bytes() + kHeadBytes, reply.length() - kHeadBytes);
        Data inflated;
        if (PXHelper::GUnzip(*payload, &inflated) != 0) {
            PXDebugLog("Failed to gzip data.");
            return false;
        }
        payload = std::move(inflated);
    }
    *text = payload ? NSString::initWithData(*payload, NSUTF8StringEncoding) : std::nullopt;
    return true;
}

// Blocks until the reply or an error arrives, with a timeout of 10 seconds. The response is
// written only on success and may be null if the caller doesn't need the text.
bool PXDispatcher::pxRequest(std::string_view address, std::string_view request,
                             std::optional<std::string>* response) {
    Data body;
    if (!encodeRequestBody(request, &body)) return false;
    std::shared_ptr<const NSURLResponse> reply;
    NSError error;
    const auto data = postPushBody(address, std::move(body), 10, true, &reply, &error);
    if (!data) {
        PXDebugLog("Failed to send request for reason:%s", error.localizedDescription().c_str());
        return false;
    }
    auto http = std::dynamic_pointer_cast<const NSHTTPURLResponse>(reply);
    // A reply that is not HTTP counts as status 0 and so fails the test below.
    const int64_t status = http ? http->statusCode() : 0;
    if (status != 200) {
        PXDebugLog("Receive invalid response:%lld", static_cast<long long>(status));
        if (!data->empty()) PXDebugLog("[ERROR]%s", data->toString().c_str());
        return false;
    }
    std::optional<std::string> text;
    if (!decodeReplyBody(*data, &text)) return false;
    if (!data->empty()) PXDebugLog("httpcode is %s", loggableHeaders(reply).c_str());
    if (response) *response = std::move(text);
    return true;
}

void PXDispatcher::pxSend(std::string request, std::string sendType) {
    // The block owns the request texts and a shared reference to the dispatcher, which keeps it
    // alive until the block has run. The dispatcher must therefore be held by a shared_ptr, as
    // getInstance does.
    queue_->async(
        [self = shared_from_this(), request = std::move(request), sendType = std::move(sendType)] {
            auto reachability = PXReachability::reachabilityForInternetConnection();
            if (!reachability || !reachability->isReachable()) {
                PXDebugLog("no active network.");
                return;
            }
            // Only token sends consult or change the stored registration state; other kinds go out
            // without a retry limit.
            const bool token = sendType == kSendTypeToken;
            auto store = PXStore::getInstance();
            int32_t retries = 0;
            if (token) {
                if (store->ifDeviceTokenRegistered()) {
                    PXDebugLog("device token is already registered");
                    return;
                }
                retries = store->getDeviceTokenRetryNum();
                PXDebugLog("device token retryNum is %d", retries);
                // Stored counts 0, 1 and 2 still send. A nonzero "st" after count 2 stores 3, and
                // token sends then end here for as long as that count stands.
                if (retries > 2) return;
            }
            std::optional<std::string> reply;
            // A failed request continues like an empty reply, so it uses up none of the counted
            // tries.
            if (!self->pxRequest(PXServiceSettings::httpRegistrationAddress(), request, &reply))
                reply.reset();
            PXDebugLog("response is %s", reply.value_or("").c_str());
            const auto object = PXHelper::getInstance()->json2Obj(reply.value_or(""));
            // Only a dictionary with "st" is an answer; anything else changes nothing.
            const Value* st = object && object->isDictionary() ? object->find("st") : nullptr;
            // For other kinds of send the reply is only logged.
            if (!st || !token) return;
            if (st->intValue() == 0)
                store->saveDeviceTokenRegistered();
            else
                store->saveDeviceTokenRetryNum(Value(std::to_string(retries + 1)));
        });
}

// Posts the body as given, without head or compression, and waits for the result on the calling
// thread. The caller learns nothing of the outcome, which goes to the debug log alone.
void PXDispatcher::requestLite(std::string_view address, std::string_view body) {
    std::shared_ptr<const NSURLResponse> reply;
    NSError error;
    const auto data = postPushBody(address, Data::fromString(body),
                                   kNSURLRequestDefaultTimeoutInterval, false, &reply, &error);
    if (!data) PXDebugLog("error is %s", error.localizedDescription().c_str());
    PXDebugLog("httpcode is %s", loggableHeaders(reply).c_str());
    PXDebugLog("result is %s", data ? Value(*data).description().c_str() : "(null)");
}

// Pieces are separated by semicolons, host and port by a comma: "a,80;;b,81" gives two entries,
// for a:80 and b:81, in that order.
std::vector<std::string> PXDispatcher::splitSpeedString(std::string_view text) {
    std::vector<std::string> addresses;
    for (const std::string& piece : NSString::componentsSeparatedByString(text, ";")) {
        // A doubled or trailing semicolon yields an empty piece, which would otherwise become a
        // bare scheme without a host.
        if (piece.empty()) continue;
        addresses.push_back("http://" +
                            NSString::stringByReplacingOccurrencesOfString(piece, ",", ":"));
    }
    return addresses;
}

Data PXDispatcher::data() const {
    // The return value is built before the guard is released, so a setData on another thread can't
    // change data_ halfway through the read.
    std::lock_guard guard(dataLock_);
    return data_;
}

void PXDispatcher::setData(Data data) {
    std::lock_guard guard(dataLock_);
    data_ = std::move(data);
}
