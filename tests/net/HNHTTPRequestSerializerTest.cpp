// Groups: query-string encoding (flattening, escaping and sort order); where parameters
// go (URL for GET, HEAD and DELETE, form body otherwise); default header fields
// (Accept-Language from the device, ASCII User-Agent) and header precedence; connection
// settings copied only once set; authorization; custom query strings and their errors;
// multipart requests with parameters; archives and copies; spooling a body into a file.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "net/HNQueryStringPair.h"
#include "net/HNURLRequestSerialization.h"
#include "platform/device/DeviceFacts.h"
#include "platform/foundation/NSKeyedArchiver.h"
#include "platform/foundation/NSKeyedUnarchiver.h"
#include "platform/foundation/NSThread.h"
#include "platform/urlloading/NSURLError.h"
#include "tests/support/TemporaryDevice.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/VirtualTimeTest.h"

namespace {

std::string bodyText(const NSURLRequest& request) {
    return request.HTTPBody() ? request.HTTPBody()->toString() : std::string("<none>");
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class HNHTTPRequestSerializerTest : public VirtualTimeTest {
protected:
    TemporaryDevice device_;  // default facts: "zh-Hans", "en"; iPhone, 8.1, scale 2
};

}  // namespace

TEST_F(HNHTTPRequestSerializerTest, QueryStringsFlattenSortAndEscape) {
    struct Case {
        const char* name;
        HNRequestParameters parameters;
        std::string query;
    };
    using P = HNRequestParameters;
    const Case cases[] = {
        {.name = "keys ascending",
         .parameters = Value::dictionary({{"v", Value(2)}, {"cardid", Value(7)}}),
         .query = "cardid=7&v=2"},
        {.name = "case-sensitive order",
         .parameters = Value::dictionary({{"a", Value(2)}, {"B", Value(1)}}),
         .query = "B=1&a=2"},
        {.name = "nested dictionary",
         .parameters = Value::dictionary(
             {{"user", Value::dictionary({{"name", Value("a b")}, {"age", Value(3)}})}}),
         .query = "user[age]=3&user[name]=a%20b"},
        {.name = "array keeps its order",
         .parameters = Value::dictionary({{"ids", Value::array({Value(3), Value(1)})}}),
         .query = "ids[]=3&ids[]=1"},
        {.name = "dictionaries inside arrays",
         .parameters = Value::dictionary(
             {{"a", Value::array({Value::dictionary({{"y", Value(1)}, {"x", Value(2)}})})}}),
         .query = "a[][x]=2&a[][y]=1"},
        {.name = "set sorted, duplicates once",
         .parameters = P::dictionary({{"t", P::set({"b", "a", "b"})}}),
         .query = "t=a&t=b"},
        {.name = "null renders the field alone",
         .parameters = Value::dictionary({{"x", Value(1)}, {"n", Value()}}),
         .query = "n&x=1"},
        {.name = "slash escaped, tilde kept",
         .parameters = Value::dictionary({{"p", Value("a/b~c-d_e.f")}}),
         .query = "p=a%2Fb~c-d_e.f"},
        {.name = "every reserved character of a value",
         .parameters = Value::dictionary({{"q", Value(":/?&=;+!@#$()',*[] %\"<>")}}),
         .query = "q=%3A%2F%3F%26%3D%3B%2B%21%40%23%24%28%29%27%2C%2A%5B%5D%20%25%22%3C%3E"},
        {.name = "keys in UTF-16 order: U+FF5E before U+1F600",
         .parameters = Value::dictionary({{"😀", Value(1)}, {"～", Value(2)}}),
         .query = "%F0%9F%98%80=1&%EF%BD%9E=2"},
        {.name = "non-ASCII in UTF-8",
         .parameters = Value::dictionary({{"名", Value("é")}}),
         .query = "%E5%90%8D=%C3%A9"},
        {.name = "brackets and dots stay in fields",
         .parameters = Value::dictionary({{"a.b[c]", Value("[x]")}, {"k&=", Value("v")}}),
         .query = "a.b[c]=%5Bx%5D&k%26%3D=v"},
        {.name = "numbers and booleans",
         .parameters =
             Value::dictionary({{"r", Value(1.5)}, {"t", Value(true)}, {"f", Value(false)}}),
         .query = "f=0&r=1.5&t=1"},
        {.name = "empty dictionary", .parameters = Value::emptyDictionary(), .query = ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HNQueryStringFromParametersWithEncoding(c.parameters, NSUTF8StringEncoding),
                  c.query);
    }
}

TEST_F(HNHTTPRequestSerializerTest, ParametersGoIntoTheURLOrAFormBody) {
    struct Case {
        const char* name;
        const char* method;
        std::string url;
        HNRequestParameters parameters;
        std::string expectedURL;
        std::string body = "<none>";
    };
    const Value params = Value::dictionary({{"v", Value(2)}, {"cardid", Value(7)}});
    const Case cases[] = {
        {.name = "GET without query",
         .method = "GET",
         .url = "http://127.0.0.1:8080/vesk/getcard",
         .parameters = params,
         .expectedURL = "http://127.0.0.1:8080/vesk/getcard?cardid=7&v=2"},
        {.name = "GET with a query",
         .method = "GET",
         .url = "http://h/getcard?page=2",
         .parameters = params,
         .expectedURL = "http://h/getcard?page=2&cardid=7&v=2"},
        {.name = "GET with a fragment: the query goes before it",
         .method = "GET",
         .url = "http://h/getcard#top",
         .parameters = params,
         .expectedURL = "http://h/getcard?cardid=7&v=2#top"},
        {.name = "GET with empty parameters",
         .method = "GET",
         .url = "http://h/a",
         .parameters = Value::emptyDictionary(),
         .expectedURL = "http://h/a?"},
        {.name = "GET without parameters",
         .method = "GET",
         .url = "http://h/a",
         .parameters = {},
         .expectedURL = "http://h/a"},
        {.name = "HEAD",
         .method = "HEAD",
         .url = "http://h/a",
         .parameters = params,
         .expectedURL = "http://h/a?cardid=7&v=2"},
        {.name = "delete, compared upper-case",
         .method = "delete",
         .url = "http://h/a",
         .parameters = params,
         .expectedURL = "http://h/a?cardid=7&v=2"},
        {.name = "POST",
         .method = "POST",
         .url = "http://h/a",
         .parameters = params,
         .expectedURL = "http://h/a",
         .body = "cardid=7&v=2"},
        {.name = "PUT",
         .method = "PUT",
         .url = "http://h/a",
         .parameters = params,
         .expectedURL = "http://h/a",
         .body = "cardid=7&v=2"},
        {.name = "POST without parameters",
         .method = "POST",
         .url = "http://h/a",
         .parameters = {},
         .expectedURL = "http://h/a"},
    };
    auto serializer = HNHTTPRequestSerializer::serializer();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NSError error;
        auto request = serializer->requestWithMethod(c.method, c.url, c.parameters, &error);
        ASSERT_TRUE(request);
        EXPECT_EQ(request->HTTPMethod(), c.method);
        EXPECT_EQ(request->URL()->absoluteString(), c.expectedURL);
        EXPECT_EQ(bodyText(*request), c.body);
        EXPECT_EQ(request->valueForHTTPHeaderField("Content-Type"),
                  c.body == "<none>"
                      ? std::nullopt
                      : std::optional<std::string>("application/x-www-form-urlencoded"));
    }

    // A Content-Type already on the request is kept.
    NSMutableURLRequest withType(NSURL::URLWithString("http://h/a"));
    withType.setHTTPMethod("POST");
    withType.setValue("text/plain; charset=utf-8", "Content-Type");
    auto serialized = serializer->requestBySerializingRequest(withType, params);
    ASSERT_TRUE(serialized);
    EXPECT_EQ(serialized->valueForHTTPHeaderField("Content-Type"), "text/plain; charset=utf-8");
    EXPECT_EQ(bodyText(*serialized), "cardid=7&v=2");

    // So is one among the serializer's default header fields.
    auto typed = HNHTTPRequestSerializer::serializer();
    typed->setValue("application/vnd.vesk+form", "Content-Type");
    auto fromDefault = typed->requestWithMethod("POST", "http://h/a", params);
    ASSERT_TRUE(fromDefault);
    EXPECT_EQ(fromDefault->valueForHTTPHeaderField("Content-Type"), "application/vnd.vesk+form");
    EXPECT_EQ(bodyText(*fromDefault), "cardid=7&v=2");
}

TEST_F(HNHTTPRequestSerializerTest, AcceptLanguageListsUpToSixDeviceLanguages) {
    struct Case {
        const char* name;
        std::vector<std::string> languages;
        std::string header;
    };
    const Case cases[] = {
        {.name = "none", .languages = {}, .header = ""},
        {.name = "two", .languages = {"en", "zh-Hans"}, .header = "en;q=1, zh-Hans;q=0.9"},
        {.name = "seven",
         .languages = {"zh-Hans", "en", "ja", "fr", "de", "es", "it"},
         .header = "zh-Hans;q=1, en;q=0.9, ja;q=0.8, fr;q=0.7, de;q=0.6, es;q=0.5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(
            DeviceFacts::update([&](DeviceFacts& f) { f.preferredLanguages = c.languages; }));
        auto serializer = HNHTTPRequestSerializer::serializer();
        EXPECT_EQ(serializer->valueForHTTPHeaderField("Accept-Language"), c.header);
        auto request = serializer->requestWithMethod("GET", "http://h/a", {});
        EXPECT_EQ(request->valueForHTTPHeaderField("Accept-Language"), c.header);
    }
}

TEST_F(HNHTTPRequestSerializerTest, UserAgentIsASCIIFromBundleDeviceAndScreen) {
    EXPECT_EQ(HNHTTPRequestSerializer::serializer()->valueForHTTPHeaderField("User-Agent"),
              "Vesk/1.0.0 (iPhone; iOS 8.1; Scale/2.00)");

    struct Case {
        const char* name;
        std::string executable;
        std::string userAgent;
    };
    const Case cases[] = {
        {.name = "accents lose their marks, emoji go",
         .executable = "Café🙂",
         .userAgent = "Cafe/2.1 (iPad; iOS 9.0; Scale/3.00)"},
        {.name = "Han becomes pinyin",
         .executable = "东京",
         .userAgent = "dong jing/2.1 (iPad; iOS 9.0; Scale/3.00)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryDirectory bundle;
        std::ofstream(bundle.path() + "/Info.plist")
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
               "<key>CFBundleExecutable</key><string>"
            << c.executable
            << "</string><key>CFBundleVersion</key><string>2.1</string></dict></plist>";
        TemporaryDevice device(bundle.path());
        ASSERT_TRUE(DeviceFacts::update([](DeviceFacts& f) {
            f.model = "iPad";
            f.systemVersion = "9.0";
            f.screenScale = 3;
        }));
        EXPECT_EQ(HNHTTPRequestSerializer::serializer()->valueForHTTPHeaderField("User-Agent"),
                  c.userAgent);
    }
}

TEST_F(HNHTTPRequestSerializerTest, HeadersOnTheRequestWinAndRemovedDefaultsStayAway) {
    auto serializer = HNHTTPRequestSerializer::serializer();
    serializer->setValue("yes", "X-Vesk");
    NSMutableURLRequest request(NSURL::URLWithString("http://h/a"));
    request.setValue("Mine/1", "User-Agent");
    auto serialized = serializer->requestBySerializingRequest(request, {});
    EXPECT_EQ(serialized->valueForHTTPHeaderField("User-Agent"), "Mine/1");
    EXPECT_EQ(serialized->valueForHTTPHeaderField("X-Vesk"), "yes");

    serializer->setValue(std::nullopt, "X-Vesk");
    EXPECT_FALSE(serializer->HTTPRequestHeaders().contains("X-Vesk"));
    EXPECT_FALSE(
        serializer->requestWithMethod("GET", "http://h/a", {})->valueForHTTPHeaderField("X-Vesk"));

    serializer->setAuthorizationHeaderFieldWithUsername("user", "pass:word");
    EXPECT_EQ(serializer->valueForHTTPHeaderField("Authorization"), "Basic dXNlcjpwYXNzOndvcmQ=");
    serializer->setAuthorizationHeaderFieldWithToken("t0k");
    EXPECT_EQ(serializer->valueForHTTPHeaderField("Authorization"), "Token token=\"t0k\"");
    serializer->clearAuthorizationHeader();
    EXPECT_FALSE(serializer->valueForHTTPHeaderField("Authorization"));
}

TEST_F(HNHTTPRequestSerializerTest, ConnectionSettingsApplyOnlyOnceSet) {
    auto serializer = HNHTTPRequestSerializer::serializer();
    auto before = serializer->requestWithMethod("GET", "http://h/a", {});
    EXPECT_EQ(serializer->timeoutInterval(), 0);
    EXPECT_FALSE(serializer->HTTPShouldHandleCookies());
    EXPECT_EQ(before->timeoutInterval(), kNSURLRequestDefaultTimeoutInterval);
    EXPECT_TRUE(before->HTTPShouldHandleCookies());
    EXPECT_TRUE(before->allowsCellularAccess());

    serializer->setTimeoutInterval(15);
    serializer->setHTTPShouldHandleCookies(false);
    serializer->setCachePolicy(NSURLRequestReloadIgnoringLocalCacheData);
    auto after =
        serializer->requestWithMethod("POST", "http://h/a", Value::dictionary({{"a", "1"}}));
    EXPECT_EQ(after->timeoutInterval(), 15);
    EXPECT_FALSE(after->HTTPShouldHandleCookies());
    EXPECT_EQ(after->cachePolicy(), NSURLRequestReloadIgnoringLocalCacheData);
    EXPECT_TRUE(after->allowsCellularAccess()) << "never set: the platform's default";
}

TEST_F(HNHTTPRequestSerializerTest, CustomQueryStringsAndTheirErrors) {
    auto serializer = HNHTTPRequestSerializer::serializer();
    serializer->setQueryStringSerializationWithBlock(
        [](const NSURLRequest&, const HNRequestParameters& parameters,
           NSError* error) -> std::optional<std::string> {
            const Value* v = parameters.value();
            if (v && v->find("refuse")) {
                *error = NSError("test", 42);
                return std::nullopt;
            }
            return "custom";
        });
    EXPECT_EQ(serializer->requestWithMethod("GET", "http://h/a", Value::dictionary({{"a", "1"}}))
                  ->URL()
                  ->absoluteString(),
              "http://h/a?custom");
    NSError error;
    EXPECT_FALSE(serializer->requestWithMethod("GET", "http://h/a",
                                               Value::dictionary({{"refuse", "1"}}), &error));
    EXPECT_TRUE(error.is("test", 42));

    serializer->setQueryStringSerializationWithStyle(HNHTTPRequestQueryStringDefaultStyle);
    EXPECT_EQ(
        serializer->requestWithMethod("GET", "http://h/a", Value::dictionary({{"refuse", "1"}}))
            ->URL()
            ->absoluteString(),
        "http://h/a?refuse=1");

    NSError badURL;
    EXPECT_FALSE(serializer->requestWithMethod("GET", "http://h/a b", {}, &badURL));
    EXPECT_TRUE(badURL.is(NSURLErrorDomain, NSURLErrorBadURL));
}

TEST_F(HNHTTPRequestSerializerTest, MultipartParametersComeBeforeTheCallersParts) {
    auto serializer = HNHTTPRequestSerializer::serializer();
    serializer->setTimeoutInterval(30);
    auto request = serializer->multipartFormRequestWithMethod(
        "POST", "http://h/vesk/addcard",
        Value::dictionary(
            {{"b", Value()}, {"a", Value(1)}, {"raw", Value(Data::fromString("\x01"))}}),
        [](HNMultipartFormData& form) {
            form.appendPartWithFileData(Data::fromString("JPEG"), "pic", "pic.jpg", "image/jpeg");
        });
    ASSERT_TRUE(request);
    EXPECT_EQ(request->timeoutInterval(), 30);
    EXPECT_TRUE(request->valueForHTTPHeaderField("User-Agent"));
    const std::string type = request->valueForHTTPHeaderField("Content-Type").value_or("");
    ASSERT_TRUE(type.starts_with("multipart/form-data; boundary="));
    const std::string b = type.substr(type.find('=') + 1);
    auto stream = request->HTTPBodyStream();
    stream->open();
    Data body;
    ASSERT_TRUE(stream->readAll(&body));
    EXPECT_EQ(body.toString(),
              "--" + b + "\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n--" + b +
                  "\r\nContent-Disposition: form-data; name=\"b\"\r\n\r\n\r\n--" + b +
                  "\r\nContent-Disposition: form-data; name=\"raw\"\r\n\r\n\x01\r\n--" + b +
                  "\r\nContent-Disposition: form-data; name=\"pic\"; filename=\"pic.jpg\"\r\n"
                  "Content-Type: image/jpeg\r\n\r\nJPEG\r\n--" +
                  b + "--\r\n");
    EXPECT_EQ(request->valueForHTTPHeaderField("Content-Length"), std::to_string(body.length()));
}

TEST_F(HNHTTPRequestSerializerTest, ArchivesAndCopiesKeepHeadersAndStyle) {
    auto serializer = HNHTTPRequestSerializer::serializer();
    serializer->setValue("kept", "X-Vesk");
    serializer->setTimeoutInterval(15);
    serializer->setStringEncoding(NSISOLatin1StringEncoding);
    serializer->setQueryStringSerializationWithBlock(
        [](const NSURLRequest&, const HNRequestParameters&,
           NSError*) -> std::optional<std::string> { return "q"; });

    auto data = NSKeyedArchiver::archivedDataWithRootObject(
        std::static_pointer_cast<const NSCoding>(serializer));
    ASSERT_TRUE(data);
    auto decoded = NSKeyedUnarchiver::unarchivedObjectOfClass<HNHTTPRequestSerializer>(*data);
    ASSERT_TRUE(decoded);
    auto copied = serializer->copy();
    for (const auto& other : {decoded, copied}) {
        EXPECT_EQ(other->HTTPRequestHeaders(), serializer->HTTPRequestHeaders());
        EXPECT_EQ(other->timeoutInterval(), 0);
        EXPECT_EQ(other->stringEncoding(), NSUTF8StringEncoding);
    }
    const Value params = Value::dictionary({{"a", "1"}});
    EXPECT_EQ(copied->requestWithMethod("GET", "http://h/", params)->URL()->absoluteString(),
              "http://h/?q")
        << "the copy keeps the block";
    EXPECT_EQ(decoded->requestWithMethod("GET", "http://h/", params)->URL()->absoluteString(),
              "http://h/?a=1")
        << "blocks are not archived";
}

TEST_F(HNHTTPRequestSerializerTest, SpoolsAMultipartBodyIntoAFile) {
    TemporaryDirectory folder;
    const std::string path = folder.path() + "/body.bin";
    std::ofstream(path) << "old contents that must go";
    auto serializer = HNHTTPRequestSerializer::serializer();
    const std::string picture(5000, 'p');  // several 1 KB copies
    auto request = serializer->multipartFormRequestWithMethod(
        "POST", "http://h/up", Value::dictionary({{"a", "1"}}), [&](HNMultipartFormData& form) {
            form.appendPartWithFileData(Data::fromString(picture), "pic", "pic.jpg", "image/jpeg");
        });
    ASSERT_TRUE(request);
    auto expected = request->HTTPBodyStream()->copy();

    bool done = false;
    std::optional<NSError> outcome;
    const NSMutableURLRequest plain = serializer->requestWithMultipartFormRequest(
        *request, NSURL::fileURLWithPath(path), [&](const std::optional<NSError>& error) {
            EXPECT_TRUE(NSThread::isMainThread());
            outcome = error;
            done = true;
        });
    EXPECT_FALSE(plain.HTTPBodyStream());
    EXPECT_EQ(plain.valueForHTTPHeaderField("Content-Length"),
              request->valueForHTTPHeaderField("Content-Length"));
    ASSERT_TRUE(clock_.runUntil([&] { return done; }));
    EXPECT_FALSE(outcome);
    expected->open();
    Data bytes;
    ASSERT_TRUE(expected->readAll(&bytes));
    EXPECT_EQ(readFile(path), bytes.toString());

    // A part that ends early: the first error is reported.
    auto shortRequest = serializer->multipartFormRequestWithMethod(
        "POST", "http://h/up", {}, [](HNMultipartFormData& form) {
            form.appendPartWithInputStream(
                NSInputStream::inputStreamWithData(Data::fromString("abc")), "log", "log.txt", 4000,
                "text/plain");
        });
    done = false;
    serializer->requestWithMultipartFormRequest(*shortRequest, NSURL::fileURLWithPath(path),
                                                [&](const std::optional<NSError>& error) {
                                                    outcome = error;
                                                    done = true;
                                                });
    ASSERT_TRUE(clock_.runUntil([&] { return done; }));
    ASSERT_TRUE(outcome);
    EXPECT_TRUE(
        outcome->is(HNURLRequestSerializationErrorDomain, NSURLErrorRequestBodyStreamExhausted));
}
