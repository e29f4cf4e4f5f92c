/*
 * Stores texts and binary values in separate maps, so GetStringParam never returns the LF area.
 */
#include "common/model/mit_data.h"

#include <utility>

// path_ must stay declared before names_, which copies it here.
CMitData::CMitData(std::string path) : path_(std::move(path)), names_(path_) {}

CMitData::~CMitData() = default;

std::string CMitData::GetStringParam(MitParamId id) const {
    auto it = params_.find(id);
    return it == params_.end() ? std::string() : it->second;
}

bool CMitData::SetStringParam(MitParamId id, const std::string& text) {
    params_.insert_or_assign(id, text);
    return true;
}

bool CMitData::SetBinaryParam(const std::vector<uint8_t>& bytes) {
    binaryParams_.insert_or_assign(FEED_ADJUST_ALL, bytes);
    return true;
}

bool CMitData::SetMediaName(int32_t languageId, const std::string& name) {
    // Erased first because SetName would keep the old name.
    names_.RemoveName(languageId);
    return names_.SetName(languageId, name);
}
