#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Data.h"
#include "platform/foundation/NSError.h"

class NSXMLParser;

// Errors of XML parsing (the platform's domain and the codes used here).
inline constexpr const char* NSXMLParserErrorDomain = "NSXMLParserErrorDomain";
enum NSXMLParserError : int64_t {
    NSXMLParserInternalError = 1,                // nesting or size beyond the parser's limits
    NSXMLParserEmptyDocumentError = 4,           // no element at all
    NSXMLParserUndeclaredEntityError = 26,       // entity declarations are refused (see below)
    NSXMLParserNotWellBalancedError = 85,        // any other syntax error; the reason says which
    NSXMLParserDelegateAbortedParseError = 512,  // abortParsing() was called
};

// What an event-driven parser tells its delegate, in document order. Every method is
// optional. Element and attribute names are as written (with their prefix) unless the
// parser processes namespaces: then elementName is the local name, namespaceURI the
// namespace and qualifiedName the name as written.
class NSXMLParserDelegate {
public:
    using Attributes = std::map<std::string, std::string>;
    virtual ~NSXMLParserDelegate() = default;
    virtual void parserDidStartDocument(NSXMLParser& /*parser*/) {}
    virtual void parserDidEndDocument(NSXMLParser& /*parser*/) {}
    virtual void parserDidStartElement(NSXMLParser& /*parser*/, const std::string& /*elementName*/,
                                       const std::optional<std::string>& /*namespaceURI*/,
                                       const std::optional<std::string>& /*qualifiedName*/,
                                       const Attributes& /*attributes*/) {}
    virtual void parserDidEndElement(NSXMLParser& /*parser*/, const std::string& /*elementName*/,
                                     const std::optional<std::string>& /*namespaceURI*/,
                                     const std::optional<std::string>& /*qualifiedName*/) {}
    // Text between tags, possibly in several pieces; entities and character references
    // already replaced.
    virtual void parserFoundCharacters(NSXMLParser& /*parser*/, const std::string& /*string*/) {}
    virtual void parserFoundComment(NSXMLParser& /*parser*/, const std::string& /*comment*/) {}
    // The first error; parsing stops with it.
    virtual void parserParseErrorOccurred(NSXMLParser& /*parser*/, const NSError& /*error*/) {}
};

// An event-driven XML parser over bytes held in memory (the platform's NSXMLParser),
// built on expat. Nothing is read until parse() runs, on the calling thread.
//
// The bytes are outside input: documents larger than kMaxBytes or nested deeper than
// kMaxDepth are refused, a document type with entity declarations is refused (no entity
// expansion at all, so no expansion bombs), and nothing outside the bytes is ever read
// (no external entities or DTDs). Every failure is an NSXMLParserErrorDomain error.
//
// Held by shared_ptr; use one parser from one thread at a time. The delegate is held
// weakly.
class NSXMLParser {
public:
    static constexpr size_t kMaxBytes = size_t(64) << 20;
    static constexpr size_t kMaxDepth = 512;

    static std::shared_ptr<NSXMLParser> initWithData(Data data);
    explicit NSXMLParser(Data data) : data_(std::move(data)) {}

    const Data& data() const { return data_; }
    void setDelegate(std::weak_ptr<NSXMLParserDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    std::shared_ptr<NSXMLParserDelegate> delegate() const { return delegate_.lock(); }
    bool shouldProcessNamespaces() const { return processNamespaces_; }
    void setShouldProcessNamespaces(bool process) { processNamespaces_ = process; }

    // Parses the whole document, telling the delegate as it goes. True when the
    // document was well formed and not aborted. A parser parses once; a second call
    // answers the first outcome without events.
    bool parse();
    // Stops a parse under way (from a delegate method): parse() then answers false with
    // NSXMLParserDelegateAbortedParseError.
    void abortParsing() { abort_ = true; }
    // The error that ended the parse, if any.
    const std::optional<NSError>& parserError() const { return error_; }
    // Where the parser is (1-based), during the delegate's calls and after an error.
    int64_t lineNumber() const { return line_; }
    int64_t columnNumber() const { return column_; }

private:
    struct Run;
    friend struct Run;

    Data data_;
    std::weak_ptr<NSXMLParserDelegate> delegate_;
    bool processNamespaces_ = false;
    std::atomic<bool> abort_{false};
    bool parsed_ = false;
    bool succeeded_ = false;
    std::optional<NSError> error_;
    int64_t line_ = 0;
    int64_t column_ = 0;
};
