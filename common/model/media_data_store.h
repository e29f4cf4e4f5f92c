#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "common/model/mini_pop.h"
#include "common/model/mit_data.h"
#include "common/model/pop_header.h"
#include "common/model/reference_pop.h"

// The program's picture of the media of one printer, package or backup. A
// plain value: copying is deep and nothing is shared between copies. It
// carries no lock; a thread works on its own copy.
class CMediaDataStore {
public:
    using MediaMap = std::map<std::string, CMiniPOP>;

    CMediaDataStore() = default;
    CMediaDataStore(const CMediaDataStore&) = default;
    CMediaDataStore(CMediaDataStore&&) = default;
    CMediaDataStore& operator=(const CMediaDataStore&) = default;
    CMediaDataStore& operator=(CMediaDataStore&&) = default;
    virtual ~CMediaDataStore();

    CPopHeader GetPopHeader() const { return popHeader_; }
    // The header itself, for a question asked once per media that need not
    // copy the whole header each time.
    const CPopHeader& PopHeaderInPlace() const { return popHeader_; }
    void SetPopHeader(const CPopHeader& header) { popHeader_ = header; }
    void SetPopHeader(CPopHeader&& header) { popHeader_ = std::move(header); }

    // media key -> media, ordered byte-wise by key
    const MediaMap& GetMediaMap() const { return media_; }
    // Stores a copy under the key unless the key is present.
    bool AddMiniPOP(const std::string& key, const CMiniPOP& miniPop);
    bool RemoveMiniPOP(const std::string& key);
    // Stores the media under the key, replacing one stored there.
    void PutMiniPOP(const std::string& key, CMiniPOP miniPop);

    // The printer's "mit_map.xml" once received; empty otherwise.
    const std::string& GetMitMapPath() const { return mitMapPath_; }
    void SetMitMapPath(const std::string& path) { mitMapPath_ = path; }

    const CReferencePOP& GetReferencePOP() const { return referencePop_; }
    void SetReferencePOP(const CReferencePOP& referencePop) { referencePop_ = referencePop; }

private:
    CPopHeader popHeader_;
    MediaMap media_;
    std::string mitMapPath_;
    CReferencePOP referencePop_;
};

// Edits of a store, all or nothing: on failure the store is left exactly as
// it was.

// Lists the media's key last, shown, without a checksum, and stores the
// media. Fails when the key is already listed or the header is full.
bool AddMedia(CMediaDataStore& store, const CMiniPOP& miniPop);
// Removes the key from the order, its flag, its checksum and its media;
// fails unless all four are there.
bool DeleteMedia(CMediaDataStore& store, const std::string& key);

// Queries, in POP header order; media that are not listed in the order are
// never returned.

// The media whose MIT parameter has exactly this text (a missing
// parameter counts as the empty text).
std::vector<CMiniPOP> GetMediaListByMitParam(const CMediaDataStore& store, CMitData::MitParamId id,
                                             const std::string& value);
// The media whose HMI medium category is exactly this text.
std::vector<CMiniPOP> GetMediaListByMediumCategory(const CMediaDataStore& store, const std::string& category);
