// Groups: events in document order (elements, attributes, text, comments, namespaces);
// errors (malformed, empty, entity declarations, nesting limit, aborting from the
// delegate), each told once with nothing after it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/NSXMLParser.h"

namespace {

// Writes every event down as one short line.
class ParserRecorder : public NSXMLParserDelegate {
public:
    void parserDidStartDocument(NSXMLParser&) override { events.push_back("begin"); }
    void parserDidEndDocument(NSXMLParser&) override { events.push_back("end"); }
    void parserDidStartElement(NSXMLParser& parser, const std::string& name,
                               const std::optional<std::string>& uri,
                               const std::optional<std::string>& qualified,
                               const Attributes& attributes) override {
        std::string line = "<" + name;
        if (uri) line += " {" + *uri + "}";
        if (qualified && *qualified != name) line += " q=" + *qualified;
        for (const auto& [key, value] : attributes) line += " " + key + "=" + value;
        events.push_back(line);
        if (name == abortAt) parser.abortParsing();
    }
    void parserDidEndElement(NSXMLParser&, const std::string& name,
                             const std::optional<std::string>&,
                             const std::optional<std::string>&) override {
        events.push_back("/" + name);
    }
    void parserFoundCharacters(NSXMLParser&, const std::string& text) override {
        if (!events.empty() && events.back().starts_with("'"))
            events.back().insert(events.back().size() - 1, text);
        else
            events.push_back("'" + text + "'");
    }
    void parserFoundComment(NSXMLParser&, const std::string& text) override {
        events.push_back("#" + text);
    }
    void parserParseErrorOccurred(NSXMLParser&, const NSError& error) override {
        events.push_back("error " + std::to_string(error.code));
    }
    std::vector<std::string> events;
    std::string abortAt;
};

std::vector<std::string> parseXML(const std::string& xml, bool namespaces = false,
                                  bool* ok = nullptr, const std::string& abortAt = "") {
    auto parser = NSXMLParser::initWithData(Data::fromString(xml));
    auto recorder = std::make_shared<ParserRecorder>();
    recorder->abortAt = abortAt;
    parser->setDelegate(recorder);
    parser->setShouldProcessNamespaces(namespaces);
    const bool result = parser->parse();
    if (ok) *ok = result;
    EXPECT_EQ(result, !parser->parserError().has_value());
    return recorder->events;
}

using Events = std::vector<std::string>;

}  // namespace

TEST(NSXMLParserTest, ToldInDocumentOrder) {
    bool ok = false;
    EXPECT_EQ(
        parseXML("<?xml version=\"1.0\"?><a x=\"1\"><!--c--><b>t&amp;u</b><c/></a>", false, &ok),
        (Events{"begin", "<a x=1", "#c", "<b", "'t&u'", "/b", "<c", "/c", "/a", "end"}));
    EXPECT_TRUE(ok);
}

TEST(NSXMLParserTest, NamespacesSplitWhenAsked) {
    const std::string xml = R"(<p:a xmlns:p="urn:x"><b/></p:a>)";
    EXPECT_EQ(parseXML(xml, false),
              (Events{"begin", "<p:a xmlns:p=urn:x", "<b", "/b", "/p:a", "end"}));
    EXPECT_EQ(parseXML(xml, true),
              (Events{"begin", "<a {urn:x} q=p:a", "<b {}", "/b", "/a", "end"}));
}

TEST(NSXMLParserTest, ErrorsStopTheParseAndAreToldOnce) {
    struct Case {
        const char* name;
        std::string xml;
        std::string abortAt = "";
        Events events;
    };
    std::string nested;
    for (size_t i = 0; i <= NSXMLParser::kMaxDepth; ++i) nested += "<a>";
    const Case cases[] = {
        {.name = "not well formed",
         .xml = "<a><b></a>",
         .events = {"begin", "<a", "<b", "error 85"}},
        {.name = "empty", .xml = "", .events = {"begin", "error 4"}},
        {.name = "entity declaration",
         .xml = "<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>",
         .events = {"begin", "error 26"}},
        {.name = "abort from the delegate",
         .xml = "<a><b/><c/></a>",
         .abortAt = "b",
         .events = {"begin", "<a", "<b", "error 512"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool ok = true;
        EXPECT_EQ(parseXML(c.xml, false, &ok, c.abortAt), c.events);
        EXPECT_FALSE(ok);
    }
    bool ok = true;
    Events events = parseXML(nested, false, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(events.back(), "error 1");
    EXPECT_EQ(events.size(), NSXMLParser::kMaxDepth + 2);  // begin, the elements, the error
}

TEST(NSXMLParserTest, ParsesOnce) {
    auto parser = NSXMLParser::initWithData(Data::fromString("<a/>"));
    auto recorder = std::make_shared<ParserRecorder>();
    parser->setDelegate(recorder);
    EXPECT_TRUE(parser->parse());
    EXPECT_TRUE(parser->parse());
    EXPECT_EQ(recorder->events, (Events{"begin", "<a", "/a", "end"}));
}
