// Groups: layout (byte-exact bodies for one field, one file part and several parts, read
// in 1-byte and 32 KB pieces, with Content-Length equal to the bytes); boundary (its form,
// two forms differ); empty form; file parts from URLs (names, MIME types, errors);
// Content-Disposition escaping; declared lengths of stream parts.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "net/HNStreamingMultipartFormData.h"
#include "net/HNURLRequestSerialization.h"
#include "platform/urlloading/NSURLError.h"
#include "tests/support/TemporaryDirectory.h"

namespace {

// Every byte of the stream, read in pieces of the given size; "<failed>" on -1.
std::string readBody(const std::shared_ptr<NSInputStream>& stream, size_t piece) {
    // The stream is opened here and read to its end, so one stream serves for one call; a second
    // pass needs a new form.
    stream->open();
    std::string out;
    std::vector<uint8_t> buffer(piece);
    for (;;) {
        const NSInteger n = stream->read(buffer.data(), buffer.size());
        // An error throws away what was collected, so a stream that breaks halfway cannot pass for
        // a merely shorter body in the comparison.
        if (n < 0) return "<failed>";
        if (n == 0) return out;
        // A read may return fewer bytes than asked for, so only the first n bytes of the buffer
        // are taken; the rest may be left over from the read before.
        out.append(reinterpret_cast<const char*>(buffer.data()), static_cast<size_t>(n));
    }
}

// The text with every "{B}" replaced by the boundary.
std::string withBoundary(std::string text, const std::string& boundary) {
    // The search goes on from the place just replaced, not from behind it. That ends because a
    // boundary is "Boundary+" and hex digits and so holds no "{B}" of its own.
    for (size_t at = text.find("{B}"); at != std::string::npos; at = text.find("{B}", at))
        text.replace(at, 3, boundary);
    return text;
}

// Nothing here sends the request, so no server has to listen at the address. POST is set so that a
// test can see the method survive finalizing.
NSMutableURLRequest uploadRequest() {
    NSMutableURLRequest request(NSURL::URLWithString("http://127.0.0.1/vesk/upload"));
    request.setHTTPMethod("POST");
    return request;
}

}  // namespace

// Each case is built and read once per piece size. The expected text pins the framing: the first
// delimiter has no line break before it, each later one does, and the closing one ends in "--" and
// a line break.
TEST(HNStreamingMultipartFormDataTest, BodiesAreByteExactInAnyReadSize) {
    // Bytes with a NUL and a line that looks like a closing boundary.
    static constexpr char kJPEG[] =
        "\xFF\xD8\xFF\xE0\x00\x10JFIF\r\n--Boundary+0123456789ABCDEF--\r\n";
    // The length is passed explicitly because the bytes contain a NUL: built from the bare
    // pointer, the string would stop after the first four bytes. The 1 taken off is the literal's
    // own terminating NUL.
    const std::string jpeg(kJPEG, sizeof kJPEG - 1);
    struct Case {
        const char* name;
        // A function rather than a finished form, because each piece size needs a form of its own
        // with a fresh boundary and an unread stream.
        std::function<void(HNMultipartFormData&)> build;
        std::string body;  // "{B}" stands for the boundary
    };
    const Case cases[] = {
        {.name = "one field",
         .build =
             [](HNMultipartFormData& f) { f.appendPartWithFormData(Data::fromString("1"), "a"); },
         .body = "--{B}\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n--{B}--\r\n"},
        {.name = "one file part",
         .build =
             [&](HNMultipartFormData& f) {
                 f.appendPartWithFileData(Data::fromString(jpeg), "pic", "pic.jpg", "image/jpeg");
             },
         .body = "--{B}\r\nContent-Disposition: form-data; name=\"pic\"; filename=\"pic.jpg\"\r\n"
                 "Content-Type: image/jpeg\r\n\r\n" +
                 jpeg + "\r\n--{B}--\r\n"},
        {.name = "several parts, one of them empty",
         .build =
             [&](HNMultipartFormData& f) {
                 f.appendPartWithFormData(Data::fromString("1"), "a");
                 // An empty part keeps its headers, blank line and delimiter. In the expected text
                 // the blank line is followed at once by the line break that opens the next
                 // delimiter.
                 f.appendPartWithFormData(Data(), "empty");
                 // With headers given by the caller, no Content-Disposition is added: the expected
                 // part has the X-Kind line alone.
                 f.appendPartWithHeaders(HTTPHeaderFields{{"X-Kind", "raw"}},
                                         Data::fromString("r"));
                 f.appendPartWithFileData(Data::fromString(jpeg), "pic", "pic.jpg", "image/jpeg");
             },
         .body =
             "--{B}\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1"
             "\r\n--{B}\r\nContent-Disposition: form-data; name=\"empty\"\r\n\r\n"
             "\r\n--{B}\r\nX-Kind: raw\r\n\r\nr"
             "\r\n--{B}\r\nContent-Disposition: form-data; name=\"pic\"; filename=\"pic.jpg\"\r\n"
             "Content-Type: image/jpeg\r\n\r\n" +
             jpeg + "\r\n--{B}--\r\n"},
    };
    for (const Case& c : cases) {
        // Reads of 1 byte split every header and delimiter across calls, 7 makes pieces end at odd
        // places inside them, and 32768 exceeds each body here, so a single read has room for
        // several parts.
        for (size_t piece : {size_t(1), size_t(7), size_t(32768)}) {
            SCOPED_TRACE(std::string(c.name) + ", reads of " + std::to_string(piece));
            HNStreamingMultipartFormData form(uploadRequest(), NSUTF8StringEncoding);
            c.build(form);
            const NSMutableURLRequest request = form.requestByFinalizingMultipartFormData();
            ASSERT_TRUE(request.HTTPBodyStream());
            const std::string body = readBody(request.HTTPBodyStream(), piece);
            EXPECT_EQ(body, withBoundary(c.body, form.boundary()));
            // The header is set at finalizing, before a byte is read, so it must be worked out
            // from the parts. With a boundary of 25 characters the "one field" body is 29 bytes of
            // opening delimiter line, 44 of headers with the blank line, 1 of value and 33 of
            // closing delimiter, 107 in all.
            EXPECT_EQ(request.valueForHTTPHeaderField("Content-Length"),
                      std::to_string(body.size()));
            EXPECT_EQ(request.valueForHTTPHeaderField("Content-Type"),
                      "multipart/form-data; boundary=" + form.boundary());
            EXPECT_EQ(request.HTTPMethod(), "POST");
        }
    }
}

TEST(HNStreamingMultipartFormDataTest, BoundaryIsFreshRandomHexPerForm) {
    HNStreamingMultipartFormData first(uploadRequest(), NSUTF8StringEncoding);
    HNStreamingMultipartFormData second(uploadRequest(), NSUTF8StringEncoding);
    // "Boundary+" and sixteen upper-case hex digits.
    auto wellFormed = [](const std::string& b) {
        // The 25 characters are the 9 of the prefix and 16 digits. The digit check starts at index
        // 9, since the prefix itself has characters that are not hex digits.
        return b.size() == 25 && b.starts_with("Boundary+") &&
               b.find_first_not_of("0123456789ABCDEF", 9) == std::string::npos;
    };
    EXPECT_TRUE(wellFormed(first.boundary())) << first.boundary();
    EXPECT_TRUE(wellFormed(second.boundary())) << second.boundary();
    EXPECT_NE(first.boundary(), second.boundary());
}

// Without parts there is no body to describe, so finalizing sets neither a stream nor the two
// headers; a multipart type with nothing behind it would announce a body that does not exist.
TEST(HNStreamingMultipartFormDataTest, EmptyFormLeavesTheRequestAlone) {
    HNStreamingMultipartFormData form(uploadRequest(), NSUTF8StringEncoding);
    const NSMutableURLRequest request = form.requestByFinalizingMultipartFormData();
    EXPECT_FALSE(request.HTTPBodyStream());
    EXPECT_FALSE(request.HTTPBody());
    EXPECT_FALSE(request.valueForHTTPHeaderField("Content-Type"));
    EXPECT_FALSE(request.valueForHTTPHeaderField("Content-Length"));
}

// With only a URL and a field name given, the file name is the last path component and the type
// follows from the extension, whatever its case: "Scan.PNG" counts as PNG. An unknown extension,
// or none, gives application/octet-stream.
TEST(HNStreamingMultipartFormDataTest, FilePartsTakeNameTypeAndSizeFromTheFile) {
    TemporaryDirectory folder;
    struct Case {
        const char* file;
        std::string type;
    };
    const Case cases[] = {
        {.file = "photo.jpg", .type = "image/jpeg"},
        {.file = "Scan.PNG", .type = "image/png"},
        {.file = "notes.vesk-draft", .type = "application/octet-stream"},
        {.file = "README", .type = "application/octet-stream"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = folder.path() + "/" + c.file;
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file. The contents are therefore on disk before the append below looks at the size.
        std::ofstream(path, std::ios::binary) << "contents of " << c.file;
        HNStreamingMultipartFormData form(uploadRequest(), NSUTF8StringEncoding);
        NSError error;
        ASSERT_TRUE(form.appendPartWithFileURL(NSURL::fileURLWithPath(path), "doc", &error));
        // The size is read when the part is appended.
        std::ofstream(path, std::ios::binary | std::ios::app) << "";
        const NSMutableURLRequest request = form.requestByFinalizingMultipartFormData();
        EXPECT_EQ(
            readBody(request.HTTPBodyStream(), 32768),
            withBoundary("--{B}\r\nContent-Disposition: form-data; name=\"doc\"; filename=\"" +
                             std::string(c.file) + "\"\r\nContent-Type: " + c.type +
                             "\r\n\r\ncontents of " + c.file + "\r\n--{B}--\r\n",
                         form.boundary()));
    }
}

TEST(HNStreamingMultipartFormDataTest, UnusableFileURLsAppendNothing) {
    TemporaryDirectory folder;
    struct Case {
        const char* name;
        NSURL url;
        std::string reason;
    };
    const Case cases[] = {
        {.name = "web URL",
         .url = *NSURL::URLWithString("http://127.0.0.1/pic.jpg"),
         .reason = "Expected URL to be a file URL"},
        {.name = "missing file",
         .url = NSURL::fileURLWithPath(folder.path() + "/gone.jpg"),
         .reason = "File URL not reachable."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HNStreamingMultipartFormData form(uploadRequest(), NSUTF8StringEncoding);
        NSError error;
        // Name and type are passed in, so the refusal can come only from the URL and not from a
        // failed lookup of either.
        EXPECT_FALSE(form.appendPartWithFileURL(c.url, "pic", "pic.jpg", "image/jpeg", &error));
        EXPECT_EQ(error.domain, HNURLRequestSerializationErrorDomain);
        EXPECT_EQ(error.code, NSURLErrorBadURL);
        EXPECT_EQ(error.localizedFailureReason(), c.reason);
        // A refused file must not leave a half-added part behind, such as headers without
        // contents. The form is new for each case, so an empty stream here speaks for this URL
        // alone.
        EXPECT_TRUE(form.bodyStream()->isEmpty());
        EXPECT_FALSE(form.appendPartWithFileURL(c.url, "pic"));  // no error pointer: no crash
    }
}

// Caller text must not end the quoted value or start a header line of its own.
TEST(HNStreamingMultipartFormDataTest, DispositionValuesCannotAddHeaders) {
    HNStreamingMultipartFormData form(uploadRequest(), NSUTF8StringEncoding);
    // Quotes become %22, carriage returns %0D and line feeds %0A, while spaces, colons and slashes
    // stay as they are. The field name has both line-break characters and gives %0D%0A; the file
    // name has a lone line feed and gives just %0A.
    form.appendPartWithFileData(Data::fromString("x"), "a\"b\r\nX-Injected: 1",
                                "evil\".jpg\nContent-Type: text/html", "image/jpeg");
    const std::string body =
        readBody(form.requestByFinalizingMultipartFormData().HTTPBodyStream(), 32768);
    EXPECT_EQ(body, withBoundary("--{B}\r\nContent-Disposition: form-data; "
                                 "name=\"a%22b%0D%0AX-Injected: 1\"; "
                                 "filename=\"evil%22.jpg%0AContent-Type: text/html\"\r\n"
                                 "Content-Type: image/jpeg\r\n\r\nx\r\n--{B}--\r\n",
                                 form.boundary()));
}

TEST(HNStreamingMultipartFormDataTest, StreamPartsCountTheirDeclaredLength) {
    HNStreamingMultipartFormData form(uploadRequest(), NSUTF8StringEncoding);
    // A stream cannot say how long it is, so the caller declares it: 10, matching the ten digits.
    // Content-Length rests on that number, which is why it has to agree with what the stream
    // delivers.
    form.appendPartWithInputStream(
        NSInputStream::inputStreamWithData(Data::fromString("0123456789")), "log", "log.txt", 10,
        "text/plain");
    const NSMutableURLRequest request = form.requestByFinalizingMultipartFormData();
    const std::string expected = withBoundary(
        "--{B}\r\nContent-Disposition: form-data; name=\"log\"; filename=\"log.txt\"\r\n"
        "Content-Type: text/plain\r\n\r\n0123456789\r\n--{B}--\r\n",
        form.boundary());
    // The length is compared before the stream is read, so it cannot have been counted from
    // delivered bytes. The reads of 3 that follow do not divide the 10 content bytes evenly, so
    // some pieces span contents and framing.
    EXPECT_EQ(request.valueForHTTPHeaderField("Content-Length"), std::to_string(expected.size()));
    EXPECT_EQ(readBody(request.HTTPBodyStream(), 3), expected);
}
