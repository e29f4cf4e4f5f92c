#include "outside/transport/wire_document.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "outside/xmlpxd/xml_engine.h"
#include "src/shared/maker_namespace.h"

namespace ulvowire {

namespace {

const char* C(const xmlChar* text)
{
    return reinterpret_cast<const char*>(text);
}

struct DocFree {
    void operator()(xmlDocPtr doc) const { xmlFreeDoc(doc); }
};
using DocHolder = std::unique_ptr<xmlDoc, DocFree>;

bool EqualsNoCase(const char* a, const char* b)
{
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        char x = *a;
        char y = *b;
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return *a == *b;
}

bool IsBlank(std::string_view text)
{
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
    return true;
}

// ---- writing ----

struct SplitName {
    std::string prefix;
    std::string local;
};

// A qualified name that may go into a document: valid, and not a namespace
// declaration in disguise.
bool SplitQualifiedName(const std::string& name, SplitName& out)
{
    if (!xmlpxd::IsQualifiedName(name.c_str())) return false;
    size_t colon = name.find(':');
    if (colon == std::string::npos) {
        out.prefix.clear();
        out.local = name;
        return name != "xmlns";
    }
    out.prefix = name.substr(0, colon);
    out.local = name.substr(colon + 1);
    return out.prefix != "xmlns";
}

// The document is written as text straight from the elements, in the very
// bytes the XML library's indented dump gives for the tree these elements
// make: a header answer or a media job carries tens of kilobytes of
// parameters, and building that tree node by node only to dump it cost
// more than the rest of the exchange. What the tree would have refused
// (bad names and text, unbound prefixes, a repeated attribute, nesting too
// deep) is refused the same way.
class TextWriter {
public:
    // Indentation stops growing at this depth, as the library's does.
    static constexpr size_t kMaxIndentLevel = 30;

    explicit TextWriter(std::string& out) : out_(out) {}

    // A prefix the root declares; "xml" is bound in every document.
    void Bind(std::string prefix, std::string uri) { bound_.push_back({std::move(prefix), std::move(uri)}); }
    const std::vector<Binding>& Bound() const { return bound_; }
    const std::string* UriOf(std::string_view prefix) const
    {
        for (const Binding& binding : bound_)
            if (binding.prefix == prefix) return &binding.uri;
        return prefix == "xml" ? &xmlUri_ : nullptr;
    }

    void Indent(size_t level) { out_.append(2 * std::min(level, kMaxIndentLevel), ' '); }

    // Appends `text` with each character that `reference` names written as
    // that reference.
    template <class Reference>
    void Escaped(std::string_view text, Reference reference)
    {
        size_t plain = 0;
        for (size_t i = 0; i < text.size(); ++i) {
            const char* written = reference(text[i]);
            if (written == nullptr) continue;
            out_.append(text, plain, i - plain);
            out_ += written;
            plain = i + 1;
        }
        out_.append(text, plain, std::string_view::npos);
    }

    // Text of an element: the characters a parser would take as markup, and
    // a carriage return, which it would turn into a line feed.
    void Content(std::string_view text)
    {
        Escaped(text, [](char c) -> const char* {
            switch (c) {
            case '<': return "&lt;";
            case '>': return "&gt;";
            case '&': return "&amp;";
            case '\r': return "&#13;";
            default: return nullptr;
            }
        });
    }

    // An attribute value between double quotes; white space other than a
    // blank goes as a reference, so that a parser's normalisation keeps it.
    void AttributeValue(std::string_view text)
    {
        out_ += '"';
        Escaped(text, [](char c) -> const char* {
            switch (c) {
            case '\n': return "&#10;";
            case '\r': return "&#13;";
            case '\t': return "&#9;";
            case '"': return "&quot;";
            case '<': return "&lt;";
            case '>': return "&gt;";
            case '&': return "&amp;";
            default: return nullptr;
            }
        });
        out_ += '"';
    }

    // A namespace declaration's URI is quoted as the library quotes it: in
    // single quotes when it holds a double quote but no single one.
    void Declaration(const Binding& binding)
    {
        out_ += " xmlns:";
        out_ += binding.prefix;
        out_ += '=';
        const std::string& uri = binding.uri;
        if (uri.find('"') == std::string::npos) {
            out_ += '"';
            out_ += uri;
            out_ += '"';
        } else if (uri.find('\'') == std::string::npos) {
            out_ += '\'';
            out_ += uri;
            out_ += '\'';
        } else {
            out_ += '"';
            for (char c : uri) {
                if (c == '"')
                    out_ += "&quot;";
                else
                    out_ += c;
            }
            out_ += '"';
        }
    }

    void QualifiedName(std::string_view prefix, std::string_view local)
    {
        if (!prefix.empty()) {
            out_ += prefix;
            out_ += ':';
        }
        out_ += local;
    }

    // `parentPrefix` is the prefix the parent was written with: an element
    // without one of its own is in its parent's namespace. `indented` is
    // false below an element that has text of its own, whose content is
    // written as it is.
    WriteResult Add(const Element& element, std::string_view parentPrefix, size_t depth, size_t level, bool indented)
    {
        if (depth > kMaxWriteDepth) return WriteResult::kTooDeep;
        SplitName name;
        if (!SplitQualifiedName(element.name, name)) return WriteResult::kBadName;
        std::string_view prefix = CText(name.prefix);
        if (!prefix.empty() && UriOf(prefix) == nullptr) return WriteResult::kUnboundPrefix;
        if (prefix.empty()) prefix = parentPrefix;
        const std::string_view local = CText(name.local);
        if (!xmlpxd::IsXmlText(element.value.c_str()) || element.value.size() != std::strlen(element.value.c_str()))
            return WriteResult::kBadText;

        if (indented) Indent(level);
        out_ += '<';
        QualifiedName(prefix, local);
        // (local name, namespace URI or none) of the attributes so far.
        std::vector<std::pair<std::string, const std::string*>> written;
        for (const Attribute& attribute : element.attributes) {
            SplitName attributeName;
            if (!SplitQualifiedName(attribute.name, attributeName)) return WriteResult::kBadName;
            const std::string_view attributePrefix = CText(attributeName.prefix);
            const std::string* uri = nullptr;
            if (!attributePrefix.empty() && (uri = UriOf(attributePrefix)) == nullptr)
                return WriteResult::kUnboundPrefix;
            if (!xmlpxd::IsXmlText(attribute.value.c_str()) ||
                attribute.value.size() != std::strlen(attribute.value.c_str()))
                return WriteResult::kBadText;
            // Two attributes of one name would make the document ill-formed.
            const std::string_view attributeLocal = CText(attributeName.local);
            for (const auto& [seenLocal, seenUri] : written) {
                if (seenLocal == attributeLocal && (seenUri == nullptr) == (uri == nullptr) &&
                    (uri == nullptr || *seenUri == *uri))
                    return WriteResult::kBadName;
            }
            written.emplace_back(attributeLocal, uri);
            out_ += ' ';
            QualifiedName(attributePrefix, attributeLocal);
            out_ += '=';
            AttributeValue(attribute.value);
        }
        if (element.value.empty() && element.children.empty()) {
            out_ += "/>";
            return WriteResult::kOk;
        }
        const bool indentChildren = indented && element.value.empty();
        out_ += '>';
        if (indentChildren) out_ += '\n';
        Content(element.value);
        for (const Element& child : element.children) {
            if (WriteResult result = Add(child, prefix, depth + 1, level + 1, indentChildren);
                result != WriteResult::kOk)
                return result;
            if (indentChildren) out_ += '\n';
        }
        if (indentChildren) Indent(level);
        out_ += "</";
        QualifiedName(prefix, local);
        out_ += '>';
        return WriteResult::kOk;
    }

private:
    static constexpr size_t kMaxWriteDepth = 64;

    // A name is taken up to a NUL, as the library copies it.
    static std::string_view CText(const std::string& text) { return std::string_view(text.c_str()); }

    std::string& out_;
    std::vector<Binding> bound_;
    const std::string xmlUri_ = "http://www.w3.org/XML/1998/namespace";
};

// ---- parsing ----

class Namer {
public:
    Namer(const std::vector<Binding>& known, bool asWritten) : asWritten_(asWritten)
    {
        bindings_.push_back({std::string(kUlvoPrefix), UlvoNamespaceUri()});
        for (const Binding& binding : known)
            if (binding.prefix != kUlvoPrefix) bindings_.push_back(binding);
        knownCount_ = bindings_.size();
    }

    std::string Name(xmlNsPtr ns, const xmlChar* local)
    {
        std::string name;
        if (ns != nullptr) {
            if (asWritten_) {
                if (ns->prefix != nullptr) {
                    name = C(ns->prefix);
                    name += ':';
                }
            } else {
                name = PrefixOf(C(ns->href));
                name += ':';
            }
        }
        name += C(local);
        return name;
    }

    std::vector<Binding> Foreign() const
    {
        return std::vector<Binding>(bindings_.begin() + static_cast<std::ptrdiff_t>(knownCount_), bindings_.end());
    }

private:
    const std::string& PrefixOf(const char* uri)
    {
        for (const Binding& binding : bindings_)
            if (binding.uri == uri) return binding.prefix;
        bindings_.push_back({"ns" + std::to_string(bindings_.size() - knownCount_ + 1), uri});
        return bindings_.back().prefix;
    }

    std::vector<Binding> bindings_;
    size_t knownCount_ = 0;
    bool asWritten_;
};

class Reader {
public:
    Reader(Namer& namer, const ParseLimits& limits) : namer_(namer), limits_(limits) {}

    bool Convert(xmlNodePtr node, size_t depth, Element& out)
    {
        if (depth > limits_.maxDepth || ++nodes_ > limits_.maxNodes) return false;
        out.name = namer_.Name(node->ns, node->name);
        size_t attributes = 0;
        for (xmlAttrPtr attribute = node->properties; attribute != nullptr; attribute = attribute->next) {
            if (++attributes > limits_.maxAttributes || ++nodes_ > limits_.maxNodes) return false;
            Attribute converted;
            converted.name = namer_.Name(attribute->ns, attribute->name);
            xmlChar* value = xmlNodeGetContent(reinterpret_cast<xmlNodePtr>(attribute));
            if (value != nullptr) {
                converted.value = C(value);
                xmlFree(value);
            }
            out.attributes.push_back(std::move(converted));
        }
        bool hasElements = false;
        for (xmlNodePtr child = node->children; child != nullptr; child = child->next) {
            switch (child->type) {
            case XML_ELEMENT_NODE:
                hasElements = true;
                out.children.emplace_back();
                if (!Convert(child, depth + 1, out.children.back())) return false;
                break;
            case XML_TEXT_NODE:
            case XML_CDATA_SECTION_NODE:
                if (child->content != nullptr) out.value += C(child->content);
                break;
            case XML_COMMENT_NODE:
            case XML_PI_NODE:
                break;
            default:
                // Entity references and anything else a plain answer never has.
                return false;
            }
        }
        // Indentation between child elements is not a value.
        if (hasElements && IsBlank(out.value)) out.value.clear();
        return true;
    }

    // The element children of `parent` into `out`; text other than blanks
    // between them is refused.
    bool ConvertChildren(xmlNodePtr parent, std::vector<Element>& out)
    {
        for (xmlNodePtr child = parent->children; child != nullptr; child = child->next) {
            if (child->type == XML_ELEMENT_NODE) {
                out.emplace_back();
                if (!Convert(child, 1, out.back())) return false;
            } else if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) {
                if (child->content != nullptr && !IsBlank(C(child->content))) return false;
            } else if (child->type != XML_COMMENT_NODE && child->type != XML_PI_NODE) {
                return false;
            }
        }
        return true;
    }

private:
    Namer& namer_;
    const ParseLimits& limits_;
    size_t nodes_ = 0;
};

// A document from outside, parsed by the hardened parser of the XML library,
// with no DTD at all and in UTF-8.
DocHolder ParseHostile(std::string_view bytes, const ParseLimits& limits)
{
    if (bytes.empty() || bytes.size() > limits.maxBytes) return nullptr;
    int error = 0;
    DocHolder doc(xmlpxd::ParseOutsideXml(bytes.data(), bytes.size(), &error));
    if (!doc) return nullptr;
    if (doc->intSubset != nullptr || doc->extSubset != nullptr) return nullptr;
    if (doc->encoding != nullptr && !EqualsNoCase(C(doc->encoding), "UTF-8")) return nullptr;
    return doc;
}

bool IsUlvoElement(xmlNodePtr node, std::string_view local)
{
    return node != nullptr && node->type == XML_ELEMENT_NODE && node->ns != nullptr &&
           UlvoNamespaceUri() == C(node->ns->href) && local == C(node->name);
}

}  // namespace

std::string UlvoNamespaceUri()
{
    return core::MakerNamespaceUri(core::kCommonCommandPath);
}

std::string VendorNamespaceUri()
{
    return core::MakerNamespaceUri(core::kVendorCommandPath);
}

WriteResult WriteDocument(const Document& document, std::string& out)
{
    if (!xmlpxd::IsXmlText(document.service.c_str()) || !xmlpxd::IsXmlText(document.operation.c_str()))
        return WriteResult::kBadText;
    std::string text;
    TextWriter writer(text);
    writer.Bind(std::string(kUlvoPrefix), UlvoNamespaceUri());
    for (const Binding& binding : document.bindings) {
        const std::string prefix(binding.prefix.c_str());
        if (prefix == kUlvoPrefix || writer.UriOf(prefix) != nullptr) continue;
        if (!xmlpxd::IsQualifiedName(prefix.c_str()) || prefix.find(':') != std::string::npos || prefix == "xmlns" ||
            prefix == "xml" || binding.uri.empty() || !xmlpxd::IsXmlText(binding.uri.c_str()))
            return WriteResult::kBadName;
        writer.Bind(prefix, binding.uri.c_str());
    }

    text += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<";
    writer.QualifiedName(kUlvoPrefix, document.root.c_str());
    for (const Binding& binding : writer.Bound()) writer.Declaration(binding);
    text += " service=";
    writer.AttributeValue(document.service.c_str());
    text += " operation=";
    writer.AttributeValue(document.operation.c_str());
    text += ">\n";
    writer.Indent(1);
    text += '<';
    writer.QualifiedName(kUlvoPrefix, kParamSet);
    if (document.params.empty()) {
        text += "/>";
    } else {
        text += ">\n";
        for (const Element& element : document.params) {
            if (WriteResult result = writer.Add(element, kUlvoPrefix, 1, 2, true); result != WriteResult::kOk)
                return result;
            text += '\n';
        }
        writer.Indent(1);
        text += "</";
        writer.QualifiedName(kUlvoPrefix, kParamSet);
        text += '>';
    }
    text += "\n</";
    writer.QualifiedName(kUlvoPrefix, document.root.c_str());
    text += ">\n";
    out = std::move(text);
    return WriteResult::kOk;
}

bool ParseDocument(std::string_view bytes, std::string_view root, const std::vector<Binding>& known,
                   const ParseLimits& limits, Document& out)
{
    out = Document{};
    DocHolder doc = ParseHostile(bytes, limits);
    if (!doc) return false;
    xmlNodePtr top = xmlDocGetRootElement(doc.get());
    if (!IsUlvoElement(top, root)) return false;
    out.root = std::string(root);
    for (xmlAttrPtr attribute = top->properties; attribute != nullptr; attribute = attribute->next) {
        if (attribute->ns != nullptr) continue;
        std::string* target = nullptr;
        if (std::strcmp(C(attribute->name), "service") == 0) target = &out.service;
        if (std::strcmp(C(attribute->name), "operation") == 0) target = &out.operation;
        if (target == nullptr) continue;
        xmlChar* value = xmlNodeGetContent(reinterpret_cast<xmlNodePtr>(attribute));
        if (value != nullptr) {
            *target = C(value);
            xmlFree(value);
        }
    }
    // Exactly one param_set and nothing else but blanks and comments.
    xmlNodePtr paramSet = nullptr;
    for (xmlNodePtr child = top->children; child != nullptr; child = child->next) {
        if (child->type == XML_ELEMENT_NODE) {
            if (paramSet != nullptr || !IsUlvoElement(child, kParamSet)) return false;
            paramSet = child;
        } else if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) {
            if (child->content != nullptr && !IsBlank(C(child->content))) return false;
        } else if (child->type != XML_COMMENT_NODE && child->type != XML_PI_NODE) {
            return false;
        }
    }
    if (paramSet == nullptr) return false;
    Namer namer(known, false);
    Reader reader(namer, limits);
    if (!reader.ConvertChildren(paramSet, out.params)) return false;
    out.bindings = known;
    for (Binding& binding : namer.Foreign()) out.bindings.push_back(std::move(binding));
    return true;
}

namespace {

bool SameBindings(const std::vector<Binding>& a, const std::vector<Binding>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const Binding& x, const Binding& y) { return x.prefix == y.prefix && x.uri == y.uri; });
}

}  // namespace

bool SameElements(const std::vector<Element>& a, const std::vector<Element>& b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const Element& x = a[i];
        const Element& y = b[i];
        if (x.name != y.name || x.value != y.value || x.attributes.size() != y.attributes.size()) return false;
        for (size_t k = 0; k < x.attributes.size(); ++k)
            if (x.attributes[k].name != y.attributes[k].name || x.attributes[k].value != y.attributes[k].value)
                return false;
        if (!SameElements(x.children, y.children)) return false;
    }
    return true;
}

bool SameDocument(const Document& a, const Document& b)
{
    return a.root == b.root && a.service == b.service && a.operation == b.operation &&
           SameBindings(a.bindings, b.bindings) && SameElements(a.params, b.params);
}

WriteResult KeepingWriter::Write(const Document& document, std::string& out)
{
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (valid_ && SameDocument(document, document_)) {
            out = text_;
            return WriteResult::kOk;
        }
    }
    const WriteResult written = WriteDocument(document, out);
    if (written != WriteResult::kOk || out.size() < kKeptFromBytes) return written;
    std::lock_guard<std::mutex> guard(lock_);
    valid_ = false;
    document_ = document;
    text_ = out;
    valid_ = true;
    return written;
}

bool KeepingParser::Kept(std::string_view bytes, std::string_view root, const std::vector<Binding>& known,
                         const ParseLimits& limits) const
{
    return valid_ && bytes == bytes_ && root == root_ && limits.maxBytes == limits_.maxBytes &&
           limits.maxDepth == limits_.maxDepth && limits.maxNodes == limits_.maxNodes &&
           limits.maxAttributes == limits_.maxAttributes && SameBindings(known, known_);
}

bool KeepingParser::Parse(std::string_view bytes, std::string_view root, const std::vector<Binding>& known,
                          const ParseLimits& limits, Document& out)
{
    if (bytes.size() < kKeptFromBytes) return ParseDocument(bytes, root, known, limits, out);
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (Kept(bytes, root, known, limits)) {
            out = document_;
            return true;
        }
    }
    if (!ParseDocument(bytes, root, known, limits, out)) return false;
    std::lock_guard<std::mutex> guard(lock_);
    valid_ = false;
    bytes_.assign(bytes);
    root_.assign(root);
    known_ = known;
    limits_ = limits;
    document_ = out;
    valid_ = true;
    return true;
}

bool ParseElementFile(std::string_view bytes, const ParseLimits& limits, std::vector<Element>& out)
{
    out.clear();
    DocHolder doc = ParseHostile(bytes, limits);
    if (!doc) return false;
    xmlNodePtr top = xmlDocGetRootElement(doc.get());
    if (top == nullptr || std::string_view(C(top->name)) != kParamSet) return false;
    Namer namer({}, true);
    Reader reader(namer, limits);
    return reader.ConvertChildren(top, out);
}

}  // namespace ulvowire
