#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Data.h"

class DispatchQueue;
class LMStatEvent;

// Posts events to the statistics service and hands the service's reply to the online
// configuration (LMStatDataConfigHolder::updateOnlineConfig).
//
// A post: POST of the JSON array "[e1,e2,...]" to LMStatConfig::statReportURL, else the
// built-in address (LMStatServiceSettings), 10-second time-out, "Connection: keep-alive",
// "Content-Type: json". A text under 256 bytes is the body as it is ("Content-Encoding:
// rc4"); from 256 bytes the body is the text's length (4 bytes, big-endian) and its gzip
// stream ("rc4,gzip"). The whole body is then enciphered with RC4 under the report key.
// A reply counts with status 200 only; its body, deciphered when its "Content-Encoding"
// says rc4 (any case), is read as JSON and a dictionary goes to the online
// configuration.
//
// Threads: posts run one at a time, in the order queued, on the serial queue
// "HttpDispatcher" (each blocks it for up to the time-out); completions and the
// configuration update run there too.
//
// One shared instance per device folder generation; making it connects the statistics
// store's batches to it.
class LMStatDispatcher : public std::enable_shared_from_this<LMStatDispatcher> {
public:
    // Texts shorter than this go out uncompressed.
    static constexpr size_t kCompressFromBytes = 256;
    static constexpr double kTimeoutSeconds = 10;

    enum class Outcome { Delivered, Failed, Rejected };
    using EventCallback = std::function<void(Outcome outcome)>;
    using Callback = std::function<void(bool delivered)>;

    static std::shared_ptr<LMStatDispatcher> getInstance();
    LMStatDispatcher();

    // Sends one event written with toJsonString (the event index advances). An event
    // whose text is longer than maxReportEventLength UTF-16 units, unless an error event,
    // is not sent: the callback gets Rejected at once, on the calling thread, and the
    // line is logged whatever the debug switch. Otherwise the callback runs on the queue.
    void sendEvent(LMStatEvent& event, EventCallback callback);
    // Queues one post of the texts as one array; nothing (and no callback) for none.
    void send(std::vector<std::string> texts, Callback callback);
    // The exchange itself, on the calling thread: true for status 200, with the reply
    // body (deciphered where marked) in *reply, nullopt when it was empty.
    bool nsRequest(const Data& json, std::optional<Data>* reply);
    void close() {}
    // The current local time as "yyyy/MM/dd HH:mm:ss:SSS" (the kit's clock, the device's
    // time zone). Nothing in the library calls it.
    std::string GetCurTime() const;
    // The text split at ";", each piece that is not empty made "http://" + the piece with
    // every "," replaced by ":" ("h1,80;;h2,8080" gives "http://h1:80" and
    // "http://h2:8080"). Nothing in the library calls it.
    std::vector<std::string> splitSpeedString(std::string_view text) const;

    // The request body for the JSON text before enciphering, and its "Content-Encoding";
    // false when compressing fails.
    static bool encodeBody(const Data& json, Data* body, std::string* encoding);
    // Deciphers a reply body in place when its "Content-Encoding" holds "rc4" (any case).
    static void decipherReply(Data& body, std::string_view contentEncoding);
    // Reads a reply body as JSON and hands a dictionary to the online configuration;
    // anything else is logged under debug and ignored.
    static void applyReply(const Data& body);

    const std::shared_ptr<DispatchQueue>& taskQueue() const { return queue_; }

private:
    std::shared_ptr<DispatchQueue> queue_;
};
