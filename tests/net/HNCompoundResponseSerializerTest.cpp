// Groups: the XML parser serializer (a parser not yet started, refused status and
// type); the property-list serializer (both forms, reader errors chained over
// validation); the compound serializer (first object wins, its fallback to the body
// bytes, elements of other kinds skipped); their copies and archives.
#include <gtest/gtest.h>

#include "net/HNURLResponseSerialization.h"
#include "platform/foundation/NSKeyedArchiver.h"
#include "platform/foundation/NSKeyedUnarchiver.h"
#include "platform/foundation/NSPropertyListSerialization.h"
#include "platform/foundation/NSXMLParser.h"
#include "platform/graphics/UIImage.h"
#include "platform/urlloading/NSURLError.h"
#include "tests/net/NetImageFixtures.h"

namespace {

// The optional is dereferenced while namespace-scope objects are initialized, so a literal that
// failed to parse would break the program before a test could report it. The tests call the
// serializers directly, so nothing connects to this address.
const NSURL kURL = *NSURL::URLWithString("http://127.0.0.1:8080/doc");

// Builds the response in memory. The status defaults to 200, so a call that names one is about a
// refused status and the others are about the type or the body.
std::shared_ptr<const NSURLResponse> reply(const std::string& contentType, int64_t status = 200) {
    HTTPHeaderFields fields;
    fields.setValue(contentType, "Content-Type");
    return std::make_shared<NSHTTPURLResponse>(kURL, status, "HTTP/1.1", fields);
}

// Its count shows whether parsing has run at all, which the returned parser does not reveal by
// itself.
class ElementCounter : public NSXMLParserDelegate {
public:
    void parserDidStartElement(NSXMLParser&, const std::string&, const std::optional<std::string>&,
                               const std::optional<std::string>&, const Attributes&) override {
        ++elements;
    }
    int elements = 0;
};

// A serializer that is no HTTP response serializer: the compound one skips it.
class ForeignSerializer : public HNURLResponseSerialization {
public:
    HNResponseObject responseObjectForResponse(const std::shared_ptr<const NSURLResponse>&,
                                               const Data*,
                                               std::optional<NSError>*) const override {
        // Counted in a const method, hence the mutable field. Being asked would leave two traces:
        // a count above 0, and a decoded value where the compound test expects body bytes.
        ++calls;
        return HNResponseObject(Value("foreign"));
    }
    std::string classForKeyedArchiver() const override { return "ForeignSerializer"; }
    void encodeWithCoder(NSKeyedArchiver&) const override {}
    bool initWithCoder(NSKeyedUnarchiver&) override { return true; }
    mutable int calls = 0;
};

}  // namespace

// The two kinds of refusal differ. A bad status still yields a parser, with the error beside it,
// so the caller can read an XML error body; a refused type yields no parser.
TEST(HNCompoundResponseSerializerTest, XMLSerializerHandsBackAParserNotYetStarted) {
    auto serializer = HNXMLParserResponseSerializer::serializer();
    const Data body = Data::fromString("<a><b/><c/></a>");
    struct Case {
        const char* name;
        std::shared_ptr<const NSURLResponse> response;
        bool parser;
        int64_t code;
    };
    const Case cases[] = {
        {.name = "200 text/xml", .response = reply("text/xml"), .parser = true, .code = 0},
        {.name = "200 application/xml",
         .response = reply("application/xml"),
         .parser = true,
         .code = 0},
        {.name = "404 text/xml",
         .response = reply("text/xml", 404),
         .parser = true,
         .code = NSURLErrorBadServerResponse},
        {.name = "200 text/html",
         .response = reply("text/html"),
         .parser = false,
         .code = NSURLErrorCannotDecodeContentData},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared inside the loop, so an error from one case cannot be taken for the result of
        // the next.
        std::optional<NSError> error;
        auto parser =
            serializer->responseObjectForResponse(c.response, &body, &error).object<NSXMLParser>();
        EXPECT_EQ(parser != nullptr, c.parser);
        // The table writes 0 for "no error", and an empty optional is mapped to the same number.
        EXPECT_EQ(error ? error->code : 0, c.code);
        // The checks below dereference the parser, and the text/html case correctly has none.
        if (!parser) continue;
        EXPECT_EQ(parser->data(), body);
        auto counter = std::make_shared<ElementCounter>();
        // The local pointer keeps the counter alive until parsing ends, however the parser holds
        // its delegate.
        parser->setDelegate(counter);
        EXPECT_EQ(counter->elements, 0);  // nothing parsed until the caller starts it
        EXPECT_TRUE(parser->parse());
        // One start tag each for a, b and c; the self-closing forms count too.
        EXPECT_EQ(counter->elements, 3);
    }
}

// One serializer instance serves the whole test. Its format stays XML while it also reads the
// binary body, so format() does not limit what can be read.
TEST(HNCompoundResponseSerializerTest, PropertyListSerializerReadsBothFormsAndChainsErrors) {
    auto serializer = HNPropertyListResponseSerializer::serializer();
    EXPECT_EQ(serializer->format(), NSPropertyListSerialization::NSPropertyListXMLFormat_v1_0);
    // A number and a nested array are included so that the comparison after the round trip covers
    // types and nesting as well as plain strings.
    const Value list = Value::dictionary({{"a", Value(1)}, {"b", Value::array({Value("x")})}});
    for (auto format : {NSPropertyListSerialization::NSPropertyListXMLFormat_v1_0,
                        NSPropertyListSerialization::NSPropertyListBinaryFormat_v1_0}) {
        SCOPED_TRACE(format);
        const Data body = *NSPropertyListSerialization::dataWithPropertyList(list, format);
        std::optional<NSError> error;
        HNResponseObject object =
            serializer->responseObjectForResponse(reply("application/x-plist"), &body, &error);
        ASSERT_TRUE(object.value());
        EXPECT_EQ(*object.value(), list);
        EXPECT_FALSE(error);
    }

    // The type and status are accepted here, so the error can come only from reading the body, and
    // it carries the reader's own domain.
    const Data junk = Data::fromString("not a list");
    std::optional<NSError> error;
    EXPECT_TRUE(serializer->responseObjectForResponse(reply("application/x-plist"), &junk, &error)
                    .isNone());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain, NSCocoaErrorDomain);
    EXPECT_EQ(error->code, NSPropertyListSerialization::NSPropertyListReadCorruptError);

    // A refused status: the reader's error with the status error under it.
    error.reset();
    EXPECT_TRUE(
        serializer->responseObjectForResponse(reply("application/x-plist", 500), &junk, &error)
            .isNone());
    // The optional is tested first; asking an empty one for its underlying error would be
    // undefined. The outer error then says what went wrong with the body, the inner one that
    // status 500 was refused.
    ASSERT_TRUE(error && error->underlyingError());
    EXPECT_EQ(error->code, NSPropertyListSerialization::NSPropertyListReadCorruptError);
    EXPECT_EQ(error->underlyingError()->code, NSURLErrorBadServerResponse);

    // No body: none and no error of its own.
    error.reset();
    // The status and type pass, so validation has nothing to report either, and the freshly reset
    // error must still be empty after the call.
    EXPECT_TRUE(serializer->responseObjectForResponse(reply("application/x-plist"), nullptr, &error)
                    .isNone());
    EXPECT_FALSE(error);
}

TEST(HNCompoundResponseSerializerTest, FirstObjectWinsAndOtherwiseTheBodyBytes) {
    // Order matters: JSON stands before the image serializer, so the PNG is reached only after an
    // element has already failed on it.
    auto image = HNImageResponseSerializer::serializer();
    auto compound = HNCompoundResponseSerializer::compoundSerializerWithResponseSerializers(
        {HNJSONResponseSerializer::serializer(), image});

    // The JSON serializer refuses the type; the image serializer makes the image; the
    // JSON refusal does not reach the caller.
    const Data png = netfixtures::png(4, 4, 0x0000FF);
    std::optional<NSError> error;
    EXPECT_TRUE(
        compound->responseObjectForResponse(reply("image/png"), &png, &error).object<UIImage>());
    EXPECT_FALSE(error);

    // Nobody decodes a text body: the body bytes, no error.
    const Data text = Data::fromString("plain");
    // The variable is reused for the replies below. A result is told apart by its accessor: data()
    // for raw bytes, value() for a decoded tree, object<T>() for an instance.
    HNResponseObject object =
        compound->responseObjectForResponse(reply("text/plain"), &text, &error);
    ASSERT_TRUE(object.data());
    EXPECT_EQ(*object.data(), text);
    EXPECT_FALSE(error);

    // ... and with a refused status the compound's own validation error.
    object = compound->responseObjectForResponse(reply("text/plain", 500), &text, &error);
    ASSERT_TRUE(object.data());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, NSURLErrorBadServerResponse);

    // The winner's own error travels: a JSON error body with status 400.
    error.reset();
    const Data json = Data::fromString(R"({"errormsg":"no"})");
    object = compound->responseObjectForResponse(reply("application/json", 400), &json, &error);
    // A refused status does not stop decoding: the dictionary with the server's message is
    // returned along with the status error.
    ASSERT_TRUE(object.value() && object.value()->isDictionary());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, NSURLErrorBadServerResponse);

    // Elements that are no HTTP response serializer are skipped.
    auto foreign = std::make_shared<ForeignSerializer>();
    // Replaces the whole list, so no other element is left to produce an object, and the body
    // bytes are again the expected result.
    compound->setResponseSerializers({foreign});
    // A null error pointer is a valid argument; the caller then simply does not learn of errors.
    object = compound->responseObjectForResponse(reply("text/plain"), &text, nullptr);
    EXPECT_EQ(foreign->calls, 0);
    EXPECT_TRUE(object.data());
}

TEST(HNCompoundResponseSerializerTest, CopiesAndArchivesKeepTheirSettings) {
    // The binary format differs from the XML one that serializer() gives, so a copy or archive
    // that fell back to defaults would fail the checks below.
    auto plist = HNPropertyListResponseSerializer::serializerWithFormat(
        NSPropertyListSerialization::NSPropertyListBinaryFormat_v1_0, 2);
    auto compound = HNCompoundResponseSerializer::compoundSerializerWithResponseSerializers(
        {plist, HNXMLParserResponseSerializer::serializer()});

    // The cast checks the dynamic type: copy() has to return the concrete class, not a plain base
    // serializer.
    auto copy = std::dynamic_pointer_cast<HNCompoundResponseSerializer>(compound->copy());
    ASSERT_TRUE(copy);
    // Compares the element pointers, so the copy shares its elements with the original instead of
    // duplicating them.
    EXPECT_EQ(copy->responseSerializers(), compound->responseSerializers());
    auto plistCopy = std::dynamic_pointer_cast<HNPropertyListResponseSerializer>(plist->copy());
    ASSERT_TRUE(plistCopy);
    EXPECT_EQ(plistCopy->format(), NSPropertyListSerialization::NSPropertyListBinaryFormat_v1_0);
    EXPECT_EQ(plistCopy->readOptions(), 2u);
    EXPECT_TRUE(std::dynamic_pointer_cast<HNXMLParserResponseSerializer>(
        HNXMLParserResponseSerializer::serializer()->copy()));

    auto archive = NSKeyedArchiver::archivedDataWithRootObject(
        std::static_pointer_cast<const NSCoding>(compound));
    ASSERT_TRUE(archive);
    auto back = NSKeyedUnarchiver::unarchivedObjectOfClass<HNCompoundResponseSerializer>(*archive);
    ASSERT_TRUE(back);
    auto serializers = back->responseSerializers();
    // Must be fatal, because the lines below index elements 0 and 1. Their order has to survive as
    // well, since it decides which element wins.
    ASSERT_EQ(serializers.size(), 2u);
    auto plistBack = std::dynamic_pointer_cast<HNPropertyListResponseSerializer>(serializers[0]);
    ASSERT_TRUE(plistBack);
    EXPECT_EQ(plistBack->format(), NSPropertyListSerialization::NSPropertyListBinaryFormat_v1_0);
    EXPECT_EQ(plistBack->readOptions(), 2u);
    EXPECT_TRUE(std::dynamic_pointer_cast<HNXMLParserResponseSerializer>(serializers[1]));
    // Calls the decoded element with neither a body nor an error pointer; it has to cope with both
    // being null and return none.
    EXPECT_EQ(
        serializers[1]->responseObjectForResponse(reply("text/html"), nullptr, nullptr).isNone(),
        true);
}
