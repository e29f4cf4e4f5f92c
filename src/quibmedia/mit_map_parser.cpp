#include "src/quibmedia/mit_map_parser.h"

#include <string>

#include "src/quibmedia/text_compare.h"
#include "src/quibmedia/xml_handles.h"
#include "src/shared/admbase.h"

using dataitem::tagItemTemplate;
using mediaxml::NodeList;
using mediaxml::OpenDocument;

namespace {

constexpr unsigned kMapNotLoaded = 3001;

// The index of the word in `words` (ignoring case), or -1.
template <size_t N>
int WordIndex(const std::string& text, const char* const (&words)[N])
{
    for (size_t i = 0; i < N; ++i) {
        if (mediatext::EqualIgnoringCase(text, words[i])) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace

unsigned CMitMapParser::ReadParam(PNODE param, tagItemTemplate& item)
{
    std::string text;
    auto attribute = [&](const char* name) { return GetAttributeValueByName(param, name, text) == 0; };

    if (!attribute("id") || text.empty()) return MIT_MAP_ERR;
    item.id = text;

    static const char* const kTypes[] = {"integer", "string"};
    if (!attribute("type")) return MIT_MAP_ERR;
    const int type = WordIndex(text, kTypes);
    if (type < 0) return MIT_MAP_ERR;
    item.type = static_cast<uint32_t>(type);

    static const char* const kSignedness[] = {"signed", "unsigned"};
    if (!attribute("element_signed")) return MIT_MAP_ERR;
    const int signedness = WordIndex(text, kSignedness);
    if (signedness < 0) return MIT_MAP_ERR;
    item.element_signed = signedness == 1 ? dataitem::kUnsigned : dataitem::kSigned;

    static const char* const kElementTypes[] = {"char", "short", "long", "long long"};
    if (!attribute("element_type")) return MIT_MAP_ERR;
    const int elementType = WordIndex(text, kElementTypes);
    if (elementType < 0) return MIT_MAP_ERR;
    item.element_type = static_cast<uint32_t>(elementType);

    if (!attribute("size") || !admbase::string10_to_uint32(text.c_str(), 10, &item.size) || item.size == 0)
        return MIT_MAP_ERR;
    if (!attribute("offset") || !admbase::string10_to_uint32(text.c_str(), 10, &item.offset)) return MIT_MAP_ERR;

    item.encoding.clear();
    if (item.type == dataitem::kTypeString) {
        if (!attribute("encoding") || text.empty()) return MIT_MAP_ERR;
        item.encoding = text;
    }
    return 0;
}

unsigned CMitMapParser::GetDataFromFile(const char* mapPath, dataitem::ItemTemplates& items)
{
    if (mapPath == nullptr || m_xmlpxd == nullptr) return 6;
    OpenDocument document(*m_xmlpxd, mapPath);
    if (document.get() == nullptr) return kMapNotLoaded;
    NodeList params(*this);
    if (SelectNodesByXPath(document.get(), "/mit/param", params.nodes, params.count) != 0) return MIT_MAP_ERR;

    dataitem::ItemTemplates read;
    read.reserve(params.count);
    for (unsigned int i = 0; i < params.count; ++i) {
        tagItemTemplate item;
        if (ReadParam(params.nodes[i], item) != 0) return MIT_MAP_ERR;
        read.push_back(std::move(item));
    }
    items = std::move(read);
    return 0;
}
