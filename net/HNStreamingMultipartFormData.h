#pragma once

#include <memory>
#include <string>

#include "net/HNMultipartBodyStream.h"
#include "net/HNMultipartFormData.h"
#include "platform/urlloading/NSURLRequest.h"

// Builds a multipart/form-data upload: collects parts into an HNMultipartBodyStream and,
// once finished, hands back the request with that stream as its body.
//
// The boundary is "Boundary+" and sixteen upper-case hex digits from the secure random
// source, fixed at creation. Boundary lines and headers are encoded in stringEncoding
// (UTF-8 from the request serializer).
//
// Thread: one thread builds; the finished request's stream is then read by the loader.
class HNStreamingMultipartFormData : public HNMultipartFormData {
public:
    // A form for a copy of the request, with a fresh boundary and no parts.
    HNStreamingMultipartFormData(const NSURLRequest& request, NSStringEncoding encoding);

    const NSMutableURLRequest& request() const { return request_; }
    NSStringEncoding stringEncoding() const { return stringEncoding_; }
    const std::string& boundary() const { return boundary_; }
    const std::shared_ptr<HNMultipartBodyStream>& bodyStream() const { return bodyStream_; }

    bool appendPartWithFileURL(const NSURL& fileURL, std::string_view name,
                               NSError* error = nullptr) override;
    bool appendPartWithFileURL(const NSURL& fileURL, std::string_view name,
                               std::string_view fileName, std::string_view mimeType,
                               NSError* error = nullptr) override;
    void appendPartWithInputStream(std::shared_ptr<NSInputStream> inputStream,
                                   std::string_view name, std::string_view fileName,
                                   uint64_t length, std::string_view mimeType) override;
    void appendPartWithFileData(Data data, std::string_view name, std::string_view fileName,
                                std::string_view mimeType) override;
    void appendPartWithFormData(Data data, std::string_view name) override;
    void appendPartWithHeaders(HTTPHeaderFields headers, Data body) override;
    void throttleBandwidthWithPacketSize(uint64_t numberOfBytes, NSTimeInterval delay) override;

    // The request, unchanged when no part was appended. Otherwise with the body stream
    // as its body, "Content-Type: multipart/form-data; boundary=<boundary>" and
    // "Content-Length" the stream's contentLength().
    NSMutableURLRequest requestByFinalizingMultipartFormData();

private:
    void appendPart(HTTPHeaderFields headers, HNHTTPBodyPart::Body body, uint64_t length);

    NSMutableURLRequest request_;
    NSStringEncoding stringEncoding_;
    std::string boundary_;
    std::shared_ptr<HNMultipartBodyStream> bodyStream_;
};
