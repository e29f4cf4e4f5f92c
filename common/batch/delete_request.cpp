/*
 * Reads a delete request in XML into a map from paper type to paper name, all or nothing: the
 * caller's map is replaced only when every item has both values.
 */
#include "common/batch/delete_request.h"

#include <vector>

#include "common/xml_access/xmlpxd_lib.h"

bool ReadDeletePaperInfo(const std::string& path, std::map<std::string, std::string>* request)
{
    if (path.empty() || request == nullptr) return false;
    CXmlpxdLib xml;
    if (xml.Load() != CXmlpxdLib::kOk || xml.OpenFile(path) != CXmlpxdLib::kOk) return false;
    std::vector<PNODE> items;
    if (xml.FindElements(nullptr, "item", items) != CXmlpxdLib::kOk || items.empty()) return false;
    std::map<std::string, std::string> read;
    bool complete = true;
    for (PNODE item : items) {
        std::string id, name;
        if (xml.GetChildValue(item, "delete_papertype", nullptr, nullptr, &id, CXmlpxdLib::kReadBufferChars) !=
                CXmlpxdLib::kOk ||
            xml.GetChildValue(item, "delete_papername", nullptr, nullptr, &name, CXmlpxdLib::kReadBufferChars) !=
                CXmlpxdLib::kOk) {
            complete = false;
            break;
        }
        // For a paper type listed twice, the first name stays.
        read.emplace(id, name);
    }
    // Runs after a failure too, which is why the loop above breaks instead of returning.
    for (PNODE item : items) xml.DeleteNode(item);
    if (!complete) return false;
    *request = std::move(read);
    return true;
}
