/*
 * Edits and queries a store whose header order and media map are meant to list the same keys. Both
 * edits do their work on copies and change the store only at the end, which is how a failure
 * leaves it untouched. The queries walk the header's order, look each key up in the map and return
 * copies of the matches.
 */
#include "common/model/media_data_store.h"

#include <utility>

CMediaDataStore::~CMediaDataStore() = default;

bool CMediaDataStore::AddMiniPOP(const std::string& key, const CMiniPOP& miniPop) {
    return media_.emplace(key, miniPop).second;
}

bool CMediaDataStore::RemoveMiniPOP(const std::string& key) {
    return media_.erase(key) != 0;
}

void CMediaDataStore::PutMiniPOP(const std::string& key, CMiniPOP miniPop) {
    media_.insert_or_assign(key, std::move(miniPop));
}

bool AddMedia(CMediaDataStore& store, const CMiniPOP& miniPop) {
    // Copied first: the media may be one the store holds. The store itself
    // is not copied; what can fail comes before the header is replaced,
    // which cannot.
    CMiniPOP media = miniPop;
    // Copied out because media is moved from below, while the key is still needed.
    const std::string key = media.GetMediaKey();
    CPopHeader header = store.PopHeaderInPlace();
    if (!header.AddMediaKey(key) || !header.AddHiddenFlag(CPopHeader::kShown, key)) {
        return false;
    }
    // Replaces a media stored under this key but not listed in the header, which AddMiniPOP would
    // refuse.
    store.PutMiniPOP(key, std::move(media));
    store.SetPopHeader(std::move(header));
    return true;
}

bool DeleteMedia(CMediaDataStore& store, const std::string& key) {
    CMediaDataStore copy = store;
    CPopHeader header = copy.GetPopHeader();

    bool removed = header.RemoveMediaKey(key);
    // A key missing from the order already decides the result, so its flag and checksum are not
    // tried.
    if (removed) {
        // Both run even when the first fails; the result needs all of them.
        const bool flag = header.RemoveHiddenFlag(key);
        const bool checksum = header.RemoveChecksum(key);
        removed = flag && checksum;
    }
    removed = copy.RemoveMiniPOP(key) && removed;
    if (!removed) {
        return false;
    }
    copy.SetPopHeader(header);
    store = std::move(copy);
    return true;
}

namespace {

template <typename Matches>
std::vector<CMiniPOP> ListInOrder(const CMediaDataStore& store, Matches matches) {
    std::vector<CMiniPOP> result;
    const CMediaDataStore::MediaMap& media = store.GetMediaMap();
    // The named copy lives through the whole loop, even if GetMediaOrder returns a reference into
    // it.
    const CPopHeader header = store.GetPopHeader();
    for (const std::string& key : header.GetMediaOrder()) {
        auto it = media.find(key);
        // A listed key without a stored media is skipped.
        if (it != media.end() && matches(it->second)) {
            result.push_back(it->second);
        }
    }
    return result;
}

}  // namespace

std::vector<CMiniPOP> GetMediaListByMitParam(const CMediaDataStore& store, CMitData::MitParamId id,
                                             const std::string& value) {
    return ListInOrder(store, [&](const CMiniPOP& miniPop) { return miniPop.GetMitData().GetStringParam(id) == value; });
}

std::vector<CMiniPOP> GetMediaListByMediumCategory(const CMediaDataStore& store, const std::string& category) {
    return ListInOrder(store,
                       [&](const CMiniPOP& miniPop) { return miniPop.GetHmiData().GetMediumCategory() == category; });
}
