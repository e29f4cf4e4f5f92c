#pragma once

// The ULVO document that every message carries, as the transport and the
// printer simulator see it: a root element ("ulvo:request" or
// "ulvo:answer") with the service and the operation as attributes and one
// "ulvo:param_set" element whose children are the parameters (or the answer's
// elements). Writing checks every name and text, so that what goes on the
// wire is always a well-formed, namespace-well-formed document; parsing
// treats the bytes as hostile (no DTD, no entities, size and shape limits).

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace ulvowire {

inline constexpr std::string_view kUlvoPrefix = "ulvo";
inline constexpr std::string_view kVendorPrefix = "vxn";
inline constexpr std::string_view kRequestRoot = "request";
inline constexpr std::string_view kAnswerRoot = "answer";
inline constexpr std::string_view kParamSet = "param_set";

// The ULVO command namespace (the maker's common command namespace) and the
// vendor-command namespace; their host is a build setting.
std::string UlvoNamespaceUri();
std::string VendorNamespaceUri();

struct Attribute {
    std::string name;
    std::string value;
};

struct Element {
    std::string name;   // qualified: "ulvo:format", "vxn:wqmode", or a bare local name
    std::string value;  // the element's own text
    std::vector<Attribute> attributes;
    std::vector<Element> children;

    Element() = default;
    Element(std::string elementName, std::string elementValue)
        : name(std::move(elementName)), value(std::move(elementValue)) {}
};

struct Binding {
    std::string prefix;
    std::string uri;
};

struct Document {
    std::string root;  // kRequestRoot or kAnswerRoot (local name)
    std::string service;
    std::string operation;
    std::vector<Element> params;
    // Prefixes the names may use besides "ulvo" (which is always bound).
    std::vector<Binding> bindings;
};

enum class WriteResult { kOk, kBadName, kBadText, kUnboundPrefix, kTooDeep };

// Serialises the document as UTF-8 XML with its declaration.
WriteResult WriteDocument(const Document& document, std::string& out);

// True when the two lists hold the same elements, attributes and values, in
// the same order.
bool SameElements(const std::vector<Element>& a, const std::vector<Element>& b);

// True when the two write the same text: the same root, service,
// operation, bindings and elements, in the same order.
bool SameDocument(const Document& a, const Document& b);

// WriteDocument() that keeps the last large text it wrote with the document
// it wrote it from: a header written out again (a media job's check of the
// header the job before it read back) is given that text, after a compare
// that costs a fraction of the writing. Smaller texts are written every
// time.
class KeepingWriter {
public:
    static constexpr size_t kKeptFromBytes = 16 * 1024;

    WriteResult Write(const Document& document, std::string& out);

private:
    std::mutex lock_;
    bool valid_ = false;
    Document document_;
    std::string text_;
};

struct ParseLimits {
    size_t maxBytes = 16u << 20;
    size_t maxDepth = 32;          // below param_set
    size_t maxNodes = 200000;      // elements and attributes together
    size_t maxAttributes = 256;    // per element
};

// Parses a document whose root has the local name `root` in the ULVO
// namespace. Names are rebuilt from namespace URIs, not from the prefixes
// the peer chose: the ULVO namespace gives "ulvo:", a namespace in `known`
// gives that binding's prefix, no namespace gives the bare local name and
// any other namespace "ns1:", "ns2:", … (recorded in the document's
// bindings). False when the bytes are not such a document.
bool ParseDocument(std::string_view bytes, std::string_view root, const std::vector<Binding>& known,
                   const ParseLimits& limits, Document& out);

// The two ways ParseDocument() goes, apart for tests: straight from the
// bytes for a document within a plain subset of XML (false for anything
// else, which it leaves undecided), and through the XML library's tree,
// which decides every document.
bool ParseDocumentDirectly(std::string_view bytes, std::string_view root, const std::vector<Binding>& known,
                           const ParseLimits& limits, Document& out);
bool ParseDocumentWithTree(std::string_view bytes, std::string_view root, const std::vector<Binding>& known,
                           const ParseLimits& limits, Document& out);

// ParseDocument() that keeps the last large document it parsed with what
// it was parsed from. A printer asked the same twice answers the same bytes
// (a media job checks the tens of kilobytes of POP header that the job
// before it read back), and the same bytes, root, bindings and limits
// always parse to the same document: that one is copied instead, a small
// part of a parse. Smaller documents are parsed every time.
class KeepingParser {
public:
    static constexpr size_t kKeptFromBytes = 16 * 1024;

    bool Parse(std::string_view bytes, std::string_view root, const std::vector<Binding>& known,
               const ParseLimits& limits, Document& out);

private:
    bool Kept(std::string_view bytes, std::string_view root, const std::vector<Binding>& known,
              const ParseLimits& limits) const;

    std::mutex lock_;
    bool valid_ = false;
    std::string bytes_;
    std::string root_;
    std::vector<Binding> known_;
    ParseLimits limits_;
    Document document_;
};

// Parses a stand-alone element list: a file whose root is "param_set" (any
// prefix) and whose children are kept with the names as written. The
// printer simulator keeps its answers in such files.
bool ParseElementFile(std::string_view bytes, const ParseLimits& limits, std::vector<Element>& out);

}  // namespace ulvowire
