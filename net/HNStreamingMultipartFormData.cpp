/*
 * Builds the body of a multipart/form-data request from fields, files, in-memory data and streams.
 * Each append method prepares the part's headers, and they all end in appendPart(), which gives
 * the part this form's boundary and encoding and adds it to the shared body stream. File contents
 * and input streams are not read here: the part keeps the source and a byte length, and the bytes
 * are taken when the body stream is read. Append every part first, then call
 * requestByFinalizingMultipartFormData(), which sets the outer boundaries and writes the headers
 * from the stream as it stands then.
 */
#include "net/HNStreamingMultipartFormData.h"

#include <cstdio>

#include "net/HNURLRequestSerialization.h"
#include "net/detail/HNMIMETypes.h"
#include "net/detail/HNStrings.h"
#include "platform/foundation/NSFileManager.h"
#include "platform/security/SecRandom.h"
#include "platform/urlloading/NSURLError.h"

namespace {

// Turns 8 random bytes into 16 hex digits, two per byte with leading zeros, so the boundary has
// the same length each time.
std::string makeBoundary() {
    const Data random = SecRandom::bytes(8);
    char text[32];
    // The text takes 9 + 16 characters and a terminating NUL, 26 bytes in all, which fits the
    // 32-byte buffer.
    std::snprintf(text, sizeof text, "Boundary+%02X%02X%02X%02X%02X%02X%02X%02X", random.bytes()[0],
                  random.bytes()[1], random.bytes()[2], random.bytes()[3], random.bytes()[4],
                  random.bytes()[5], random.bytes()[6], random.bytes()[7]);
    return text;
}

// A name or file name inside the double quotes of Content-Disposition: '"', CR and LF
// are written as %22, %0D and %0A (the form-encoding rule), so the text can neither end
// the quoted value nor break the header line.
std::string quotedDispositionValue(std::string_view text) {
    // For example, the name a"b comes out as "a%22b", with the outer quotes included, so callers
    // add none of their own.
    std::string out = "\"";
    for (char c : text) {
        if (c == '"')
            out += "%22";
        else if (c == '\r')
            out += "%0D";
        else if (c == '\n')
            out += "%0A";
        else
            out += c;
    }
    return out + "\"";
}

HTTPHeaderFields fileHeaders(std::string_view name, std::string_view fileName,
                             std::string_view mimeType) {
    HTTPHeaderFields headers;
    headers.setValue("form-data; name=" + quotedDispositionValue(name) +
                         "; filename=" + quotedDispositionValue(fileName),
                     "Content-Disposition");
    headers.setValue(mimeType, "Content-Type");
    return headers;
}

// The error for a file URL that is refused before any part is made; the reason is localized and
// stored as the failure reason.
NSError fileURLError(std::string_view reason) {
    NSError error(HNURLRequestSerializationErrorDomain, NSURLErrorBadURL);
    error.setObject(NSLocalizedFailureReasonErrorKey, hn::detail::localizedString(reason));
    return error;
}

}  // namespace

HNStreamingMultipartFormData::HNStreamingMultipartFormData(const NSURLRequest& request,
                                                           NSStringEncoding encoding)
    : request_(request),
      stringEncoding_(encoding),
      boundary_(makeBoundary()),
      bodyStream_(std::make_shared<HNMultipartBodyStream>(encoding)) {}

// Takes length on the caller's word. It has to equal the number of bytes the body yields, because
// Content-Length is later taken from the stream built of these parts.
void HNStreamingMultipartFormData::appendPart(HTTPHeaderFields headers, HNHTTPBodyPart::Body body,
                                              uint64_t length) {
    auto part = std::make_shared<HNHTTPBodyPart>();
    part->stringEncoding = stringEncoding_;
    part->headers = std::move(headers);
    part->boundary = boundary_;
    part->body = std::move(body);
    part->bodyContentLength = length;
    bodyStream_->appendHTTPBodyPart(std::move(part));
}

bool HNStreamingMultipartFormData::appendPartWithFileURL(const NSURL& fileURL,
                                                         std::string_view name, NSError* error) {
    return appendPartWithFileURL(fileURL, name, fileURL.lastPathComponent(),
                                 hn::detail::contentTypeForPathExtension(fileURL.pathExtension()),
                                 error);
}

bool HNStreamingMultipartFormData::appendPartWithFileURL(const NSURL& fileURL,
                                                         std::string_view name,
                                                         std::string_view fileName,
                                                         std::string_view mimeType,
                                                         NSError* error) {
    // The checks run before anything is appended, so a false return leaves the form as it was. The
    // error is written only when the caller passed a place for it.
    if (!fileURL.isFileURL()) {
        if (error) *error = fileURLError("Expected URL to be a file URL");
        return false;
    }
    const std::string path = fileURL.path();
    auto files = NSFileManager::defaultManager();
    if (!files->fileExistsAtPath(path)) {
        if (error) *error = fileURLError("File URL not reachable.");
        return false;
    }
    NSError fileError;
    const std::optional<Value> attributes = files->attributesOfItemAtPath(path, &fileError);
    if (!attributes) {
        if (error) *error = std::move(fileError);
        return false;
    }
    // The size is read now but the file is read during the upload, so the file must keep its size
    // until then. A missing or negative size becomes 0, since casting a negative number to
    // uint64_t would give a huge length.
    const int64_t size = (*attributes)["NSFileSize"].integerValue();
    appendPart(fileHeaders(name, fileName, mimeType), fileURL,
               size > 0 ? static_cast<uint64_t>(size) : 0);
    return true;
}

void HNStreamingMultipartFormData::appendPartWithInputStream(
    std::shared_ptr<NSInputStream> inputStream, std::string_view name, std::string_view fileName,
    uint64_t length, std::string_view mimeType) {
    appendPart(fileHeaders(name, fileName, mimeType), std::move(inputStream), length);
}

void HNStreamingMultipartFormData::appendPartWithFileData(Data data, std::string_view name,
                                                          std::string_view fileName,
                                                          std::string_view mimeType) {
    appendPartWithHeaders(fileHeaders(name, fileName, mimeType), std::move(data));
}

void HNStreamingMultipartFormData::appendPartWithFormData(Data data, std::string_view name) {
    HTTPHeaderFields headers;
    headers.setValue("form-data; name=" + quotedDispositionValue(name), "Content-Disposition");
    appendPartWithHeaders(std::move(headers), std::move(data));
}

void HNStreamingMultipartFormData::appendPartWithHeaders(HTTPHeaderFields headers, Data body) {
    // Read before the next line moves the data out of body.
    const uint64_t length = body.length();
    appendPart(std::move(headers), std::make_shared<const Data>(std::move(body)), length);
}

void HNStreamingMultipartFormData::throttleBandwidthWithPacketSize(uint64_t numberOfBytes,
                                                                   NSTimeInterval delay) {
    bodyStream_->setNumberOfBytesInPacket(numberOfBytes);
    bodyStream_->setDelay(delay);
}

NSMutableURLRequest HNStreamingMultipartFormData::requestByFinalizingMultipartFormData() {
    if (bodyStream_->isEmpty()) return request_;
    // Done before contentLength() is read below, so that the announced length is taken with the
    // opening and closing boundaries in place.
    bodyStream_->setInitialAndFinalBoundaries();
    request_.setHTTPBodyStream(bodyStream_);
    request_.setValue("multipart/form-data; boundary=" + boundary_, "Content-Type");
    request_.setValue(std::to_string(bodyStream_->contentLength()), "Content-Length");
    return request_;
}
