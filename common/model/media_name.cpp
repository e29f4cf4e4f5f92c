/*
 * Keeps one name per language id; the first name set stays until it is removed.
 */
#include "common/model/media_name.h"

#include <utility>

CMediaName::CMediaName(std::string key) : key_(std::move(key)) {}

CMediaName::~CMediaName() = default;

std::string CMediaName::GetName(int32_t languageId) const {
    auto it = names_.find(languageId);
    return it == names_.end() ? std::string() : it->second;
}

bool CMediaName::SetName(int32_t languageId, const std::string& name) {
    if (languageId >= LANGUAGE_ALL) {
        return false;
    }
    names_.emplace(languageId, name);
    // True means the id was accepted, even when an older name was kept.
    return true;
}

bool CMediaName::RemoveName(int32_t languageId) {
    return names_.erase(languageId) != 0;
}
