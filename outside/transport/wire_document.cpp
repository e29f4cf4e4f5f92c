#include "outside/transport/wire_document.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/uri.h>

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

enum : unsigned char { kNameStart = 1, kNameChar = 2, kText = 4, kValue = 8, kSpace = 16 };
// What each byte may be in plain names and text.
struct ByteClasses {
    unsigned char of[256] = {};
    constexpr ByteClasses()
    {
        for (int c = 0x20; c <= 0x7e; ++c) {
            const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
            const bool digit = (c >= '0' && c <= '9') || c == '.' || c == '-';
            of[c] = static_cast<unsigned char>((letter ? kNameStart | kNameChar : 0) | (digit ? kNameChar : 0) |
                                               (c != '<' && c != '&' && c != '>' ? kText : 0) |
                                               (c != '<' && c != '&' && c != '"' && c != '\'' ? kValue : 0));
        }
        of[static_cast<unsigned char>('\t')] = kText | kSpace;
        of[static_cast<unsigned char>('\n')] = kText | kSpace;
        of[static_cast<unsigned char>(' ')] |= kSpace;
    }
};
constexpr ByteClasses kByteClasses{};

// A qualified name of plain ASCII letters, digits and "._-", split in
// place: the XML library's own quick check accepts exactly these, so they
// need neither its call nor copies of their parts. False leaves the name
// to SplitQualifiedName(), which decides every other name.
bool SplitPlainName(std::string_view name, std::string_view& prefix, std::string_view& local)
{
    const auto is = [](char c, unsigned char kind) {
        return (kByteClasses.of[static_cast<unsigned char>(c)] & kind) != 0;
    };
    size_t at = 0;
    if (name.empty() || !is(name[0], kNameStart)) return false;
    while (++at < name.size() && is(name[at], kNameChar)) {
    }
    prefix = {};
    local = name;
    if (at == name.size()) return true;
    if (name[at] != ':' || at + 1 == name.size() || !is(name[at + 1], kNameStart)) return false;
    const size_t colon = at++;
    while (++at < name.size() && is(name[at], kNameChar)) {
    }
    if (at != name.size()) return false;
    prefix = name.substr(0, colon);
    local = name.substr(colon + 1);
    return true;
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
        std::string_view prefix;
        std::string_view local;
        if (SplitPlainName(element.name, prefix, local)) {
            if (prefix.empty() ? local == "xmlns" : prefix == "xmlns") return WriteResult::kBadName;
        } else {
            if (!SplitQualifiedName(element.name, name)) return WriteResult::kBadName;
            prefix = CText(name.prefix);
            local = CText(name.local);
        }
        if (!prefix.empty() && UriOf(prefix) == nullptr) return WriteResult::kUnboundPrefix;
        if (prefix.empty()) prefix = parentPrefix;
        if (!xmlpxd::IsXmlText(element.value.c_str()) || element.value.size() != std::strlen(element.value.c_str()))
            return WriteResult::kBadText;

        if (indented) Indent(level);
        out_ += '<';
        QualifiedName(prefix, local);
        // (local name, namespace URI or none) of the attributes so far.
        std::vector<std::pair<std::string, const std::string*>> written;
        for (const Attribute& attribute : element.attributes) {
            SplitName attributeName;
            std::string_view attributePrefix;
            std::string_view attributeLocal;
            if (SplitPlainName(attribute.name, attributePrefix, attributeLocal)) {
                if (attributePrefix.empty() ? attributeLocal == "xmlns" : attributePrefix == "xmlns")
                    return WriteResult::kBadName;
            } else {
                if (!SplitQualifiedName(attribute.name, attributeName)) return WriteResult::kBadName;
                attributePrefix = CText(attributeName.prefix);
                attributeLocal = CText(attributeName.local);
            }
            const std::string* uri = nullptr;
            if (!attributePrefix.empty() && (uri = UriOf(attributePrefix)) == nullptr)
                return WriteResult::kUnboundPrefix;
            if (!xmlpxd::IsXmlText(attribute.value.c_str()) ||
                attribute.value.size() != std::strlen(attribute.value.c_str()))
                return WriteResult::kBadText;
            // Two attributes of one name would make the document ill-formed.
            for (const auto& [seenLocal, seenUri] : written) {
                if (seenLocal == attributeLocal && (seenUri == nullptr) == (uri == nullptr) &&
                    (uri == nullptr || *seenUri == *uri))
                    return WriteResult::kBadName;
            }
            if (element.attributes.size() > 1) written.emplace_back(attributeLocal, uri);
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

    // What a name in the namespace `uri` starts with: its prefix and colon.
    std::string QualifierOf(const std::string& uri) { return PrefixOf(uri.c_str()) + ':'; }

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

// Answers are read straight from their bytes when they keep to a narrow
// subset of XML that is plainly well-formed: ASCII text with the five
// named references and character references to tabs, line ends and
// printable ASCII; ASCII names; namespace declarations the library would
// take without a word; the writer's own declaration or none. The library's
// tree and its conversion cost several times the reading itself, on every
// answer (tens of kilobytes of POP header after each media job). Whatever
// lies outside the subset (other characters, comments, CDATA, a DOCTYPE, a
// carriage return, a reference or a name of another kind, a limit reached,
// a document the framing would refuse) is not decided here: the caller
// parses it with the library, so that every refusal and every unusual
// document keeps the library's verdict.
class DirectReader {
public:
    // Larger documents and deeper nesting could reach the library's own
    // limits on a text and on depth.
    static constexpr size_t kMaxBytes = 4u << 20;
    static constexpr size_t kMaxDepth = 200;

    DirectReader(std::string_view bytes, Namer& namer, const ParseLimits& limits)
        : bytes_(bytes), namer_(namer), limits_(limits), ulvoUri_(UlvoNamespaceUri())
    {
    }

    // False when the bytes are left to the library; `out` is then unspecified.
    bool Read(std::string_view root, Document& out)
    {
        static constexpr std::string_view kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
        if (bytes_.size() > kMaxBytes) return false;
        if (bytes_.substr(0, 5) == "<?xml") {
            if (bytes_.substr(0, kDeclaration.size()) != kDeclaration) return false;
            at_ = kDeclaration.size();
        }
        SkipSpace();
        Tag top;
        if (!StartTag(top) || top.empty || !IsUlvo(top, root) || !ResolveAttributes()) return false;
        for (const Pending& attribute : pending_) {
            if (attribute.scope != nullptr) continue;
            if (attribute.local == "service") out.service = attribute.value;
            if (attribute.local == "operation") out.operation = attribute.value;
        }
        if (!BlankText()) return false;
        Tag set;
        if (!StartTag(set) || !IsUlvo(set, kParamSet) || !ResolveAttributes()) return false;
        if (!set.empty) {
            for (;;) {
                if (!BlankText()) return false;
                if (At('<') && Next('/')) break;
                out.params.emplace_back();
                if (!Convert(1, out.params.back())) return false;
            }
            if (!EndTag(set)) return false;
        }
        scopes_.resize(set.scopeMark);
        if (!BlankText() || !EndTag(top)) return false;
        SkipSpace();
        if (at_ != bytes_.size()) return false;
        out.root = std::string(root);
        return true;
    }

private:
    struct Scope {
        std::string_view prefix;  // empty for the default namespace
        std::string uri;
        std::string qualifier;  // the namer's prefix and colon, once asked
    };
    struct Tag {
        std::string_view qualified;
        std::string_view prefix;
        std::string_view local;
        Scope* scope = nullptr;  // the namespace, none when null
        bool empty = false;
        size_t scopeMark = 0;
    };
    // An attribute of the start tag just read.
    struct Pending {
        std::string_view prefix;
        std::string_view local;
        std::string value;
        Scope* scope = nullptr;
    };

    static unsigned char ClassOf(char c) { return kByteClasses.of[static_cast<unsigned char>(c)]; }

    bool At(char c) const { return at_ < bytes_.size() && bytes_[at_] == c; }
    bool Next(char c) const { return at_ + 1 < bytes_.size() && bytes_[at_ + 1] == c; }
    bool Is(unsigned char kind) const { return at_ < bytes_.size() && (ClassOf(bytes_[at_]) & kind) != 0; }
    void SkipSpace()
    {
        while (Is(kSpace)) ++at_;
    }

    bool NcName(std::string_view& out)
    {
        static constexpr size_t kMaxName = 1000;
        const size_t start = at_;
        if (!Is(kNameStart)) return false;
        ++at_;
        while (Is(kNameChar)) ++at_;
        out = bytes_.substr(start, at_ - start);
        return out.size() <= kMaxName;
    }

    bool QualifiedName(std::string_view& qualified, std::string_view& prefix, std::string_view& local)
    {
        const size_t start = at_;
        if (!NcName(local)) return false;
        prefix = {};
        if (At(':')) {
            ++at_;
            prefix = local;
            if (!NcName(local)) return false;
        }
        qualified = bytes_.substr(start, at_ - start);
        return true;
    }

    // Names with these prefixes are left to the library's own rules.
    static bool Reserved(std::string_view prefix) { return prefix == "xml" || prefix == "xmlns"; }

    // One reference after its '&', decoded onto `out`.
    bool Reference(std::string& out)
    {
        const size_t end = bytes_.find(';', at_);
        if (end == std::string_view::npos || end - at_ > 8) return false;
        const std::string_view name = bytes_.substr(at_, end - at_);
        at_ = end + 1;
        if (name == "lt") return out += '<', true;
        if (name == "gt") return out += '>', true;
        if (name == "amp") return out += '&', true;
        if (name == "quot") return out += '"', true;
        if (name == "apos") return out += '\'', true;
        if (name.size() < 2 || name[0] != '#') return false;
        const bool hex = name[1] == 'x';
        const std::string_view digits = name.substr(hex ? 2 : 1);
        if (digits.empty() || digits.size() > 6) return false;
        unsigned value = 0;
        for (char c : digits) {
            unsigned digit = 0;
            if (c >= '0' && c <= '9')
                digit = static_cast<unsigned>(c - '0');
            else if (hex && c >= 'a' && c <= 'f')
                digit = static_cast<unsigned>(c - 'a' + 10);
            else if (hex && c >= 'A' && c <= 'F')
                digit = static_cast<unsigned>(c - 'A' + 10);
            else
                return false;
            value = value * (hex ? 16 : 10) + digit;
        }
        if (value != '\t' && value != '\n' && value != '\r' && (value < 0x20 || value > 0x7e)) return false;
        out += static_cast<char>(value);
        return true;
    }

    // Character data up to the next '<', decoded onto `out`.
    bool Text(std::string& out)
    {
        size_t plain = at_;
        for (;;) {
            while (Is(kText)) ++at_;
            if (at_ >= bytes_.size()) return false;
            const char c = bytes_[at_];
            if (c == '>') {
                // "]]>" may not stand in character data.
                if (at_ >= plain + 2 && bytes_[at_ - 1] == ']' && bytes_[at_ - 2] == ']') return false;
                ++at_;
                continue;
            }
            if (c != '<' && c != '&') return false;
            out.append(bytes_.data() + plain, at_ - plain);
            if (c == '<') return true;
            ++at_;
            if (!Reference(out)) return false;
            plain = at_;
        }
    }

    // Text between elements that must be blank, as the framing wants it.
    bool BlankText()
    {
        while (Is(kSpace)) ++at_;
        if (At('<')) return true;
        std::string text;
        return Text(text) && IsBlank(text);
    }

    bool AttributeValue(std::string& out)
    {
        if (!At('"') && !At('\'')) return false;
        const char quote = bytes_[at_++];
        size_t plain = at_;
        for (;;) {
            // White space other than blanks would be normalised: the library's business.
            while (Is(kValue)) ++at_;
            if (at_ >= bytes_.size()) return false;
            const char c = bytes_[at_];
            if (c == quote) {
                out.append(bytes_.data() + plain, at_ - plain);
                ++at_;
                return true;
            }
            if (c == '"' || c == '\'') {
                ++at_;
                continue;
            }
            if (c != '&') return false;
            out.append(bytes_.data() + plain, at_ - plain);
            ++at_;
            if (!Reference(out)) return false;
            plain = at_;
        }
    }

    bool Equals()
    {
        SkipSpace();
        if (!At('=')) return false;
        ++at_;
        SkipSpace();
        return true;
    }

    // A start tag: its namespace declarations take effect, its element's
    // namespace is found and its attributes wait in pending_.
    bool StartTag(Tag& tag)
    {
        pending_.clear();
        if (!At('<')) return false;
        ++at_;
        if (!QualifiedName(tag.qualified, tag.prefix, tag.local) || Reserved(tag.prefix)) return false;
        tag.scopeMark = scopes_.size();
        for (;;) {
            const size_t before = at_;
            SkipSpace();
            if (At('/') && Next('>')) {
                at_ += 2;
                tag.empty = true;
                break;
            }
            if (At('>')) {
                ++at_;
                break;
            }
            if (at_ == before) return false;
            Pending attribute;
            std::string_view qualified;
            if (!QualifiedName(qualified, attribute.prefix, attribute.local)) return false;
            // A declaration: "xmlns", or "xmlns:" and a prefix.
            const bool declaresDefault = attribute.prefix.empty() && attribute.local == "xmlns";
            if (declaresDefault || attribute.prefix == "xmlns") {
                const std::string_view prefix = declaresDefault ? std::string_view() : attribute.local;
                if (Reserved(prefix)) return false;
                std::string uri;
                if (!Equals() || !AttributeValue(uri) || !Declarable(uri)) return false;
                for (size_t i = tag.scopeMark; i < scopes_.size(); ++i)
                    if (scopes_[i].prefix == prefix) return false;
                scopes_.push_back({prefix, std::move(uri), {}});
                continue;
            }
            if (Reserved(attribute.prefix)) return false;
            if (!Equals() || !AttributeValue(attribute.value)) return false;
            pending_.push_back(std::move(attribute));
        }
        tag.scope = Lookup(tag.prefix);
        return tag.scope != nullptr || tag.prefix.empty();
    }

    // A namespace name the library takes without a word.
    static bool Declarable(const std::string& uri)
    {
        if (uri.empty() || uri == "http://www.w3.org/XML/1998/namespace" || uri == "http://www.w3.org/2000/xmlns/")
            return false;
        xmlURIPtr parsed = xmlParseURI(uri.c_str());
        if (parsed == nullptr) return false;
        const bool absolute = parsed->scheme != nullptr;
        xmlFreeURI(parsed);
        return absolute;
    }

    Scope* Lookup(std::string_view prefix)
    {
        for (size_t i = scopes_.size(); i-- > 0;)
            if (scopes_[i].prefix == prefix) return &scopes_[i];
        return nullptr;
    }

    bool IsUlvo(const Tag& tag, std::string_view local) const
    {
        return tag.scope != nullptr && tag.scope->uri == ulvoUri_ && tag.local == local;
    }

    // The pending attributes' namespaces; a prefix without a declaration or
    // an attribute named twice is the library's to judge.
    bool ResolveAttributes()
    {
        for (size_t i = 0; i < pending_.size(); ++i) {
            Pending& attribute = pending_[i];
            if (!attribute.prefix.empty() && (attribute.scope = Lookup(attribute.prefix)) == nullptr) return false;
            for (size_t k = 0; k < i; ++k) {
                const Pending& seen = pending_[k];
                if (seen.local != attribute.local) continue;
                if (seen.prefix == attribute.prefix) return false;
                if (seen.scope != nullptr && attribute.scope != nullptr && seen.scope->uri == attribute.scope->uri)
                    return false;
            }
        }
        return true;
    }

    bool EndTag(const Tag& tag)
    {
        if (!At('<') || !Next('/')) return false;
        at_ += 2;
        if (bytes_.substr(at_, tag.qualified.size()) != tag.qualified) return false;
        at_ += tag.qualified.size();
        if (Is(kNameChar) || At(':')) return false;
        SkipSpace();
        if (!At('>')) return false;
        ++at_;
        return true;
    }

    // A name as the tree's conversion gives it: from the namespace, not
    // from the prefix.
    std::string Name(Scope* scope, std::string_view local)
    {
        if (scope == nullptr) return std::string(local);
        if (scope->qualifier.empty()) scope->qualifier = namer_.QualifierOf(scope->uri);
        std::string name;
        name.reserve(scope->qualifier.size() + local.size());
        name += scope->qualifier;
        name += local;
        return name;
    }

    // An element below the parameter set, named and counted as the tree's
    // conversion names and counts it.
    bool Convert(size_t depth, Element& out)
    {
        if (depth > std::min(limits_.maxDepth, kMaxDepth) || ++nodes_ > limits_.maxNodes) return false;
        Tag tag;
        if (!StartTag(tag) || !ResolveAttributes()) return false;
        out.name = Name(tag.scope, tag.local);
        if (pending_.size() > limits_.maxAttributes) return false;
        nodes_ += pending_.size();
        if (nodes_ > limits_.maxNodes) return false;
        if (!pending_.empty()) {
            out.attributes.reserve(pending_.size());
            for (Pending& attribute : pending_) {
                Attribute converted;
                converted.name = Name(attribute.scope, attribute.local);
                converted.value = std::move(attribute.value);
                out.attributes.push_back(std::move(converted));
            }
        }
        if (!tag.empty) {
            bool hasElements = false;
            for (;;) {
                if (!Text(out.value)) return false;
                if (Next('/')) break;
                hasElements = true;
                out.children.emplace_back();
                if (!Convert(depth + 1, out.children.back())) return false;
            }
            if (!EndTag(tag)) return false;
            if (hasElements && IsBlank(out.value)) out.value.clear();
        }
        scopes_.resize(tag.scopeMark);
        return true;
    }

    std::string_view bytes_;
    size_t at_ = 0;
    Namer& namer_;
    const ParseLimits& limits_;
    const std::string ulvoUri_;
    std::vector<Scope> scopes_;
    std::vector<Pending> pending_;
    size_t nodes_ = 0;
};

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

bool ParseDocumentDirectly(std::string_view bytes, std::string_view root, const std::vector<Binding>& known,
                           const ParseLimits& limits, Document& out)
{
    out = Document{};
    if (bytes.empty() || bytes.size() > limits.maxBytes) return false;
    Namer namer(known, false);
    DirectReader reader(bytes, namer, limits);
    if (!reader.Read(root, out)) {
        out = Document{};
        return false;
    }
    out.bindings = known;
    for (Binding& binding : namer.Foreign()) out.bindings.push_back(std::move(binding));
    return true;
}

bool ParseDocument(std::string_view bytes, std::string_view root, const std::vector<Binding>& known,
                   const ParseLimits& limits, Document& out)
{
    return ParseDocumentDirectly(bytes, root, known, limits, out) ||
           ParseDocumentWithTree(bytes, root, known, limits, out);
}

bool ParseDocumentWithTree(std::string_view bytes, std::string_view root, const std::vector<Binding>& known,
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
