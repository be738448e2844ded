#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "platform/foundation/Data.h"
#include "platform/foundation/NSError.h"
#include "platform/foundation/NSStringEncoding.h"
#include "platform/foundation/NSURL.h"
#include "platform/urlloading/HTTPHeaderFields.h"
#include "platform/urlloading/NSInputStream.h"

// One part of a multipart/form-data body: header lines and a body read from bytes in
// memory, a file or a stream. Parts are made by HNStreamingMultipartFormData and read,
// one after another, by HNMultipartBodyStream.
//
// The bytes of a part, B being the boundary and CRLF "\r\n":
//   opening line   "--B" CRLF for the first part; CRLF "--B" CRLF for every later one
//                  (the CRLF that ends the previous body comes first)
//   header block   "Name: value" CRLF per header, then an empty line (CRLF)
//   body           bodyContentLength bytes
//   closing line   CRLF "--B--" CRLF, only for the last part
// Texts are encoded in stringEncoding; a text the encoding cannot hold contributes no
// bytes (to the layout and to the length alike).
//
// Reading: read() delivers the four phases in order, crossing phases within one call.
// The body's stream is opened once the header block is out and closed at the body's
// end, both on the reading thread. The body must deliver exactly bodyContentLength
// bytes: a source that ends early, holds more, or fails makes read() answer -1 and
// error() say why (the source's own error, or HNURLRequestSerializationErrorDomain /
// NSURLErrorRequestBodyStreamExhausted), so that a body never goes out with a length
// other than the one its request announced. A failed part stays failed.
//
// Thread: one reader at a time; configure a part before it is read.
class HNHTTPBodyPart {
public:
    // Where the body comes from; a part without a source has an empty body.
    using Body = std::variant<std::monostate, std::shared_ptr<const Data>, NSURL,
                              std::shared_ptr<NSInputStream>>;

    HNHTTPBodyPart() = default;
    ~HNHTTPBodyPart();  // closes the body's stream
    HNHTTPBodyPart(const HNHTTPBodyPart&) = delete;
    HNHTTPBodyPart& operator=(const HNHTTPBodyPart&) = delete;

    NSStringEncoding stringEncoding = NSUTF8StringEncoding;
    HTTPHeaderFields headers;
    std::string boundary;
    Body body;
    // The length the part declares; the request's Content-Length is made from it.
    uint64_t bodyContentLength = 0;
    // Set by the body stream before reading: first part, last part.
    bool hasInitialBoundary = false;
    bool hasFinalBoundary = false;

    // The stream the body is read from, made on first use: over the data, over the file,
    // the stream itself, or over no bytes. Setting one replaces it.
    std::shared_ptr<NSInputStream> inputStream();
    void setInputStream(std::shared_ptr<NSInputStream> stream);

    // The header block: every header as "Name: value\r\n" in order, then "\r\n".
    std::string stringForHeaders() const;
    // Encoded bytes of the opening line, the header block and, for the last part, the
    // closing line, plus bodyContentLength.
    uint64_t contentLength() const;

    // Whether the part has bytes left to deliver: false once it delivered its closing
    // phase, and once it failed.
    bool hasBytesAvailable() const;
    // Delivers up to maxLength bytes: the count (0 only when maxLength is 0 or the part is
    // done), or -1 when the body failed.
    NSInteger read(uint8_t* buffer, uint64_t maxLength);
    // Why read() answered -1.
    const std::optional<NSError>& error() const { return error_; }

    // A new part in its first phase with the same encoding, headers, boundary, body and
    // declared length. Boundary flags and the stream are not copied, except that a part
    // whose body is a stream shares that stream with its copy.
    std::shared_ptr<HNHTTPBodyPart> copy() const;

private:
    //   OpeningBoundary -> Headers -> Body -> ClosingBoundary -> (delivered)
    // Headers -> Body opens the body's stream; Body -> ClosingBoundary closes it. A failure
    // in Body is final.
    enum class Phase { OpeningBoundary = 1, Headers = 2, Body = 3, ClosingBoundary = 4 };
    void transitionToNextPhase();  // the only writer of phase_
    const std::string& phaseText();
    uint64_t deliverPhaseText(uint8_t* buffer, uint64_t room);
    NSInteger readBody(uint8_t* buffer, uint64_t room);
    bool confirmBodyEnded();
    void fail(NSError error);
    std::string encode(std::string_view text) const;
    std::string openingText() const;
    std::string closingText() const;

    Phase phase_ = Phase::OpeningBoundary;
    uint64_t phaseReadOffset_ = 0;
    std::optional<std::string> phaseText_;  // the current phase's encoded text
    uint64_t bodyBytesRead_ = 0;
    bool delivered_ = false;
    std::optional<NSError> error_;
    std::shared_ptr<NSInputStream> inputStream_;
};
