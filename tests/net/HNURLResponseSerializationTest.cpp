// Groups: the failure table (status x content type x body, for the JSON and the plain
// serializer); text encodings; null removal; error chaining; copies and archives.
#include <gtest/gtest.h>

#include "net/HNURLResponseSerialization.h"
#include "platform/foundation/NSJSONSerialization.h"
#include "platform/foundation/NSKeyedArchiver.h"
#include "platform/foundation/NSKeyedUnarchiver.h"
#include "platform/urlloading/NSURLError.h"

namespace {

// Dereferenced during static initialisation, before the tests run, so the literal has to parse.
// Nothing here connects to it: the replies are built in memory, and the address matters where a
// test compares the failing URL stored in an error.
const NSURL kFeedURL = *NSURL::URLWithString("http://127.0.0.1:8080/api/feed");

// An empty contentType leaves the header out altogether instead of sending a blank one. The status
// 999 check further down uses this to get a reply that names no type.
std::shared_ptr<const NSURLResponse> feedReply(int64_t status, const std::string& contentType) {
    HTTPHeaderFields fields;
    if (!contentType.empty()) fields.setValue(contentType, "Content-Type");
    return std::make_shared<NSHTTPURLResponse>(kFeedURL, status, "HTTP/1.1", fields);
}

// Fragments are allowed so that a bare top-level value such as null parses too. The result is
// dereferenced unchecked, so callers must pass valid JSON.
Value json(std::string_view text) {
    return *NSJSONSerialization::JSONObjectWithData(
        text, NSJSONSerialization::NSJSONReadingAllowFragments);
}

}  // namespace

// When two checks fail, the later one ends up on top and the earlier one becomes its underlying
// error. A 500 HTML reply gives -1011 over -1016, so the status is reported over the type; a 400
// whose body is "oops" gives the JSON read error over -1011, so decoding still runs after a
// refused status.
TEST(HNURLResponseSerializationTest, JSONFailureTable) {
    struct Case {
        const char* name;
        int64_t status;
        std::string contentType;
        // Absent and empty are different inputs: nullopt becomes a null Data pointer, while an
        // empty string becomes a Data with no bytes.
        std::optional<std::string> body = std::nullopt;
        std::optional<std::string> object = std::nullopt;  // JSON text of the expected object
        int64_t code = 0;                                  // 0: no error
        // 0 means that no underlying error is expected, which also covers the rows that expect no
        // error.
        int64_t underlyingCode = 0;
    };
    // Empty, single-space and absent bodies give neither an object nor a decoding error, even for
    // text/plain, which the JSON serializer does not accept. With status 400 the single space
    // still yields -1011, so a blank body does not hide a bad status. Bytes that are not UTF-8
    // report -1016, whereas readable text with bad syntax reports kReadErrorCode.
    const Case cases[] = {
        {.name = "200 JSON",
         .status = 200,
         .contentType = "application/json",
         .body = R"({"a":1})",
         .object = R"({"a":1})"},
        {.name = "400 JSON error body",
         .status = 400,
         .contentType = "application/json",
         .body = R"({"errormsg":"bad"})",
         .object = R"({"errormsg":"bad"})",
         .code = -1011},
        {.name = "400, body not JSON",
         .status = 400,
         .contentType = "application/json",
         .body = "oops",
         .code = NSJSONSerialization::kReadErrorCode,
         .underlyingCode = -1011},
        {.name = "200 HTML",
         .status = 200,
         .contentType = "text/html",
         .body = "<p>hi</p>",
         .code = -1016},
        {.name = "500 HTML",
         .status = 500,
         .contentType = "text/html",
         .body = "<p>hi</p>",
         .code = -1011,
         .underlyingCode = -1016},
        {.name = "200 plain text, empty", .status = 200, .contentType = "text/plain", .body = ""},
        {.name = "204 JSON, empty", .status = 204, .contentType = "application/json", .body = ""},
        {.name = "200 JSON, one space",
         .status = 200,
         .contentType = "application/json",
         .body = " "},
        {.name = "400 JSON, one space",
         .status = 400,
         .contentType = "application/json",
         .body = " ",
         .code = -1011},
        {.name = "200 JSON, no body", .status = 200, .contentType = "application/json"},
        {.name = "200 JSON, not UTF-8",
         .status = 200,
         .contentType = "application/json",
         .body = "{\"a\":\"\xC3\"}",
         .code = -1016},
        {.name = "400 JSON, not UTF-8",
         .status = 400,
         .contentType = "application/json",
         .body = "\xFF",
         .code = -1016,
         .underlyingCode = -1011},
        {.name = "200 JSON, syntax error",
         .status = 200,
         .contentType = "text/json",
         .body = "{",
         .code = NSJSONSerialization::kReadErrorCode},
        {.name = "200 javascript, array",
         .status = 200,
         .contentType = "text/javascript",
         .body = "[1,2]",
         .object = "[1,2]"},
    };
    // One serializer handles the whole table, so the rows also rely on a call leaving nothing
    // behind that changes the next result.
    auto serializer = HNJSONResponseSerializer::serializer();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared outside the call so that the pointer passed below stays valid while the
        // serializer reads the bytes.
        std::optional<Data> body;
        if (c.body) body = Data::fromString(*c.body);
        std::optional<NSError> error;
        HNResponseObject object = serializer->responseObjectForResponse(
            feedReply(c.status, c.contentType), body ? &*body : nullptr, &error);
        if (c.object) {
            // The value is dereferenced on the next line, so a missing one has to stop here.
            // ASSERT returns from the whole test, so the remaining rows are then skipped.
            ASSERT_TRUE(object.value());
            EXPECT_EQ(*object.value(), json(*c.object));
        } else {
            EXPECT_TRUE(object.isNone());
        }
        // A missing error counts as code 0, which lets one comparison cover both the rows that
        // fail and those that succeed.
        EXPECT_EQ(error ? error->code : 0, c.code);
        const NSError* underlying = error ? error->underlyingError() : nullptr;
        EXPECT_EQ(underlying ? underlying->code : 0, c.underlyingCode);
    }
}

// A refused status does not stop decoding: the caller gets the server's own message as an object,
// and an error that carries the URL, the response and the raw body for later inspection.
TEST(HNURLResponseSerializationTest, RefusedStatusCarriesReplyBodyAndMessage) {
    const Data body = Data::fromString(R"({"errormsg":"wrong password"})");
    auto response = feedReply(400, "application/json");
    std::optional<NSError> error;
    auto object =
        HNJSONResponseSerializer::serializer()->responseObjectForResponse(response, &body, &error);
    ASSERT_TRUE(object.value());
    EXPECT_EQ((*object.value())["errormsg"].asString(), "wrong password");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain, "com.vesknet.error.serialization.response");
    EXPECT_EQ(error->code, NSURLErrorBadServerResponse);
    EXPECT_EQ(error->localizedDescription(), "Request failed: bad request (400)");
    const auto* failingURL = error->objectForKey<NSURL>(NSURLErrorFailingURLErrorKey);
    ASSERT_TRUE(failingURL);
    EXPECT_EQ(failingURL->absoluteString(), kFeedURL.absoluteString());
    const auto* carried = error->objectForKey<std::shared_ptr<const NSURLResponse>>(
        "com.vesknet.serialization.response.error.response");
    ASSERT_TRUE(carried);
    // Comparing shared pointers compares addresses, so the error must carry the very response
    // object passed in, not an equal copy.
    EXPECT_EQ(*carried, response);
    const auto* data = error->objectForKey<Data>("com.vesknet.serialization.response.error.data");
    ASSERT_TRUE(data);
    EXPECT_EQ(*data, body);

    // Without an error out-parameter a refused reply gives nothing.
    EXPECT_TRUE(HNJSONResponseSerializer::serializer()
                    ->responseObjectForResponse(response, &body, nullptr)
                    .isNone());
}

TEST(HNURLResponseSerializationTest, RefusedContentTypeNamesTheType) {
    const Data body = Data::fromString("<html></html>");
    std::optional<NSError> error;
    auto object = HNJSONResponseSerializer::serializer()->responseObjectForResponse(
        feedReply(200, "text/html; charset=utf-8"), &body, &error);
    EXPECT_TRUE(object.isNone());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, NSURLErrorCannotDecodeContentData);
    // The charset parameter is cut off before the type goes into the message: "text/html;
    // charset=utf-8" is reported as "text/html".
    EXPECT_EQ(error->localizedDescription(),
              "Request failed: unacceptable content-type: text/html");
    EXPECT_TRUE(HNErrorIsContentTypeRejection(error));
}

// The error out-parameter is both input and output. Valid replies leave it as it was, a decoding
// failure wraps it, and a refused type with an empty body clears it. The steps share one variable,
// so their order matters.
TEST(HNURLResponseSerializationTest, ValidationLeavesTheCallersErrorWhenValid) {
    const Data body = Data::fromString(R"({"ok":1})");
    const NSError callers("caller", 7);
    std::optional<NSError> error = callers;
    auto serializer = HNJSONResponseSerializer::serializer();
    EXPECT_TRUE(serializer->validateResponse(feedReply(200, "application/json"), &body, &error));
    EXPECT_TRUE(
        serializer->responseObjectForResponse(feedReply(200, "application/json"), &body, &error)
            .value());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain, "caller");

    // A decoding error goes on top of what the caller had.
    const Data broken = Data::fromString("{");
    // At this point error still holds "caller" from the successful calls, so the read error must
    // wrap it instead of replacing it.
    serializer->responseObjectForResponse(feedReply(200, "application/json"), &broken, &error);
    ASSERT_TRUE(error && error->underlyingError());
    EXPECT_EQ(error->code, NSJSONSerialization::kReadErrorCode);
    EXPECT_EQ(error->underlyingError()->domain, "caller");

    // A type refused with an empty body is invalid without an error.
    std::optional<NSError> none = callers;
    const Data empty;
    EXPECT_FALSE(serializer->validateResponse(feedReply(200, "text/plain"), &empty, &none));
    // The variable started out as the caller's error, so finding nullopt proves that it was
    // cleared and not just left alone.
    EXPECT_EQ(none, std::nullopt);
}

// A plain NSURLResponse has no HTTP status or header fields, and its text/html type, refused in an
// HTTP reply, is not held against it. The body is still parsed as JSON.
TEST(HNURLResponseSerializationTest, ReplyOfAnotherKindIsAlwaysValid) {
    auto response = std::make_shared<NSURLResponse>(kFeedURL, "text/html", 7, std::nullopt);
    const Data body = Data::fromString("[true]");
    std::optional<NSError> error;
    auto object =
        HNJSONResponseSerializer::serializer()->responseObjectForResponse(response, &body, &error);
    ASSERT_TRUE(object.value());
    EXPECT_EQ(*object.value(), json("[true]"));
    EXPECT_FALSE(error);
}

TEST(HNURLResponseSerializationTest, PlainSerializerReturnsTheBytesAndReportsTheStatus) {
    const Data body = Data::fromString("<p>not found</p>");
    auto serializer = HNHTTPResponseSerializer::serializer();
    // 299 and 300 sit on either side of the upper limit of the default status range: 299 passes
    // and 300 gives -1011. The body comes back in both cases.
    for (int64_t status : {200, 299, 300, 404}) {
        SCOPED_TRACE(status);
        std::optional<NSError> error;
        auto object =
            serializer->responseObjectForResponse(feedReply(status, "text/html"), &body, &error);
        ASSERT_TRUE(object.data());
        EXPECT_EQ(*object.data(), body);
        EXPECT_EQ(error ? error->code : 0, status < 300 ? 0 : -1011);
    }
    // The loop above accepted text/html because this serializer starts with no list of types.
    // Setting one turns the type check on, and the same 200 reply now gives -1016.
    serializer->setAcceptableContentTypes(std::set<std::string>{"image/png"});
    std::optional<NSError> error;
    auto object = serializer->responseObjectForResponse(feedReply(200, "text/html"), &body, &error);
    EXPECT_EQ(*object.data(), body) << "the bytes come back even when refused";
    EXPECT_EQ(error->code, -1016);
    // nullopt in a setting switches that check off, so status 999 without a Content-Type header
    // passes. An empty set would be a different value.
    serializer->setAcceptableStatusCodes(std::nullopt);
    serializer->setAcceptableContentTypes(std::nullopt);
    EXPECT_TRUE(serializer->validateResponse(feedReply(999, ""), &body, nullptr));
}

// The charset in the reply comes before the serializer's own encoding, which is the fallback when
// the reply names none or names one that is unknown.
TEST(HNURLResponseSerializationTest, HonoursTheCharsetTheReplyNames) {
    struct Case {
        const char* name;
        std::string contentType;
        NSStringEncoding stringEncoding = NSUTF8StringEncoding;
        Data body;
        bool decoded;
    };
    // 0xE9 is é in Latin-1. In UTF-8 the same byte opens a three-byte sequence, but a quotation
    // mark follows it here, so the text is invalid and the third row must fail.
    const Data latin1{'{', '"', 'n', '"', ':', '"', 'c', 'a', 'f', 0xE9, '"', '}'};
    const Case cases[] = {
        {.name = "Latin-1 named",
         .contentType = "application/json; charset=iso-8859-1",
         .body = latin1,
         .decoded = true},
        {.name = "Latin-1 as the default",
         .contentType = "application/json",
         .stringEncoding = NSISOLatin1StringEncoding,
         .body = latin1,
         .decoded = true},
        {.name = "Latin-1 bytes read as UTF-8",
         .contentType = "application/json",
         .body = latin1,
         .decoded = false},
        {.name = "unknown charset falls back",
         .contentType = "application/json; charset=x-moon",
         .stringEncoding = NSISOLatin1StringEncoding,
         .body = latin1,
         .decoded = true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new serializer for each row keeps one row's encoding from reaching the next, since
        // most rows rely on their own setting.
        auto serializer = HNJSONResponseSerializer::serializer();
        serializer->setStringEncoding(c.stringEncoding);
        std::optional<NSError> error;
        auto object =
            serializer->responseObjectForResponse(feedReply(200, c.contentType), &c.body, &error);
        if (c.decoded) {
            EXPECT_FALSE(error);
            ASSERT_TRUE(object.value());
            // The decoded string is held as UTF-8, so the single Latin-1 byte E9 comes out as the
            // two bytes C3 A9.
            EXPECT_EQ((*object.value())["n"].asString(), "caf\xC3\xA9");
        } else {
            // Bytes that are no text in the encoding fail to decode.
            EXPECT_TRUE(object.isNone());
            ASSERT_TRUE(error);
            EXPECT_EQ(error->domain, HNURLResponseSerializationErrorDomain);
            EXPECT_EQ(error->code, NSURLErrorCannotDecodeContentData);
        }
    }
}

// Null removal drops members of objects but keeps elements of arrays, whose positions would
// otherwise shift. Here "a", "d" and "g" go, both arrays keep their nulls, and "f" stays as an
// empty object because it was not null itself.
TEST(HNURLResponseSerializationTest, RemovesNullMembersAtEveryDepth) {
    const Data body =
        Data::fromString(R"({"a":null,"b":1,"c":[null,{"d":null,"e":[null]}],"f":{"g":null}})");
    auto serializer = HNJSONResponseSerializer::serializer();
    serializer->setRemovesKeysWithNullValues(true);
    auto object =
        serializer->responseObjectForResponse(feedReply(200, "application/json"), &body, nullptr);
    ASSERT_TRUE(object.value());
    EXPECT_EQ(*object.value(), json(R"({"b":1,"c":[null,{"e":[null]}],"f":{}})"));
    // Called directly, without a serializer: an array of nulls and a bare null are not object
    // members, so both come back unchanged.
    EXPECT_EQ(HNJSONObjectWithoutNullValues(json("[null,null]"), 0), json("[null,null]"));
    EXPECT_EQ(HNJSONObjectWithoutNullValues(json("null"), 1), json("null"));
}

TEST(HNURLResponseSerializationTest, ChainsErrorsWithoutLosingEither) {
    const NSError top("top", 1), below("below", 2);
    // With one side missing, the other is returned as it is, and two missing errors give nullopt,
    // so callers can chain without checking first.
    EXPECT_EQ(HNErrorChainedToUnderlyingError(std::nullopt, below)->domain, "below");
    EXPECT_EQ(HNErrorChainedToUnderlyingError(top, std::nullopt)->domain, "top");
    EXPECT_EQ(HNErrorChainedToUnderlyingError(std::nullopt, std::nullopt), std::nullopt);
    auto chained = HNErrorChainedToUnderlyingError(top, below);
    ASSERT_TRUE(chained && chained->underlyingError());
    EXPECT_EQ(chained->underlyingError()->domain, "below");
    // An error that already has one keeps it.
    auto again = HNErrorChainedToUnderlyingError(*chained, NSError("third", 3));
    // The existing link wins and the third error is dropped: it neither replaces "below" nor goes
    // underneath it.
    EXPECT_EQ(again->underlyingError()->domain, "below");

    NSError rejection(HNURLResponseSerializationErrorDomain, -1016);
    EXPECT_TRUE(HNErrorIsContentTypeRejection(rejection));
    // The chain is top, then below, then the rejection, so looking at the first underlying error
    // alone would miss it; the search has to follow the links down.
    EXPECT_TRUE(HNErrorIsContentTypeRejection(
        HNErrorChainedToUnderlyingError(top, HNErrorChainedToUnderlyingError(below, rejection))))
        << "found two levels down";
    // The code matches but the domain does not, so it is no content-type rejection. Both have to
    // agree.
    EXPECT_FALSE(HNErrorIsContentTypeRejection(NSError(NSURLErrorDomain, -1016)));
    EXPECT_FALSE(HNErrorIsContentTypeRejection(std::nullopt));
}

// Copies and archives carry every setting, so a copied serializer judges and decodes
// replies exactly as the original does.
TEST(HNURLResponseSerializationTest, CopiesAndArchivesKeepEverySetting) {
    auto original = HNJSONResponseSerializer::serializerWithReadingOptions(
        NSJSONSerialization::NSJSONReadingAllowFragments);
    // These values differ from the defaults the earlier tests rely on: 400 is otherwise refused
    // and UTF-8 is otherwise assumed. A setting lost on the way would therefore show up below.
    original->setRemovesKeysWithNullValues(true);
    original->setAcceptableContentTypes(std::set<std::string>{"application/vnd.vesk+json"});
    original->setAcceptableStatusCodes(std::set<int64_t>{200, 400});
    original->setStringEncoding(NSISOLatin1StringEncoding);

    auto archive = NSKeyedArchiver::archivedDataWithRootObject(
        std::static_pointer_cast<const NSCoding>(original));
    ASSERT_TRUE(archive);
    auto decoded = NSKeyedUnarchiver::unarchivedObjectOfClass<HNJSONResponseSerializer>(*archive);
    ASSERT_TRUE(decoded);
    // The downcast gives null if copy() produces only the base serializer, so the assertion after
    // it checks that the JSON subclass is kept as well as its settings.
    auto copied = std::dynamic_pointer_cast<HNJSONResponseSerializer>(original->copy());
    ASSERT_TRUE(copied);
    for (const auto& s : {copied, decoded}) {
        EXPECT_EQ(s->readingOptions(), NSJSONSerialization::NSJSONReadingAllowFragments);
        EXPECT_TRUE(s->removesKeysWithNullValues());
        EXPECT_EQ(s->acceptableContentTypes(),
                  (std::set<std::string>{"application/vnd.vesk+json"}));
        EXPECT_EQ(s->acceptableStatusCodes(), (std::set<int64_t>{200, 400}));
        EXPECT_EQ(s->stringEncoding(), NSISOLatin1StringEncoding);
    }

    // "Accept everything" survives an archive as such.
    auto open = HNHTTPResponseSerializer::serializer();
    // The status list is opened by hand, while the list of types is already absent in a plain
    // serializer. Both must come back as nullopt and not as empty sets.
    open->setAcceptableStatusCodes(std::nullopt);
    auto reopened = NSKeyedUnarchiver::unarchivedObjectOfClass<HNHTTPResponseSerializer>(
        *NSKeyedArchiver::archivedDataWithRootObject(
            std::static_pointer_cast<const NSCoding>(open)));
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->acceptableStatusCodes(), std::nullopt);
    EXPECT_EQ(reopened->acceptableContentTypes(), std::nullopt);
    EXPECT_TRUE(HNHTTPResponseSerializer::supportsSecureCoding());
}
