// Feeds arbitrary bytes as reply bodies to the XML parser (through the XML response
// serializer, then parsed with a delegate that reads every event) and to the
// property-list and image response serializers, with and without a refused status:
// every input must end in an object or an error, never a crash or a runaway.
#include <cstdint>
#include <cstdlib>

#include "net/HNURLResponseSerialization.h"
#include "platform/foundation/NSXMLParser.h"

namespace {

class Reader : public NSXMLParserDelegate {
public:
    void parserDidStartElement(NSXMLParser&, const std::string& name,
                               const std::optional<std::string>&, const std::optional<std::string>&,
                               const Attributes& attributes) override {
        ++depth;
        if (depth > NSXMLParser::kMaxDepth) std::abort();  // the limit must hold
        size += name.size() + attributes.size();
    }
    void parserDidEndElement(NSXMLParser&, const std::string&, const std::optional<std::string>&,
                             const std::optional<std::string>&) override {
        --depth;
    }
    void parserFoundCharacters(NSXMLParser&, const std::string& text) override {
        size += text.size();
    }
    size_t depth = 0;
    size_t size = 0;
};

std::shared_ptr<const NSURLResponse> reply(const char* type, int64_t status) {
    HTTPHeaderFields fields;
    fields.setValue(type, "Content-Type");
    return std::make_shared<NSHTTPURLResponse>(*NSURL::URLWithString("http://127.0.0.1/r"), status,
                                               "HTTP/1.1", fields);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Data body(data, size);
    for (int64_t status : {200, 500}) {
        std::optional<NSError> error;
        auto parser = HNXMLParserResponseSerializer::serializer()
                          ->responseObjectForResponse(reply("text/xml", status), &body, &error)
                          .object<NSXMLParser>();
        if (!parser) std::abort();  // an acceptable type always gets its parser
        auto reader = std::make_shared<Reader>();
        parser->setDelegate(reader);
        const bool ok = parser->parse();
        if (ok == parser->parserError().has_value()) std::abort();
        if (ok && reader->depth != 0) std::abort();

        error.reset();
        (void)HNPropertyListResponseSerializer::serializer()->responseObjectForResponse(
            reply("application/x-plist", status), &body, &error);
        (void)HNImageResponseSerializer::serializer()->responseObjectForResponse(
            reply("image/png", status), &body, &error);
    }
    return 0;
}
