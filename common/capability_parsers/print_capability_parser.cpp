/*
 * Parses the document from memory and copies the print purposes and output bins of its first
 * parameter set into the caller's lists. The XML library is bound first, then the document is
 * opened, then nodes are looked up from the outside in, and each step needs the one before. A
 * failure up to the parameter set ends the parse with the result untouched; a list that can't be
 * read after that is skipped and the parse still succeeds.
 */
#include "common/capability_parsers/print_capability_parser.h"

#include <string>
#include <vector>

#include "common/xml_access/hmi_xml_edits.h"  // SplitString

namespace {

// Values are read as into the printer's buffers of 128 characters.
constexpr size_t kValueBufferChars = 128;

}  // namespace

CPrintCapabilityParser::~CPrintCapabilityParser() = default;

int CPrintCapabilityParser::Parse(const char* text, size_t length, ConnectorCapabilityLists* result)
{
    if (result == nullptr || text == nullptr) return kPrintCapabilityFailed;
    if (xml_.Load() != CXmlpxdLib::kOk || !xml_.IsBound()) return kPrintCapabilityFailed;
    if (xml_.OpenBinary(text, length) != CXmlpxdLib::kOk) return kPrintCapabilityFailed;

    std::vector<PNODE> contents;
    std::vector<PNODE> parameterSets;
    struct ReleaseAll {
        CXmlpxdLib& xml;
        std::vector<PNODE>& first;
        std::vector<PNODE>& second;
        // Runs on each return below, so nodes found before a failure are given back too. Both
        // vectors are declared before it and therefore outlive it.
        ~ReleaseAll()
        {
            for (PNODE node : first) xml.DeleteNode(node);
            for (PNODE node : second) xml.DeleteNode(node);
        }
    } release{xml_, contents, parameterSets};

    // A printer's document holds its parameter set in "ulvo:contents"; the
    // answer documents of our transport (docs/WIRE.md) hold it right under
    // their root element, so without "ulvo:contents" the root is searched.
    PNODE holder = nullptr;
    const uint32_t found = xml_.FindElements(nullptr, "ulvo:contents", contents);
    if (found == CXmlpxdLib::kOk && !contents.empty()) {
        holder = contents.front();
    } else if (found != CXmlpxdLib::kNotFound) {
        // Only a plain not-found goes on to the root search, with holder still null. Any other
        // failure, or success with an empty list, ends here.
        return kPrintCapabilityFailed;
    }
    if (xml_.FindElements(holder, "ulvo:param_set", parameterSets) != CXmlpxdLib::kOk || parameterSets.empty())
        return kPrintCapabilityFailed;
    PNODE parameterSet = parameterSets.front();

    std::string purposes;
    if (xml_.GetChildValue(parameterSet, "ulvo:print_purpose", nullptr, nullptr, &purposes, kValueBufferChars) ==
            CXmlpxdLib::kOk &&
        !purposes.empty()) {
        std::vector<std::string> pieces;
        SplitString(purposes, ',', pieces);
        // Text that splits into no pieces leaves the purposes already in the result as they were.
        if (!pieces.empty()) result->printPurposes = std::move(pieces);
    }

    std::string bins;
    if (xml_.GetChildValue(parameterSet, "ulvo:outputbin", nullptr, nullptr, &bins, kValueBufferChars) ==
            CXmlpxdLib::kOk &&
        !bins.empty()) {
        std::vector<std::string> names;
        SplitString(bins, ',', names);
        for (const std::string& name : names) {
            std::string id;
            if (xml_.GetChildValue(parameterSet, "ulvo:outputbinid", "outputbin", name.c_str(), &id,
                                   kValueBufferChars) == CXmlpxdLib::kOk)
                result->outputBinIds.emplace(name, id);
        }
    }
    return kPrintCapabilityOk;
}
