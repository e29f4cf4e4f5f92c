/*
 * Serialises an XML tree into memory first and only then hands the bytes to the file writer, so a
 * failed serialisation never touches the target file; the tree stays the caller's.
 */
#include <libxml/tree.h>

#include <string_view>

#include "outside/xmlpxd/xml_engine.h"
#include "platform/atomic_file.h"

namespace xmlpxd {

int SaveDocument(xmlDocPtr doc, const char* path, bool format)
{
    if (doc == nullptr || path == nullptr || *path == '\0') return XD_BAD_PARAMETER;
    // A parsed document is written back in the encoding it declared.
    const char* encoding = doc->encoding != nullptr ? reinterpret_cast<const char*>(doc->encoding) : "UTF-8";
    xmlChar* text = nullptr;
    int size = 0;
    xmlDocDumpFormatMemoryEnc(doc, &text, &size, encoding, format ? 1 : 0);
    // libxml2 leaves the text null when it cannot serialise, for instance for an encoding it does
    // not know.
    if (text == nullptr || size <= 0) {
        if (text != nullptr) xmlFree(text);
        return XD_FAILED;
    }
    bool written = platform::WriteFileAtomically(
        path, std::string_view(reinterpret_cast<const char*>(text), static_cast<size_t>(size)));
    xmlFree(text);
    return written ? XD_OK : XD_FILE_ERROR;
}

}  // namespace xmlpxd
