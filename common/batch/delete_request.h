#pragma once

// The delete request of the batch delete: an XML file whose "item"
// elements each name one media by "delete_papertype" (its id) and
// "delete_papername" (the name to report).

#include <map>
#include <string>

// Media id -> name, ordered by id; the first item of an id wins. False when
// the path is empty, the XML library or the file cannot be opened, there is
// no item, or an item lacks one of its two elements.
bool ReadDeletePaperInfo(const std::string& path, std::map<std::string, std::string>* request);
