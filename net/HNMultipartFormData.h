#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/foundation/Data.h"
#include "platform/foundation/NSDate.h"
#include "platform/foundation/NSError.h"
#include "platform/foundation/NSURL.h"
#include "platform/urlloading/HTTPHeaderFields.h"
#include "platform/urlloading/NSInputStream.h"

// What a multipart request's construction block receives: the form being built. Each
// append adds exactly one part at the end of the body; nothing is read ahead of time,
// file and stream contents are read while the request is sent.
//
// Names and file names go into the part's "Content-Disposition" between double
// quotes, with '"', CR and LF written as %22, %0D and %0A, so caller text can neither
// end the quoted value nor start a header line of its own.
//
//     [](HNMultipartFormData& form) {
//         form.appendPartWithFileData(jpeg, "pic", "pic.jpg", "image/jpeg");
//     }
class HNMultipartFormData {
public:
    virtual ~HNMultipartFormData() = default;

    // A file part named after the file's last path component, with the MIME type of its
    // extension ("application/octet-stream" when the extension is unknown). False, with
    // the error, as the next form says.
    virtual bool appendPartWithFileURL(const NSURL& fileURL, std::string_view name,
                                       NSError* error = nullptr) = 0;
    // A file part; its length is the file's size now. Appends nothing and answers false
    // for a URL that is not a file URL or a file that does not exist (error domain
    // HNURLRequestSerializationErrorDomain, code NSURLErrorBadURL, the reason under
    // NSLocalizedFailureReasonErrorKey), or whose attributes cannot be read (the file
    // system's error).
    virtual bool appendPartWithFileURL(const NSURL& fileURL, std::string_view name,
                                       std::string_view fileName, std::string_view mimeType,
                                       NSError* error = nullptr) = 0;
    // A part read from the stream, declared as length bytes. The stream must deliver
    // exactly that many bytes when the body is sent, or the upload fails.
    virtual void appendPartWithInputStream(std::shared_ptr<NSInputStream> inputStream,
                                           std::string_view name, std::string_view fileName,
                                           uint64_t length, std::string_view mimeType) = 0;
    // A file part from bytes in memory.
    virtual void appendPartWithFileData(Data data, std::string_view name, std::string_view fileName,
                                        std::string_view mimeType) = 0;
    // A form field: "Content-Disposition: form-data; name=..." and the bytes.
    virtual void appendPartWithFormData(Data data, std::string_view name) = 0;
    // A part with exactly these header lines, in their order, and the bytes.
    virtual void appendPartWithHeaders(HTTPHeaderFields headers, Data body) = 0;
    // Slows the body down: a read of the body stops taking parts once it holds
    // numberOfBytes, and every part read is followed by a sleep of delay seconds (on the
    // reading thread, on the kit's clock).
    virtual void throttleBandwidthWithPacketSize(uint64_t numberOfBytes, NSTimeInterval delay) = 0;
};
