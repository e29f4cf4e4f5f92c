#include "outside/transport/wire_document.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstring>
#include <memory>

#include "outside/xmlpxd/xml_engine.h"
#include "src/shared/maker_namespace.h"

namespace ulvowire {

namespace {

const xmlChar* X(const char* text)
{
    return reinterpret_cast<const xmlChar*>(text);
}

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

class Writer {
public:
    explicit Writer(xmlDocPtr doc) : doc_(doc) {}

    WriteResult Add(xmlNodePtr parent, const Element& element, size_t depth)
    {
        if (depth > kMaxWriteDepth) return WriteResult::kTooDeep;
        SplitName name;
        if (!SplitQualifiedName(element.name, name)) return WriteResult::kBadName;
        xmlNsPtr ns = nullptr;
        if (!name.prefix.empty() && (ns = xmlSearchNs(doc_, parent, X(name.prefix.c_str()))) == nullptr)
            return WriteResult::kUnboundPrefix;
        if (!xmlpxd::IsXmlText(element.value.c_str()) || element.value.size() != std::strlen(element.value.c_str()))
            return WriteResult::kBadText;
        xmlNodePtr node = xmlNewChild(parent, ns, X(name.local.c_str()), nullptr);
        if (node == nullptr) throw std::bad_alloc();
        if (!element.value.empty()) xmlNodeAddContentLen(node, X(element.value.c_str()), static_cast<int>(element.value.size()));

        for (const Attribute& attribute : element.attributes) {
            SplitName attributeName;
            if (!SplitQualifiedName(attribute.name, attributeName)) return WriteResult::kBadName;
            xmlNsPtr attributeNs = nullptr;
            if (!attributeName.prefix.empty() &&
                (attributeNs = xmlSearchNs(doc_, node, X(attributeName.prefix.c_str()))) == nullptr)
                return WriteResult::kUnboundPrefix;
            if (!xmlpxd::IsXmlText(attribute.value.c_str()) ||
                attribute.value.size() != std::strlen(attribute.value.c_str()))
                return WriteResult::kBadText;
            // Two attributes of one name would make the document ill-formed.
            if (xmlHasNsProp(node, X(attributeName.local.c_str()),
                             attributeNs != nullptr ? attributeNs->href : nullptr) != nullptr)
                return WriteResult::kBadName;
            if (xmlNewNsProp(node, attributeNs, X(attributeName.local.c_str()), X(attribute.value.c_str())) ==
                nullptr)
                throw std::bad_alloc();
        }
        for (const Element& child : element.children)
            if (WriteResult result = Add(node, child, depth + 1); result != WriteResult::kOk) return result;
        return WriteResult::kOk;
    }

private:
    static constexpr size_t kMaxWriteDepth = 64;
    xmlDocPtr doc_;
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
    DocHolder doc(xmlNewDoc(X("1.0")));
    if (!doc) throw std::bad_alloc();
    xmlNodePtr root = xmlNewDocNode(doc.get(), nullptr, X(document.root.c_str()), nullptr);
    if (root == nullptr) throw std::bad_alloc();
    xmlDocSetRootElement(doc.get(), root);
    const std::string ulvoUri = UlvoNamespaceUri();
    xmlNsPtr ulvo = xmlNewNs(root, X(ulvoUri.c_str()), X(std::string(kUlvoPrefix).c_str()));
    if (ulvo == nullptr) throw std::bad_alloc();
    xmlSetNs(root, ulvo);
    for (const Binding& binding : document.bindings) {
        if (binding.prefix == kUlvoPrefix || xmlSearchNs(doc.get(), root, X(binding.prefix.c_str())) != nullptr)
            continue;
        if (!xmlpxd::IsQualifiedName(binding.prefix.c_str()) || binding.prefix.find(':') != std::string::npos ||
            binding.prefix == "xmlns" || binding.prefix == "xml" || binding.uri.empty() ||
            !xmlpxd::IsXmlText(binding.uri.c_str()))
            return WriteResult::kBadName;
        if (xmlNewNs(root, X(binding.uri.c_str()), X(binding.prefix.c_str())) == nullptr) throw std::bad_alloc();
    }
    if (xmlNewProp(root, X("service"), X(document.service.c_str())) == nullptr ||
        xmlNewProp(root, X("operation"), X(document.operation.c_str())) == nullptr)
        throw std::bad_alloc();
    xmlNodePtr paramSet = xmlNewChild(root, ulvo, X(std::string(kParamSet).c_str()), nullptr);
    if (paramSet == nullptr) throw std::bad_alloc();
    Writer writer(doc.get());
    for (const Element& element : document.params)
        if (WriteResult result = writer.Add(paramSet, element, 1); result != WriteResult::kOk) return result;

    xmlChar* text = nullptr;
    int size = 0;
    xmlDocDumpFormatMemoryEnc(doc.get(), &text, &size, "UTF-8", 1);
    if (text == nullptr) throw std::bad_alloc();
    try {
        out.assign(C(text), static_cast<size_t>(size));
    } catch (...) {
        xmlFree(text);
        throw;
    }
    xmlFree(text);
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
