/*
 * Turns event texts into HTTP posts and feeds the service's answer back into the library's
 * configuration. Single events from sendEvent and batches from LMStatStore, through the sender
 * connected in getInstance, both end in send, which queues a block on the serial queue. There
 * nsRequest frames, enciphers and posts the body and returns the deciphered reply. The block then
 * runs the completion and passes the reply to applyReply, so one post's reply can change the
 * settings that later events meet.
 */
#include "sdk/lumechat/stats/LMStatDispatcher.h"

#include <algorithm>

#include "platform/foundation/DeviceFolder.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NSDate.h"
#include "platform/foundation/NSDateFormatter.h"
#include "platform/foundation/NSJSONSerialization.h"
#include "platform/foundation/NSLog.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/NSURL.h"
#include "platform/urlloading/NSURLConnection.h"
#include "platform/urlloading/NSURLRequest.h"
#include "platform/urlloading/NSURLResponse.h"
#include "sdk/lumechat/stats/LMStatConfig.h"
#include "sdk/lumechat/stats/LMStatDataConfigHolder.h"
#include "sdk/lumechat/stats/LMStatEvent.h"
#include "sdk/lumechat/stats/LMStatHelper.h"
#include "sdk/lumechat/stats/LMStatLog.h"
#include "sdk/lumechat/stats/LMStatServiceSettings.h"
#include "sdk/lumechat/stats/LMStatStore.h"

namespace {

// "[" + the texts joined by "," + "]".
Data reportArray(const std::vector<std::string>& texts) {
    // Two brackets and one byte per text for its comma. The first text needs no comma, so texts of
    // 10 and 20 bytes reserve 34 and fill 33, and the string never has to grow.
    size_t size = 2 + texts.size();
    for (const std::string& text : texts) size += text.size();
    std::string array;
    array.reserve(size);
    array += '[';
    for (size_t i = 0; i < texts.size(); ++i) {
        if (i) array += ',';
        // The texts go in unescaped, so each must already be a complete JSON value; a text of ""
        // would break the array.
        array += texts[i];
    }
    array += ']';
    return Data::fromString(array);
}

}  // namespace

std::shared_ptr<LMStatDispatcher> LMStatDispatcher::getInstance() {
    static auto* holder = new PerDeviceInstance<LMStatDispatcher>;  // lives for the process
    return holder->get([] {
        // Shared ownership is required: send calls shared_from_this, which throws on an object
        // that no shared_ptr owns.
        auto dispatcher = std::make_shared<LMStatDispatcher>();
        // The sender holds only a weak reference, so the store does not keep a dispatcher alive
        // after its device folder generation has passed.
        std::weak_ptr<LMStatDispatcher> weak = dispatcher;
        LMStatStore::getInstance()->setSender(
            [weak](std::vector<std::string> texts, Callback done) {
                if (auto self = weak.lock()) self->send(std::move(texts), std::move(done));
            });
        return dispatcher;
    });
}

LMStatDispatcher::LMStatDispatcher() : queue_(DispatchQueue::create("HttpDispatcher")) {}

void LMStatDispatcher::sendEvent(LMStatEvent& event, EventCallback callback) {
    // The index advances before the length is known, so a rejected event still uses up its number:
    // if 8 is rejected, the service sees 7 and then 9.
    std::string text = event.toJsonString(true);
    const size_t length = NSString::length(text);
    // A text exactly as long as the limit still goes out, and type 3 goes out at any length.
    if (length > LMStatConfig::getInstance()->maxReportEventLength() && event.getType() != 3) {
        NSLog("[ERROR]Too large event content length to report:%zu", length);
        if (callback) callback(Outcome::Rejected);
        return;
    }
    send({std::move(text)}, [callback = std::move(callback)](bool delivered) {
        if (callback) callback(delivered ? Outcome::Delivered : Outcome::Failed);
    });
}

void LMStatDispatcher::send(std::vector<std::string> texts, Callback callback) {
    if (texts.empty()) return;
    // The block holds a strong reference, so the dispatcher outlives the posts still waiting in
    // its queue.
    queue_->async(
        [self = shared_from_this(), texts = std::move(texts), callback = std::move(callback)] {
            std::optional<Data> reply;
            if (!self->nsRequest(reportArray(texts), &reply)) {
                if (callback) callback(false);
                return;
            }
            LMStatDebugLog("Send stat request success");
            // Runs before applyReply, so the completion is called before this reply's
            // configuration takes effect. It occupies the serial queue, and a slow one delays the
            // posts behind it.
            if (callback) callback(true);
            if (reply) applyReply(*reply);
        });
}

// The encoding already names rc4 although nothing is enciphered here; the caller must run
// ChiperRC4 over the body before sending it.
bool LMStatDispatcher::encodeBody(const Data& json, Data* body, std::string* encoding) {
    if (json.length() < kCompressFromBytes) {
        *body = json;
        *encoding = "rc4";
        return true;
    }
    Data gzip;
    if (LMStatHelper::GZip(json, &gzip) != 0) {
        LMStatDebugLog("Failed to gzip data.");
        return false;
    }
    // The length before compression goes in front, highest byte first: 300 bytes of text give 00
    // 00 01 2C, followed by the gzip stream.
    const auto length = static_cast<uint32_t>(json.length());
    Data framed{static_cast<uint8_t>(length >> 24), static_cast<uint8_t>(length >> 16),
                static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)};
    framed.appendData(gzip);
    *body = std::move(framed);
    *encoding = "rc4,gzip";
    return true;
}

// RC4 is its own inverse under the same key, so the call that enciphers requests also deciphers
// replies. The name is searched for within the header, so "gzip,RC4" matches too.
void LMStatDispatcher::decipherReply(Data& body, std::string_view contentEncoding) {
    if (NSString::lowercaseString(contentEncoding).find("rc4") != std::string::npos)
        LMStatHelper::ChiperRC4(body);
}

void LMStatDispatcher::applyReply(const Data& body) {
    NSError error;
    const auto object = NSJSONSerialization::JSONObjectWithData(body, 0, &error);
    if (!object) {
        LMStatDebugLog("Decode JSON error :%s", error.localizedDescription().c_str());
        return;
    }
    if (!object->isDictionary()) return;
    LMStatDebugLog("online cfg is %s", object->description().c_str());
    // Without a holder for the current device folder generation the reply is ignored.
    if (auto holder = LMStatDataConfigHolder::getInstance()) holder->updateOnlineConfig(*object);
}

bool LMStatDispatcher::nsRequest(const Data& json, std::optional<Data>* reply) {
    LMStatDebugLog("Send stat events to access server.");
    // Read anew for each post, so a changed address applies from the next post on, including those
    // already queued.
    const std::string address = LMStatConfig::getInstance()->statReportURL().value_or(
        LMStatServiceSettings::builtInReportAddress());
    auto url = NSURL::URLWithString(address);
    if (!url) {
        LMStatDebugLog("Failed to send request for reason:bad URL %s", address.c_str());
        return false;
    }
    NSMutableURLRequest request(std::move(url));
    request.setHTTPMethod("POST");
    request.setTimeoutInterval(kTimeoutSeconds);
    request.setValue("keep-alive", "Connection");
    request.setValue("json", "Content-Type");
    Data body;
    std::string encoding;
    if (!encodeBody(json, &body, &encoding)) return false;
    request.setValue(encoding, "Content-Encoding");
    // Enciphering comes after compression, since enciphered bytes hardly compress, and it covers
    // the length prefix as well.
    LMStatHelper::ChiperRC4(body);
    request.setHTTPBody(std::move(body));

    std::shared_ptr<const NSURLResponse> response;
    NSError error;
    // Blocks the calling thread until the reply or the time-out, which is why send runs it on its
    // own queue.
    auto data = NSURLConnection::sendSynchronousRequest(request, &response, &error);
    if (!data) {
        LMStatDebugLog("Failed to send request for reason:%s",
                       error.localizedDescription().c_str());
        return false;
    }
    auto http = std::dynamic_pointer_cast<const NSHTTPURLResponse>(response);
    // A response that is not HTTP counts as status 0 and so as a failure, as does any status but
    // 200, 204 included.
    const int64_t status = http ? http->statusCode() : 0;
    if (status != 200) {
        LMStatDebugLog("Receive invalid response:%lld", static_cast<long long>(status));
        if (!data->empty()) LMStatDebugLog("[ERROR]%s", data->toString().c_str());
        return false;
    }
    if (data->empty()) {
        // Clears whatever the caller had in reply, so that an older value is not taken for this
        // answer.
        if (reply) reply->reset();
        return true;
    }
    // http cannot be null here, because status 200 can only have come from it.
    decipherReply(*data, http->valueForHTTPHeaderField("Content-Encoding").value_or(""));
    LMStatDebugLog("Report response content is %s with length:%zu", data->toString().c_str(),
                   data->length());
    // The move comes after the log line above, which still reads data.
    if (reply) *reply = std::move(*data);
    return true;
}

std::string LMStatDispatcher::GetCurTime() const {
    NSDateFormatter formatter;
    formatter.setDateFormat("yyyy/MM/dd HH:mm:ss:SSS");
    return formatter.stringFromDate(NSDate::date());
}

std::vector<std::string> LMStatDispatcher::splitSpeedString(std::string_view text) const {
    std::vector<std::string> addresses;
    for (std::string piece : NSString::componentsSeparatedByString(text, ";")) {
        if (piece.empty()) continue;
        std::replace(piece.begin(), piece.end(), ',', ':');
        addresses.push_back("http://" + piece);
    }
    return addresses;
}
