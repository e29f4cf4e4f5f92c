/*
 * Builds a media from its archive path and key, and keeps one ICC profile per file path, the first
 * one added.
 */
#include "common/model/mini_pop.h"

#include <utility>

CMiniPOP::CMiniPOP(std::string archivePath, std::string mediaKey)
    : archivePath_(std::move(archivePath)), mediaKey_(std::move(mediaKey)) {}

CMiniPOP::~CMiniPOP() = default;

bool CMiniPOP::AddIccData(const std::string& path, const CIccData& icc) {
    return iccProfiles_.emplace(path, icc).second;
}

bool CMiniPOP::RemoveIccData(const std::string& path) {
    return iccProfiles_.erase(path) != 0;
}
