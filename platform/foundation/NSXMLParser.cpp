#include "platform/foundation/NSXMLParser.h"

#include <expat.h>

#include <vector>

// How a parse runs. One expat parser per parse(), fed the whole buffer at once; the
// handlers below turn its callbacks into delegate calls.
//  (1) After the first error (expat's, a limit, an entity declaration, an abort) the
//      parser is stopped and no event reaches the delegate any more; the error is told
//      once.
//  (2) Delegate calls run with a strong reference to the delegate, taken once per
//      parse, so a delegate that lets go of itself mid-parse stays alive until the end.
struct NSXMLParser::Run {
    NSXMLParser& parser;
    std::shared_ptr<NSXMLParserDelegate> delegate;
    XML_Parser xml = nullptr;
    size_t depth = 0;
    bool sawElement = false;
    bool stopped = false;

    void updatePosition() {
        parser.line_ = static_cast<int64_t>(XML_GetCurrentLineNumber(xml));
        parser.column_ = static_cast<int64_t>(XML_GetCurrentColumnNumber(xml)) + 1;
    }
    // Stops at the first of: an abort asked for by the delegate, or the given error.
    void fail(int64_t code, std::string reason) {
        if (stopped) return;
        stopped = true;
        updatePosition();
        parser.error_ =
            NSError(NSXMLParserErrorDomain, code, {{NSLocalizedDescriptionKey, std::move(reason)}});
        XML_StopParser(xml, XML_FALSE);
    }
    // True when the parse may go on (checked before every event).
    bool live() {
        if (stopped) return false;
        if (parser.abort_) {
            fail(NSXMLParserDelegateAbortedParseError, "The delegate aborted the parse.");
            return false;
        }
        updatePosition();
        return true;
    }

    struct Name {
        std::string element;
        std::optional<std::string> namespaceURI;
        std::optional<std::string> qualifiedName;
    };
    // With namespaces, expat writes "uri\x01local\x01prefix" (parts absent when unused).
    Name split(const XML_Char* raw) const {
        std::string text(raw);
        if (!parser.processNamespaces_) return {text, std::nullopt, std::nullopt};
        std::vector<std::string> parts;
        size_t start = 0;
        for (size_t i = 0; i <= text.size(); ++i) {
            if (i == text.size() || text[i] == '\x01') {
                parts.push_back(text.substr(start, i - start));
                start = i + 1;
            }
        }
        if (parts.size() == 1) return {parts[0], std::string(), parts[0]};
        const std::string& local = parts[1];
        std::string qualified = parts.size() > 2 ? parts[2] + ":" + local : local;
        return {local, parts[0], qualified};
    }

    static Run& of(void* userData) { return *static_cast<Run*>(userData); }

    static void startElement(void* userData, const XML_Char* name, const XML_Char** atts) {
        Run& run = of(userData);
        if (!run.live()) return;
        if (++run.depth > kMaxDepth) {
            run.fail(NSXMLParserInternalError, "The document is nested too deeply.");
            return;
        }
        run.sawElement = true;
        NSXMLParserDelegate::Attributes attributes;
        for (size_t i = 0; atts[i] && atts[i + 1]; i += 2) {
            Name attribute = run.split(atts[i]);
            attributes[attribute.qualifiedName.value_or(attribute.element)] = atts[i + 1];
        }
        if (!run.delegate) return;
        Name n = run.split(name);
        run.delegate->parserDidStartElement(run.parser, n.element, n.namespaceURI, n.qualifiedName,
                                            attributes);
    }
    static void endElement(void* userData, const XML_Char* name) {
        Run& run = of(userData);
        if (!run.live()) return;
        --run.depth;
        if (!run.delegate) return;
        Name n = run.split(name);
        run.delegate->parserDidEndElement(run.parser, n.element, n.namespaceURI, n.qualifiedName);
    }
    static void characters(void* userData, const XML_Char* s, int length) {
        Run& run = of(userData);
        if (!run.live() || !run.delegate || length <= 0) return;
        run.delegate->parserFoundCharacters(run.parser,
                                            std::string(s, static_cast<size_t>(length)));
    }
    static void comment(void* userData, const XML_Char* data) {
        Run& run = of(userData);
        if (!run.live() || !run.delegate) return;
        run.delegate->parserFoundComment(run.parser, data);
    }
    static void entityDeclaration(void* userData, const XML_Char*, int, const XML_Char*, int,
                                  const XML_Char*, const XML_Char*, const XML_Char*,
                                  const XML_Char*) {
        of(userData).fail(NSXMLParserUndeclaredEntityError,
                          "Entity declarations are not accepted.");
    }
};

std::shared_ptr<NSXMLParser> NSXMLParser::initWithData(Data data) {
    return std::make_shared<NSXMLParser>(std::move(data));
}

bool NSXMLParser::parse() {
    if (parsed_) return succeeded_;
    parsed_ = true;
    Run run{*this, delegate_.lock()};
    if (data_.length() > kMaxBytes) {
        error_ = NSError(NSXMLParserErrorDomain, NSXMLParserInternalError,
                         {{NSLocalizedDescriptionKey, std::string("The document is too large.")}});
        if (run.delegate) run.delegate->parserParseErrorOccurred(*this, *error_);
        return false;
    }
    std::unique_ptr<XML_ParserStruct, void (*)(XML_Parser)> xml(
        processNamespaces_ ? XML_ParserCreateNS(nullptr, '\x01') : XML_ParserCreate(nullptr),
        XML_ParserFree);
    if (!xml) {
        error_ = NSError(NSXMLParserErrorDomain, NSXMLParserInternalError);
        return false;
    }
    run.xml = xml.get();
    if (processNamespaces_) XML_SetReturnNSTriplet(run.xml, XML_TRUE);
    XML_SetUserData(run.xml, &run);
    XML_SetElementHandler(run.xml, Run::startElement, Run::endElement);
    XML_SetCharacterDataHandler(run.xml, Run::characters);
    XML_SetCommentHandler(run.xml, Run::comment);
    XML_SetEntityDeclHandler(run.xml, Run::entityDeclaration);
    // Never read an external DTD or entity: nothing outside the bytes.
    XML_SetParamEntityParsing(run.xml, XML_PARAM_ENTITY_PARSING_NEVER);

    if (run.delegate) run.delegate->parserDidStartDocument(*this);
    const XML_Status status = XML_Parse(run.xml, reinterpret_cast<const char*>(data_.bytes()),
                                        static_cast<int>(data_.length()), XML_TRUE);
    if (!run.stopped && abort_) {
        run.fail(NSXMLParserDelegateAbortedParseError, "The delegate aborted the parse.");
    } else if (!run.stopped && status != XML_STATUS_OK) {
        const XML_Error code = XML_GetErrorCode(run.xml);
        run.fail(code == XML_ERROR_NO_ELEMENTS ? NSXMLParserEmptyDocumentError
                                               : NSXMLParserNotWellBalancedError,
                 XML_ErrorString(code));
    } else if (!run.stopped && !run.sawElement) {
        run.fail(NSXMLParserEmptyDocumentError, "The document has no element.");
    }
    if (error_) {
        if (run.delegate) run.delegate->parserParseErrorOccurred(*this, *error_);
        return false;
    }
    if (run.delegate) run.delegate->parserDidEndDocument(*this);
    succeeded_ = true;
    return true;
}
