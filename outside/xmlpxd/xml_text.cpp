#include <libxml/chvalid.h>
#include <libxml/xmlstring.h>

#include <cstring>

#include "outside/xmlpxd/xml_engine.h"
#include "platform/text.h"

namespace xmlpxd {

bool IsXmlText(const char* text)
{
    if (text == nullptr) return false;
    const auto* p = reinterpret_cast<const xmlChar*>(text);
    for (;;) {
        // Most text is printable ASCII: passed over in one tight loop,
        // without the decoder's call. Every name and value of a media file
        // is checked here, some of them hundreds of times.
        while (*p >= 0x20 && *p < 0x80) ++p;
        if (*p == '\0') return true;
        if (*p < 0x80) {
            // XML takes no control characters but tab, line feed and
            // carriage return.
            if (*p != 0x9 && *p != 0xA && *p != 0xD) return false;
            ++p;
            continue;
        }
        // The decoder reads a character's bytes one by one and stops at
        // the first that does not continue it, as the terminating NUL does
        // not: it never reads beyond the text.
        int length = 4;
        const int c = xmlGetUTF8Char(p, &length);
        // Characters XML forbids (most control characters) would be written
        // as references that no parser reads back.
        if (c < 0 || !xmlIsCharQ(c)) return false;
        p += length;
    }
}

bool IsQualifiedName(const char* name)
{
    return name != nullptr && *name != '\0' && IsXmlText(name) && xmlValidateQName(BAD_CAST name, 0) == 0;
}

size_t CopyOut(std::string_view text, char* buffer, size_t capacity, int* error)
{
    *error = XD_OK;
    if (buffer == nullptr) return text.size();
    if (capacity > text.size()) {
        std::memcpy(buffer, text.data(), text.size());
        buffer[text.size()] = '\0';
        return text.size();
    }
    *error = XD_BUFFER_TOO_SMALL;
    if (capacity > 0) {
        std::string_view part = platform::Utf8PrefixByBytes(text, capacity - 1);
        std::memcpy(buffer, part.data(), part.size());
        buffer[part.size()] = '\0';
    }
    return text.size();
}

std::string NodeValue(xmlNodePtr node)
{
    xmlChar* content = xmlNodeGetContent(node);
    if (content == nullptr) return {};
    std::string value(reinterpret_cast<const char*>(content));
    xmlFree(content);
    return value;
}

std::string QualifiedName(xmlNodePtr node)
{
    if (node->name == nullptr) return {};
    std::string name;
    if (node->ns != nullptr && node->ns->prefix != nullptr) {
        name = reinterpret_cast<const char*>(node->ns->prefix);
        name += ':';
    }
    name += reinterpret_cast<const char*>(node->name);
    return name;
}

bool IsElement(xmlNodePtr node)
{
    return node != nullptr && node->type == XML_ELEMENT_NODE;
}

bool IsAttribute(xmlNodePtr node)
{
    return node != nullptr && node->type == XML_ATTRIBUTE_NODE;
}

}  // namespace xmlpxd
