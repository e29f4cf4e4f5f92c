/*
 * Reads a POP header file into a record and writes a record back into an existing header file.
 * Both ways first try the line-based layout on the file's bytes and open the file as an XML
 * document when that declines. The XML path finds elements by XPath on local name and common
 * namespace, and takes code 4 from a lookup to mean that nothing was found. A read carries on past
 * absent or empty values and reports them at the end, while a write creates what is absent and
 * saves as its last step.
 */
#include "src/quibmedia/pop_header_parser.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/atomic_file.h"
#include "src/quibmedia/export_frame.h"
#include "src/quibmedia/hmn_parser.h"
#include "src/quibmedia/pop_header_layout.h"
#include "src/quibmedia/text_compare.h"
#include "src/quibmedia/xml_handles.h"
#include "src/shared/admbase.h"
#include "src/shared/comlib_log.h"
#include "src/shared/maker_namespace.h"

using mediaxml::NodeHandle;
using mediaxml::NodeList;
using mediaxml::OpenDocument;

namespace popheader {

// The URI is built on the first call and kept for the life of the process, so the reference stays
// valid and the XPath strings can be built from it once.
const std::string& CommonNamespace()
{
    static const std::string uri = core::MakerNamespaceUri(core::kCommonCommandPath);
    return uri;
}

// Frees the record itself too, so it must come from malloc or calloc and not be used afterwards. A
// partly read record is fine as long as its unset pointers are null.
void FreePopHeaderData(POP_HEADER_DATA* data)
{
    if (data == nullptr) return;
    std::free(data->dbFormatVer);
    if (data->paperTypeList != nullptr) {
        for (uint32_t i = 0; i < data->paperTypeCount; ++i) std::free(data->paperTypeList[i].id);
    }
    std::free(data->paperTypeList);
    std::free(data);
}

}  // namespace popheader

namespace {

// Elements of one local name in the common namespace, anywhere in the
// document or as children of the context element.
std::string Anywhere(const char* localName)
{
    // Matching the local name and the namespace URI makes the lookup independent of the prefix a
    // document binds to that namespace.
    return "//*[local-name()='" + std::string(localName) + "' and namespace-uri()='" + popheader::CommonNamespace() +
           "']";
}

// Without the leading slashes the path is relative to the context element, so an entry's lookup
// cannot return the visible or checksum of another entry.
std::string Child(const char* localName)
{
    return "*[local-name()='" + std::string(localName) + "' and namespace-uri()='" + popheader::CommonNamespace() +
           "']";
}

struct Expressions {
    std::string paramSet = Anywhere("param_set");
    std::string dbFormatVer = Anywhere("db_format_ver");
    std::string productId = Anywhere("product_id");
    std::string maxMediumNum = Anywhere("max_medium_num");
    std::string popDbTime = Anywhere("pop-db-time");
    std::string paperTypes = Anywhere("papertype_info_list");
    std::string paperType = Anywhere("papertype_info");
    std::string visible = Child("visible");
    std::string checksum = Child("checksum");
};

const Expressions& XPath()
{
    static const Expressions expressions;
    return expressions;
}

// Results of a read that went through but met an absent or an empty value; the record is still
// filled with what was found.
constexpr int kMissing = 10;
constexpr int kEmpty = 11;

// The array is taken by reference so that sizeof gives its 256 characters and not the size of a
// pointer.
bool FormatHex(uint32_t value, char (&text)[256])
{
    return std::snprintf(text, sizeof text, "%04X", value) > 0;
}

}  // namespace

// Collects over one whole read what was absent or empty. The flags are set and never cleared, so
// one such value anywhere decides the result.
struct CPopHeaderParser::ReadState {
    bool missing = false;
    bool empty = false;
};

// Runs one lookup and sorts its outcome. Code 4 sets the missing flag and returns 0 with found
// false; any other failure returns 1; an empty text counts as found but sets the empty flag.
// Callers must test found before using the text, as the same string serves several lookups.
template <class LookUp>
int CPopHeaderParser::FindText(LookUp lookUp, std::string& text, bool& found, ReadState& state)
{
    found = false;
    const int code = lookUp(text);
    if (code == 4) {
        state.missing = true;
        return 0;
    }
    if (code != 0) return 1;
    found = true;
    if (text.empty()) state.empty = true;
    return 0;
}

// Fills one zeroed entry and returns 0, 1 for a failed lookup or a checksum that is no number, or
// 7 when the id cannot be allocated. What was allocated stays with the record for its owner to
// free.
int CPopHeaderParser::ReadPaperType(PNODE element, PAPERTYPE_INFO& entry, ReadState& state)
{
    std::string text;
    bool found = false;
    if (FindText([&](std::string& out) { return GetAttributeValueByName(element, "id", out); }, text, found, state) !=
        0)
        return 1;
    // An entry without its id keeps an empty one, so that every entry has a
    // text.
    entry.id = hmn::DuplicateText(text);
    if (entry.id == nullptr) return 7;

    if (FindText([&](std::string& out) { return GetElementValueByXPathInElement(element, XPath().visible.c_str(), out); },
                 text, found, state) != 0)
        return 1;
    if (found && !text.empty()) entry.visible = mediatext::EqualIgnoringCase(text, "ON") ? 1 : 0;

    if (FindText([&](std::string& out) { return GetElementValueByXPathInElement(element, XPath().checksum.c_str(), out); },
                 text, found, state) != 0)
        return 1;
    // An absent or empty checksum keeps the zero from calloc and shows up in the state instead;
    // only a text that does not convert as hexadecimal fails the read.
    if (found && !text.empty() && !admbase::string10_to_uint32(text.c_str(), 16, &entry.checksum)) return 1;
    return 0;
}

// Numbers that are absent or empty leave their field as the caller passed it, so the record should
// come in zeroed. An empty format version is still stored, as an empty string.
int CPopHeaderParser::ReadHeaderValues(PXDDOC document, POP_HEADER_DATA* record, ReadState& state)
{
    std::string text;
    bool found = false;
    auto element = [&](const std::string& expression) {
        return FindText([&](std::string& out) { return GetElementValueByXPath(document, expression.c_str(), out); },
                        text, found, state);
    };

    if (element(XPath().dbFormatVer) != 0) return 1;
    if (found) {
        record->dbFormatVer = hmn::DuplicateText(text);
        if (record->dbFormatVer == nullptr) return 7;
    }
    if (element(XPath().productId) != 0) return 1;
    if (found && !text.empty() && !admbase::string10_to_uint32(text.c_str(), 16, &record->productId)) return 1;
    if (element(XPath().maxMediumNum) != 0) return 1;
    if (found && !text.empty() && !admbase::string10_to_uint32(text.c_str(), 10, &record->maxMediumNum)) return 1;
    if (element(XPath().popDbTime) != 0) return 1;
    if (found && !text.empty() && !admbase::string16_to_uint64(text.c_str(), 10, nullptr, &record->popDbTime))
        return 1;
    return 0;
}

// Returns 0, 6 for a null argument or an unbound library, 1 for a failed lookup or conversion, 7
// when out of memory, or 10 and 11 for absent and empty values. Except after a laid-out read that
// declined, the record may hold allocations even on failure, and the caller frees them.
int CPopHeaderParser::Read(const char* path, POP_HEADER_DATA* record)
{
    if (path == nullptr || record == nullptr || m_xmlpxd == nullptr) return 6;
    // An unreadable file takes the same way as an unknown layout: the XML library tries it and its
    // failure gives the result.
    if (const std::optional<std::string> bytes = platform::ReadWholeFile(path);
        bytes && popheader::ReadLaidOutHeader(*bytes, record))
        return 0;
    OpenDocument document(*m_xmlpxd, path);
    if (document.get() == nullptr) return 1;
    ReadState state;
    if (int result = ReadHeaderValues(document.get(), record, state); result != 0) return result;

    // Declared after the document, so it is destroyed before the document its nodes belong to.
    NodeList paperTypes(*this);
    const int selected = SelectNodesByXPath(document.get(), XPath().paperType.c_str(), paperTypes.nodes,
                                            paperTypes.count);
    // A header whose list has no entries ends here and is reported as missing, which is why the
    // laid-out reader declines empty lists.
    if (selected == 4) {
        state.missing = true;
    } else if (selected != 0) {
        return 1;
    } else {
        record->paperTypeList =
            static_cast<PAPERTYPE_INFO*>(std::calloc(paperTypes.count, sizeof(PAPERTYPE_INFO)));
        if (record->paperTypeList == nullptr) return 7;
        // The count is set before the entries are read. If one fails halfway, freeing the record
        // walks the full list, where the unread entries still have null ids from calloc.
        record->paperTypeCount = paperTypes.count;
        for (unsigned int i = 0; i < paperTypes.count; ++i) {
            if (int result = ReadPaperType(paperTypes.nodes[i], record->paperTypeList[i], state); result != 0)
                return result;
        }
    }
    // Missing takes precedence: a header without max_medium_num and with one empty checksum gives
    // 10, not 11.
    if (state.missing) return kMissing;
    return state.empty ? kEmpty : 0;
}

// Adds one entry at the list, visible before checksum, as the laid-out writer does. Returns the
// library's own code on failure, or 1 when it reports no error but gives no node.
int CPopHeaderParser::AppendPaperType(PNODE list, const PAPERTYPE_INFO& entry)
{
    const std::string& ns = popheader::CommonNamespace();
    int error = 0;
    NodeHandle element(*m_xmlpxd, m_xmlpxd->CreateElement(list, "ulvo:papertype_info", ns.c_str(), &error));
    if (error != 0) return error;
    if (element.node == nullptr) return 1;
    if (int code = m_xmlpxd->SetAttribute(element.node, "id", entry.id); code != 0) return code;
    auto addChild = [&](const char* name, const char* text) {
        int childError = 0;
        NodeHandle child(*m_xmlpxd, m_xmlpxd->CreateElementWithValue(element.node, name, text, ns.c_str(), 0,
                                                                     &childError));
        return childError != 0 ? childError : (child.node == nullptr ? 1 : 0);
    };
    if (int code = addChild("ulvo:visible", entry.visible != 0 ? "ON" : "OFF"); code != 0) return code;
    char checksum[256];
    if (!FormatHex(entry.checksum, checksum)) return 1;
    return addChild("ulvo:checksum", checksum);
}

// Sets the element if the document has it and otherwise creates it under paramSet. The library's
// code goes to the log; the caller gets just 0 or 1.
int CPopHeaderParser::SetOrCreate(PXDDOC document, PNODE paramSet, const std::string& expression,
                                  const char* qualifiedName, const char* text, const char* logName)
{
    int code = SetElementValueByXPath(document, expression.c_str(), text);
    if (code == 4) {
        NodeHandle created(*m_xmlpxd, m_xmlpxd->CreateElementWithValue(paramSet, qualifiedName, text,
                                                                       popheader::CommonNamespace().c_str(), 0,
                                                                       &code));
        if (code == 0 && created.node == nullptr) code = 1;
    }
    if (code == 0) return 0;
    COMLIB_LOG(L'e', static_cast<uint32_t>(code), "fail xmlparser SetElementValueByXPath %s", logName);
    return 1;
}

// Changes the opened document step by step and saves it last. Returns 8 unless there is exactly
// one param_set, since new elements need one clear parent, and 1 for every other failure.
int CPopHeaderParser::WriteDocument(PXDDOC document, const char* path, const POP_HEADER_DATA* data)
{
    unsigned int count = 0;
    // A null array of size 0 asks for the number of matches alone.
    if (m_xmlpxd->SelectNodes(document, XPath().paramSet.c_str(), nullptr, 0, &count) != 0 || count != 1) {
        COMLIB_LOG(L'e', 8, "fail xmlparser SelectNodes get count XPATH_PARAM_SET");
        return 8;
    }
    NodeList paramSet(*this);
    if (SelectNodesByXPath(document, XPath().paramSet.c_str(), paramSet.nodes, paramSet.count) != 0) {
        COMLIB_LOG(L'e', 1, "fail xmlparser SelectNodes get XPATH_PARAM_SET");
        return 1;
    }
    PNODE parent = paramSet.nodes[0];

    if (SetOrCreate(document, parent, XPath().dbFormatVer, "ulvo:db_format_ver", data->dbFormatVer,
                    "XPATH_DB_FORMAT_VER") != 0)
        return 1;
    char text[256];
    if (!FormatHex(data->productId, text)) {
        COMLIB_LOG(L'e', 1, "fail parse PRODUCT_ID");
        return 1;
    }
    if (SetOrCreate(document, parent, XPath().productId, "ulvo:product_id", text, "PRODUCT_ID") != 0) return 1;
    std::snprintf(text, sizeof text, "%" PRId64, data->popDbTime);
    if (SetOrCreate(document, parent, XPath().popDbTime, "ulvo:pop-db-time", text, "XPATH_POP_DB_TIME") != 0)
        return 1;
    std::snprintf(text, sizeof text, "%" PRIu32, data->maxMediumNum);
    if (SetOrCreate(document, parent, XPath().maxMediumNum, "ulvo:max_medium_num", text, "XPATH_MAX_MEDIUM_NUM") != 0)
        return 1;

    // A missing list is created first and then selected by the same path as an existing one, so
    // the steps below need not tell them apart.
    int code = m_xmlpxd->SelectNodes(document, XPath().paperTypes.c_str(), nullptr, 0, &count);
    if (code == 4) {
        NodeHandle created(*m_xmlpxd, m_xmlpxd->CreateElement(parent, "ulvo:papertype_info_list",
                                                              popheader::CommonNamespace().c_str(), &code));
    }
    if (code != 0) {
        COMLIB_LOG(L'e', static_cast<uint32_t>(code), "fail xmlparser SelectNodes get count XPATH_PAPER_TYPES");
        return 1;
    }
    NodeList lists(*this);
    if (SelectNodesByXPath(document, XPath().paperTypes.c_str(), lists.nodes, lists.count) != 0) {
        COMLIB_LOG(L'e', 1, "fail xmlparser SelectNodes get XPATH_PAPER_TYPES");
        return 1;
    }
    // Code 4 means there was nothing to remove, as in a list just created, and is no failure.
    code = RemoveAllChildElements(lists.nodes[0]);
    if (code != 0 && code != 4) {
        COMLIB_LOG(L'e', static_cast<uint32_t>(code), "fail xmlparser RemoveAllChildElements XPATH_PAPER_TYPES");
        return 1;
    }
    // A count without its list is refused rather than read through.
    if (data->paperTypeCount != 0 && data->paperTypeList == nullptr) {
        COMLIB_LOG(L'e', 1, "fail xmlparser AppendPaperType XPATH_PAPER_TYPES");
        return 1;
    }
    for (uint32_t i = 0; i < data->paperTypeCount; ++i) {
        code = AppendPaperType(lists.nodes[0], data->paperTypeList[i]);
        if (code != 0) {
            COMLIB_LOG(L'e', static_cast<uint32_t>(code), "fail xmlparser AppendPaperType XPATH_PAPER_TYPES");
            return 1;
        }
    }
    // The path is used here for the first time, so each return above leaves the file as it was.
    code = m_xmlpxd->Save(document, path);
    if (code != 0) {
        COMLIB_LOG(L'e', static_cast<uint32_t>(code), "fail xmlparser Save");
        return 1;
    }
    return 0;
}

// Edits a header already stored at the path and does not build one from nothing: with no file
// there, neither way has a text to put the values into. Returns 0, 1, 6 for a null argument or an
// unbound library, or 8 for a document without a single param_set.
int CPopHeaderParser::Write(const char* path, const POP_HEADER_DATA* data)
{
    if (path == nullptr || data == nullptr || m_xmlpxd == nullptr) {
        COMLIB_LOG(L'e', 6, "parameter error");
        return 6;
    }
    COMLIB_LOG(L'd', 0, "WritePopHeaderFile sequence start success");
    // A file that fails to be replaced is left to the XML writer, which
    // fails alike and says so.
    std::string laidOut;
    // The order of the conditions matters: the file is replaced only after the whole new text was
    // built from its present bytes.
    if (const std::optional<std::string> bytes = platform::ReadWholeFile(path);
        bytes && popheader::WriteLaidOutHeader(*bytes, *data, laidOut) &&
        platform::WriteFileAtomically(path, laidOut)) {
        mediaexport::LogEnd("WritePopHeaderFile", 0);
        return 0;
    }
    OpenDocument document(*m_xmlpxd, path);
    if (document.get() == nullptr) {
        COMLIB_LOG(L'e', static_cast<uint32_t>(document.error()), "fail xmlparser CreateDocByFile");
        return 1;
    }
    const int result = WriteDocument(document.get(), path, data);
    mediaexport::LogEnd("WritePopHeaderFile", static_cast<uint32_t>(result));
    return result;
}
