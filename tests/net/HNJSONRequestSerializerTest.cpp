// Groups (the JSON and property-list request serializers): where parameters go for each
// method; Content-Type precedence; writer errors; bodies as the loopback server receives
// them through the operation manager; archives and copies.
#include <gtest/gtest.h>

#include "net/HNHTTPRequestOperationManager.h"
#include "net/HNURLRequestSerialization.h"
#include "platform/foundation/NSJSONSerialization.h"
#include "platform/foundation/NSKeyedArchiver.h"
#include "platform/foundation/NSKeyedUnarchiver.h"
#include "platform/foundation/NSPropertyListSerialization.h"
#include "tests/support/TemporaryDevice.h"
#include "tests/support/TestHTTPServer.h"
#include "tests/support/VirtualTimeTest.h"

namespace {

// The marker keeps a request without a body apart from one whose body is empty, which would give
// an empty string.
std::string jsonBodyText(const NSURLRequest& request) {
    return request.HTTPBody() ? request.HTTPBody()->toString() : std::string("<none>");
}

// The request starts without header fields, body or query, so whatever a test finds there was
// added by the serializer, or by the test itself.
NSURLRequest requestFor(const std::string& method, const std::string& url = "http://h/p") {
    NSMutableURLRequest request(NSURL::URLWithString(url));
    request.setHTTPMethod(method);
    return request;
}

class HNJSONRequestSerializerTest : public VirtualTimeTest {
protected:
    TemporaryDevice device_;
};

}  // namespace

// GET sends parameters in the query and needs no Content-Type, since it has no body. POST puts
// them into the document and names its type. Null parameters give neither body nor Content-Type,
// for both serializers.
TEST_F(HNJSONRequestSerializerTest, URIMethodsUseTheQueryAndBodyMethodsTheDocument) {
    struct Case {
        const char* name;
        std::shared_ptr<HNHTTPRequestSerializer> serializer;
        std::string method;
        Value parameters;
        std::string url;
        // An empty optional means the field must be absent, not that it is empty.
        std::optional<std::string> contentType;
        std::string body;
    };
    const Value a1 = Value::dictionary({{"a", Value(1)}});
    // The property list case spells its method in lower case on purpose: get must be treated like
    // GET, or a=1 would end up in a body.
    const Case cases[] = {
        {.name = "JSON GET",
         .serializer = HNJSONRequestSerializer::serializer(),
         .method = "GET",
         .parameters = a1,
         .url = "http://h/p?a=1",
         .contentType = std::nullopt,
         .body = "<none>"},
        {.name = "property list GET",
         .serializer = HNPropertyListRequestSerializer::serializer(),
         .method = "get",
         .parameters = a1,
         .url = "http://h/p?a=1",
         .contentType = std::nullopt,
         .body = "<none>"},
        {.name = "JSON POST",
         .serializer = HNJSONRequestSerializer::serializer(),
         .method = "POST",
         .parameters = a1,
         .url = "http://h/p",
         .contentType = "application/json",
         .body = R"({"a":1})"},
        {.name = "JSON PUT without parameters",
         .serializer = HNJSONRequestSerializer::serializer(),
         .method = "PUT",
         .parameters = Value(),
         .url = "http://h/p",
         .contentType = std::nullopt,
         .body = "<none>"},
        {.name = "property list PUT without parameters",
         .serializer = HNPropertyListRequestSerializer::serializer(),
         .method = "PUT",
         .parameters = Value(),
         .url = "http://h/p",
         .contentType = std::nullopt,
         .body = "<none>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NSError error;
        // The request passed in is left alone; the filled-in one comes back as an optional.
        auto request =
            c.serializer->requestBySerializingRequest(requestFor(c.method), c.parameters, &error);
        ASSERT_TRUE(request);
        EXPECT_EQ(request->URL()->absoluteString(), c.url);
        EXPECT_EQ(request->valueForHTTPHeaderField("Content-Type"), c.contentType);
        EXPECT_EQ(jsonBodyText(*request), c.body);
        // The default header fields are added in every case.
        EXPECT_TRUE(request->valueForHTTPHeaderField("User-Agent"));
    }
}

TEST_F(HNJSONRequestSerializerTest, PropertyListBodyIsAnXMLPropertyList) {
    auto serializer = HNPropertyListRequestSerializer::serializer();
    // The format a serializer from the factory starts with, before setFormat() changes it further
    // down.
    EXPECT_EQ(serializer->format(), NSPropertyListSerialization::NSPropertyListXMLFormat_v1_0);
    const Value parameters = Value::dictionary({{"a", Value(1)}, {"b", Value("x")}});
    auto request = serializer->requestBySerializingRequest(requestFor("POST"), parameters);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->valueForHTTPHeaderField("Content-Type"), "application/x-plist");
    ASSERT_TRUE(request->HTTPBody());
    EXPECT_NE(jsonBodyText(*request).find("<plist"), std::string::npos);
    // Filled in by the reader below with the format it detected, so the check does not rest on
    // what the serializer claims.
    NSPropertyListSerialization::NSPropertyListFormat format{};
    auto decoded =
        NSPropertyListSerialization::propertyListWithData(*request->HTTPBody(), 0, &format);
    ASSERT_TRUE(decoded);
    // Comparing the decoded value, not the text, keeps the test free of whitespace and key order.
    EXPECT_EQ(*decoded, parameters);
    EXPECT_EQ(format, NSPropertyListSerialization::NSPropertyListXMLFormat_v1_0);

    serializer->setFormat(NSPropertyListSerialization::NSPropertyListBinaryFormat_v1_0);
    // The same serializer is used again, so setFormat() must affect the next request without a new
    // object.
    request = serializer->requestBySerializingRequest(requestFor("POST"), parameters);
    ASSERT_TRUE(request && request->HTTPBody());
    // Binary property lists begin with these eight characters, which tells them apart from XML
    // without decoding.
    EXPECT_EQ(jsonBodyText(*request).substr(0, 8), "bplist00");
}

TEST_F(HNJSONRequestSerializerTest, ContentTypeOfTheRequestWins) {
    // Both are cast to the common base class because the elements of an initializer list need one
    // type.
    for (std::shared_ptr<HNHTTPRequestSerializer> serializer :
         {std::shared_ptr<HNHTTPRequestSerializer>(HNJSONRequestSerializer::serializer()),
          std::shared_ptr<HNHTTPRequestSerializer>(
              HNPropertyListRequestSerializer::serializer())}) {
        SCOPED_TRACE(serializer->classForKeyedArchiver());
        NSMutableURLRequest request(requestFor("POST"));
        // Set before serializing, so the serializer finds the field taken and has to leave it.
        request.setValue("text/custom", "Content-Type");
        auto made =
            serializer->requestBySerializingRequest(request, Value::dictionary({{"a", Value(1)}}));
        ASSERT_TRUE(made);
        EXPECT_EQ(made->valueForHTTPHeaderField("Content-Type"), "text/custom");
        // Only the header field is the caller's; the document must still be written into the body.
        EXPECT_NE(jsonBodyText(*made), "<none>");
    }
}

// A body the writer cannot make is an error, and no request comes back to be sent
// without its parameters.
TEST_F(HNJSONRequestSerializerTest, ParametersTheWriterRefusesAreAnError) {
    struct Case {
        const char* name;
        std::shared_ptr<HNHTTPRequestSerializer> serializer;
        // A wider type than the Value used elsewhere: it can also hold a set, which the second
        // case needs.
        HNRequestParameters parameters;
        int64_t code;
    };
    // Each writer is given something its format has no form for: JSON knows neither raw bytes nor
    // sets, and property lists have no null. The last case has harmless parameters but is built
    // with make_shared and not with serializer(), so no format was chosen and writing is refused
    // for that reason.
    const Case cases[] = {
        {.name = "JSON with data",
         .serializer = HNJSONRequestSerializer::serializer(),
         .parameters = Value::dictionary({{"d", Value(Data::fromString("x"))}}),
         .code = NSJSONSerialization::kWriteErrorCode},
        {.name = "JSON with a set",
         .serializer = HNJSONRequestSerializer::serializer(),
         .parameters =
             HNRequestParameters::dictionary({{"s", HNRequestParameters::set({Value("a")})}}),
         .code = NSJSONSerialization::kWriteErrorCode},
        {.name = "property list with null",
         .serializer = HNPropertyListRequestSerializer::serializer(),
         .parameters = Value::dictionary({{"n", Value()}}),
         .code = NSPropertyListSerialization::NSPropertyListWriteInvalidError},
        {.name = "property list without a format",
         .serializer = std::make_shared<HNPropertyListRequestSerializer>(),
         .parameters = Value::dictionary({{"a", Value(1)}}),
         .code = NSPropertyListSerialization::NSPropertyListWriteInvalidError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NSError error;
        // The result must be empty even though the URL and method are fine, so a caller has to
        // check it before sending.
        EXPECT_FALSE(
            c.serializer->requestBySerializingRequest(requestFor("POST"), c.parameters, &error));
        // Both writers report in the Cocoa domain, so the code alone tells their errors apart.
        EXPECT_EQ(error.domain, NSCocoaErrorDomain);
        EXPECT_EQ(error.code, c.code);
        // Without an out-parameter the call is just as safe.
        EXPECT_FALSE(c.serializer->requestBySerializingRequest(requestFor("POST"), c.parameters));
    }
}

TEST_F(HNJSONRequestSerializerTest, ServerReceivesTheDocumentThroughTheManager) {
    TestHTTPServer server;
    server.setReply("/in", TestHTTPServer::Reply::json("{}"));
    struct Case {
        const char* name;
        std::shared_ptr<HNHTTPRequestSerializer> serializer;
        std::string contentType;
    };
    const Case cases[] = {
        {.name = "JSON",
         .serializer = HNJSONRequestSerializer::serializer(),
         .contentType = "application/json"},
        {.name = "property list",
         .serializer = HNPropertyListRequestSerializer::serializer(),
         .contentType = "application/x-plist"},
    };
    // The text holds a space and the number is an integer, so form encoding or a number turned
    // into text would make the comparison fail.
    const Value parameters = Value::dictionary({{"name", Value("a b")}, {"n", Value(3)}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken before sending: with 0 earlier requests this case's request is at index 0, with 1
        // at index 1. The server is shared by both cases, so its list keeps growing.
        const size_t before = server.requestCount();
        auto manager =
            HNHTTPRequestOperationManager::initWithBaseURL(NSURL::URLWithString(server.baseURL()));
        manager->setRequestSerializer(c.serializer);
        bool done = false;
        // What the reply is parsed to does not matter here, so both blocks only end the wait; the
        // checks look at what the server recorded.
        manager->POST(
            "/in", parameters, [&](const auto&, const auto&) { done = true; },
            [&](const auto&, const NSError&) { done = true; });
        ASSERT_TRUE(clock_.runUntil([&] { return done; }));
        const auto request = server.requests().at(before);
        EXPECT_EQ(request.header("Content-Type"), c.contentType);
        const Data body = Data::fromString(request.body);
        // The body is read with the reader that belongs to the expected type, so a document in the
        // wrong format fails to decode or to match.
        std::optional<Value> received =
            c.contentType == "application/json"
                ? NSJSONSerialization::JSONObjectWithData(body)
                : NSPropertyListSerialization::propertyListWithData(body);
        ASSERT_TRUE(received);
        EXPECT_EQ(*received, parameters);
        // The blocks refer to done, which goes away at the end of this round, so pending work is
        // finished first.
        clock_.settle();
    }
}

TEST_F(HNJSONRequestSerializerTest, CopiesAndArchivesCarryTheirOptions) {
    // Pretty printing is chosen so that a copy or archive that fell back to no options would be
    // noticed.
    auto json = HNJSONRequestSerializer::serializerWithWritingOptions(
        NSJSONSerialization::NSJSONWritingPrettyPrinted);
    json->setValue("v", "X-Test");
    // Ignores the parameters and returns a fixed text, which makes its use easy to see in the URL.
    json->setQueryStringSerializationWithBlock(
        [](const NSURLRequest&, const HNRequestParameters&, NSError*) {
            return std::optional<std::string>("custom");
        });
    auto jsonCopy = std::dynamic_pointer_cast<HNJSONRequestSerializer>(json->copy());
    ASSERT_TRUE(jsonCopy);
    EXPECT_EQ(jsonCopy->writingOptions(), NSJSONSerialization::NSJSONWritingPrettyPrinted);
    EXPECT_EQ(jsonCopy->valueForHTTPHeaderField("X-Test"), "v");
    auto get = jsonCopy->requestBySerializingRequest(requestFor("GET"), Value::dictionary({}));
    ASSERT_TRUE(get);
    EXPECT_EQ(get->URL()->absoluteString(), "http://h/p?custom");

    // The format differs from the XML default and the options are not 0, so a copy that lost
    // either would be caught.
    auto plist = HNPropertyListRequestSerializer::serializerWithFormat(
        NSPropertyListSerialization::NSPropertyListBinaryFormat_v1_0, 7);
    auto plistCopy = std::dynamic_pointer_cast<HNPropertyListRequestSerializer>(plist->copy());
    ASSERT_TRUE(plistCopy);
    EXPECT_EQ(plistCopy->format(), NSPropertyListSerialization::NSPropertyListBinaryFormat_v1_0);
    EXPECT_EQ(plistCopy->writeOptions(), 7u);

    // After the archive only the writing options and the header fields are compared; the query
    // block is checked for the copy alone.
    auto jsonArchive =
        NSKeyedArchiver::archivedDataWithRootObject(std::static_pointer_cast<const NSCoding>(json));
    ASSERT_TRUE(jsonArchive);
    auto jsonBack =
        NSKeyedUnarchiver::unarchivedObjectOfClass<HNJSONRequestSerializer>(*jsonArchive);
    ASSERT_TRUE(jsonBack);
    EXPECT_EQ(jsonBack->writingOptions(), NSJSONSerialization::NSJSONWritingPrettyPrinted);
    EXPECT_EQ(jsonBack->valueForHTTPHeaderField("X-Test"), "v");

    // The property list serializer adds two values of its own, format and write options, and both
    // must survive the round trip.
    auto plistArchive = NSKeyedArchiver::archivedDataWithRootObject(
        std::static_pointer_cast<const NSCoding>(plist));
    ASSERT_TRUE(plistArchive);
    auto plistBack =
        NSKeyedUnarchiver::unarchivedObjectOfClass<HNPropertyListRequestSerializer>(*plistArchive);
    ASSERT_TRUE(plistBack);
    EXPECT_EQ(plistBack->format(), NSPropertyListSerialization::NSPropertyListBinaryFormat_v1_0);
    EXPECT_EQ(plistBack->writeOptions(), 7u);
}
