#include "net/HNHTTPBodyPart.h"

#include <algorithm>
#include <cstring>

#include "net/HNURLRequestSerialization.h"
#include "net/detail/HNStrings.h"
#include "platform/foundation/NSString.h"
#include "platform/urlloading/NSURLError.h"

// How a part is read. read() walks the phases in order, each step seeing the phase the
// step before left, so one call can deliver the tail of the header block, body bytes
// and the closing line.
//  (1) A phase's text is encoded once, on entering the phase (phaseText_), and
//      delivered from phaseReadOffset_; an empty text moves on at once.
//  (2) The body reads at most bodyContentLength - bodyBytesRead_ bytes from the source.
//      Once that many arrived, the source must be at its end: a data stream says so by
//      its status, others are asked with a one-byte read. A 0-byte read before the
//      declared length, a byte beyond it, or a failed read fails the part (-1).
//  (3) Every call with room either delivers a byte, finishes the part or fails it, so
//      a reader that calls while hasBytesAvailable() cannot spin.

namespace {

constexpr std::string_view kCRLF = "\r\n";

NSError bodyError(const std::string& reason) {
    NSError error(HNURLRequestSerializationErrorDomain, NSURLErrorRequestBodyStreamExhausted);
    error.setObject(NSLocalizedDescriptionKey, reason);
    error.setObject(NSLocalizedFailureReasonErrorKey, reason);
    return error;
}

}  // namespace

HNHTTPBodyPart::~HNHTTPBodyPart() {
    if (inputStream_) inputStream_->close();
}

std::shared_ptr<NSInputStream> HNHTTPBodyPart::inputStream() {
    if (inputStream_) return inputStream_;
    // Data parts are read from the bytes they share with the part and its copies.
    if (const auto* data = std::get_if<std::shared_ptr<const Data>>(&body); data && *data)
        inputStream_ = NSInputStream::inputStreamWithSharedData(*data);
    else if (const auto* url = std::get_if<NSURL>(&body))
        inputStream_ = NSInputStream::inputStreamWithFileAtPath(url->path());
    else if (const auto* stream = std::get_if<std::shared_ptr<NSInputStream>>(&body);
             stream && *stream)
        inputStream_ = *stream;
    else
        inputStream_ = NSInputStream::inputStreamWithSharedData(nullptr);
    return inputStream_;
}

void HNHTTPBodyPart::setInputStream(std::shared_ptr<NSInputStream> stream) {
    inputStream_ = std::move(stream);
}

std::string HNHTTPBodyPart::stringForHeaders() const {
    std::string out;
    for (const auto& [name, value] : headers) {
        out += name;
        out += ": ";
        out += value;
        out += kCRLF;
    }
    out += kCRLF;
    return out;
}

std::string HNHTTPBodyPart::encode(std::string_view text) const {
    if (stringEncoding == NSUTF8StringEncoding) return std::string(text);
    auto bytes = NSString::dataUsingEncoding(text, stringEncoding);
    return bytes ? bytes->toString() : std::string();
}

std::string HNHTTPBodyPart::openingText() const {
    return encode(hasInitialBoundary ? "--" + boundary + std::string(kCRLF)
                                     : std::string(kCRLF) + "--" + boundary + std::string(kCRLF));
}

std::string HNHTTPBodyPart::closingText() const {
    return hasFinalBoundary
               ? encode(std::string(kCRLF) + "--" + boundary + "--" + std::string(kCRLF))
               : std::string();
}

uint64_t HNHTTPBodyPart::contentLength() const {
    return openingText().size() + encode(stringForHeaders()).size() + bodyContentLength +
           closingText().size();
}

bool HNHTTPBodyPart::hasBytesAvailable() const { return !delivered_ && !error_; }

const std::string& HNHTTPBodyPart::phaseText() {
    if (!phaseText_) {
        switch (phase_) {
            case Phase::OpeningBoundary:
                phaseText_ = openingText();
                break;
            case Phase::Headers:
                phaseText_ = encode(stringForHeaders());
                break;
            case Phase::ClosingBoundary:
                phaseText_ = closingText();
                break;
            case Phase::Body:
                phaseText_ = std::string();
                break;
        }
    }
    return *phaseText_;
}

uint64_t HNHTTPBodyPart::deliverPhaseText(uint8_t* buffer, uint64_t room) {
    const std::string& text = phaseText();  // (1)
    const uint64_t n = std::min<uint64_t>(text.size() - phaseReadOffset_, room);
    if (n > 0) std::memcpy(buffer, text.data() + phaseReadOffset_, static_cast<size_t>(n));
    phaseReadOffset_ += n;
    if (phaseReadOffset_ == text.size()) transitionToNextPhase();
    return n;
}

void HNHTTPBodyPart::fail(NSError error) {
    if (!error_) error_ = std::move(error);
    if (inputStream_) inputStream_->close();
}

bool HNHTTPBodyPart::confirmBodyEnded() {
    const auto& stream = inputStream();
    const NSStreamStatus status = stream->streamStatus();
    if (status == NSStreamStatusAtEnd || status == NSStreamStatusClosed) return true;
    uint8_t extra;
    const NSInteger n = stream->read(&extra, 1);
    if (n == 0) return true;
    if (n < 0) {
        fail(stream->streamError().value_or(
            bodyError(hn::detail::localizedString("A body part could not be read."))));
    } else {
        fail(bodyError(hn::detail::format(
            hn::detail::localizedString("A body part holds more than the %llu bytes it declared."),
            {std::to_string(bodyContentLength)})));
    }
    return false;
}

NSInteger HNHTTPBodyPart::readBody(uint8_t* buffer, uint64_t room) {
    if (bodyBytesRead_ == bodyContentLength) {  // (2)
        if (!confirmBodyEnded()) return -1;
        transitionToNextPhase();
        return 0;
    }
    if (room == 0) return 0;
    const auto& stream = inputStream();
    const NSInteger n = stream->read(buffer, std::min(room, bodyContentLength - bodyBytesRead_));
    if (n < 0) {
        fail(stream->streamError().value_or(
            bodyError(hn::detail::localizedString("A body part could not be read."))));
        return -1;
    }
    if (n == 0) {
        fail(bodyError(hn::detail::format(
            hn::detail::localizedString("A body part ended after %llu of its %llu bytes."),
            {std::to_string(bodyBytesRead_), std::to_string(bodyContentLength)})));
        return -1;
    }
    bodyBytesRead_ += static_cast<uint64_t>(n);
    // A data source tells its end by its status; any other is asked on the next call.
    if (bodyBytesRead_ == bodyContentLength && stream->streamStatus() == NSStreamStatusAtEnd)
        transitionToNextPhase();
    return n;
}

NSInteger HNHTTPBodyPart::read(uint8_t* buffer, uint64_t maxLength) {
    if (error_) return -1;
    if (delivered_) return 0;
    uint64_t total = 0;
    if (phase_ == Phase::OpeningBoundary) total += deliverPhaseText(buffer, maxLength);
    if (phase_ == Phase::Headers) total += deliverPhaseText(buffer + total, maxLength - total);
    if (phase_ == Phase::Body) {
        const NSInteger n = readBody(buffer + total, maxLength - total);
        if (n < 0) return -1;
        total += static_cast<uint64_t>(n);
        // The end check of (2) may need a call of its own once the room is used up.
        if (phase_ == Phase::Body && total < maxLength) {
            const NSInteger more = readBody(buffer + total, maxLength - total);
            if (more < 0) return -1;
            total += static_cast<uint64_t>(more);
        }
    }
    if (phase_ == Phase::ClosingBoundary)
        total += deliverPhaseText(buffer + total, maxLength - total);
    return static_cast<NSInteger>(total);
}

void HNHTTPBodyPart::transitionToNextPhase() {
    switch (phase_) {
        case Phase::OpeningBoundary:
            phase_ = Phase::Headers;
            break;
        case Phase::Headers: {
            const auto& stream = inputStream();
            if (stream->streamStatus() == NSStreamStatusNotOpen) stream->open();
            bodyBytesRead_ = 0;
            phase_ = Phase::Body;
            break;
        }
        case Phase::Body:
            inputStream()->close();
            phase_ = Phase::ClosingBoundary;
            break;
        case Phase::ClosingBoundary:
            delivered_ = true;
            phase_ = Phase::OpeningBoundary;
            break;
    }
    phaseReadOffset_ = 0;
    phaseText_.reset();
}

std::shared_ptr<HNHTTPBodyPart> HNHTTPBodyPart::copy() const {
    auto part = std::make_shared<HNHTTPBodyPart>();
    part->stringEncoding = stringEncoding;
    part->headers = headers;
    part->boundary = boundary;
    part->body = body;
    part->bodyContentLength = bodyContentLength;
    return part;
}
