// Every document this library opens comes from outside: printers, media
// packages, downloads. The parser therefore never reaches beyond the bytes
// it was given: no network, no external DTD or entity, and no entity
// declarations at all, so that neither a file nor an expansion bomb can be
// smuggled in through the DTD.
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/SAX2.h>

#include <climits>

#include "outside/xmlpxd/xml_engine.h"
#include "platform/atomic_file.h"

namespace xmlpxd {

namespace {

constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

void Quiet(void*, xmlErrorPtr) {}

void Refuse(void* context)
{
    auto* ctxt = static_cast<xmlParserCtxtPtr>(context);
    *static_cast<bool*>(ctxt->_private) = true;
    xmlStopParser(ctxt);
}

void RefuseEntityDeclaration(void* context, const xmlChar*, int, const xmlChar*, const xmlChar*, xmlChar*)
{
    Refuse(context);
}

void RefuseUnparsedEntity(void* context, const xmlChar*, const xmlChar*, const xmlChar*, const xmlChar*)
{
    Refuse(context);
}

// A DOCTYPE of its own is harmless; one that points to an outside DTD is not.
void CheckInternalSubset(void* context, const xmlChar* name, const xmlChar* externalId, const xmlChar* systemId)
{
    if (externalId != nullptr || systemId != nullptr) {
        Refuse(context);
        return;
    }
    xmlSAX2InternalSubset(context, name, externalId, systemId);
}

void IgnoreExternalSubset(void*, const xmlChar*, const xmlChar*, const xmlChar*) {}

xmlParserInputPtr RefuseResolve(void* context, const xmlChar*, const xmlChar*)
{
    Refuse(context);
    return nullptr;
}

struct ParserContext {
    xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
    ~ParserContext()
    {
        if (ctxt != nullptr) xmlFreeParserCtxt(ctxt);
    }
};

}  // namespace

xmlDocPtr ParseOutsideXml(const char* data, size_t size, int* error)
{
    if (data == nullptr || size == 0 || size > static_cast<size_t>(INT_MAX)) {
        *error = XD_BAD_PARAMETER;
        return nullptr;
    }
    ParserContext parser;
    if (parser.ctxt == nullptr || parser.ctxt->sax == nullptr) {
        *error = XD_NO_MEMORY;
        return nullptr;
    }
    bool refused = false;
    xmlSAXHandlerPtr sax = parser.ctxt->sax;
    sax->entityDecl = RefuseEntityDeclaration;
    sax->unparsedEntityDecl = RefuseUnparsedEntity;
    sax->internalSubset = CheckInternalSubset;
    sax->externalSubset = IgnoreExternalSubset;
    sax->resolveEntity = RefuseResolve;
    sax->serror = Quiet;
    parser.ctxt->_private = &refused;

    xmlDocPtr doc = xmlCtxtReadMemory(parser.ctxt, data, static_cast<int>(size), nullptr, nullptr, kParseOptions);
    // A prefix without a declaration would make every later selection and
    // save of the document guesswork.
    if (doc != nullptr && (refused || !parser.ctxt->nsWellFormed || xmlDocGetRootElement(doc) == nullptr)) {
        xmlFreeDoc(doc);
        doc = nullptr;
    }
    if (doc == nullptr) {
        *error = XD_NOT_WELL_FORMED;
        return nullptr;
    }
    *error = XD_OK;
    return doc;
}

xmlDocPtr ParseOutsideFile(const char* path, int* error)
{
    if (path == nullptr || *path == '\0') {
        *error = XD_BAD_PARAMETER;
        return nullptr;
    }
    // Reading the bytes here keeps the parser from treating the path as a
    // URL or unpacking a compressed file behind the caller's back.
    auto bytes = platform::ReadWholeFile(path);
    if (!bytes) {
        *error = XD_FILE_ERROR;
        return nullptr;
    }
    if (bytes->empty()) {
        *error = XD_NOT_WELL_FORMED;
        return nullptr;
    }
    return ParseOutsideXml(bytes->data(), bytes->size(), error);
}

}  // namespace xmlpxd
