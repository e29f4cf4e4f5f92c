#pragma once

// What the printer's header holds after each media of a restore's list.
// Each header differs from the one before it in one media (and in the
// printer-only media it still keeps), so the list is kept as its steps, not
// as one whole table per media: a restore of a full table would otherwise
// build and hold the table once per media. A step's header is made whole
// only where one is asked for.

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/model/pop_header.h"

class RestoreSnapshots {
public:
    RestoreSnapshots() = default;
    // The headers start from the printer's header `before` and the backup's
    // `backup` (its order and hidden flags); `common` are the backup's media
    // the printer holds, `printerOnly` the printer's media the backup lacks,
    // in the printer's order; the list has `total` media. Every header
    // keeps `path` as its file.
    RestoreSnapshots(const std::string& path, const CPopHeader& before, const CPopHeader& backup,
                     const std::vector<std::string>& common, const std::vector<std::string>& printerOnly,
                     size_t total);

    // The next step: the backup's media `key` restored with `checksum` at
    // database time `time`. False when the key is not the backup's or is
    // restored already.
    bool Add(const std::string& key, const std::string& checksum, int32_t time);

    size_t size() const { return steps_.size(); }
    bool empty() const { return steps_.empty(); }
    void clear() { *this = RestoreSnapshots(); }

    // How many of the backup's media the header of step `step` lists.
    size_t ListedBackupCount(size_t step) const { return listedBackup_[step]; }
    // Calls `listed(key, hiddenFlag, checksum)` for each media of the
    // header of step `step`, in its order; an empty checksum is none.
    template <class Fn>
    void ForEachListed(size_t step, Fn&& listed) const
    {
        for (const Media& media : backup_) {
            const bool restored = media.restoredAt <= step;
            if (!restored && !media.common) continue;
            listed(media.key, restored ? media.backupHidden : media.beforeHidden,
                   restored ? steps_[media.restoredAt].checksum : media.beforeChecksum);
        }
        const size_t kept = KeptPrinterOnly(step, listedBackup_[step]);
        for (size_t i = 0; i < kept; ++i)
            listed(printerOnly_[i].key, printerOnly_[i].beforeHidden, printerOnly_[i].beforeChecksum);
    }

    // The header fields every step shares.
    const std::string& DbFormatVer() const { return frame_.GetDbFormatVer(); }
    int32_t ProductId() const { return frame_.GetProductId(); }
    int32_t MaxMediumNum() const { return frame_.GetMaxMediumNum(); }
    int32_t Time(size_t step) const { return steps_[step].time; }

    // The whole header of step `step`.
    CPopHeader operator[](size_t step) const;
    CPopHeader back() const { return (*this)[steps_.size() - 1]; }

private:
    static constexpr size_t kNotRestored = static_cast<size_t>(-1);
    struct Media {
        std::string key;
        bool common = false;
        int32_t backupHidden = CPopHeader::kShown;
        int32_t beforeHidden = CPopHeader::kShown;
        std::string beforeChecksum;
        size_t restoredAt = kNotRestored;
    };
    struct Step {
        std::string checksum;
        int32_t time = 0;
    };

    // The printer-only media the header of a step keeps: all but the last
    // header keep them, as far as the table has room beside `listed`.
    size_t KeptPrinterOnly(size_t step, size_t listed) const;

    // The path and the fields every step shares; no media.
    CPopHeader frame_;
    std::vector<Media> backup_;
    std::vector<Media> printerOnly_;
    std::unordered_map<std::string, size_t> backupIndex_;
    std::vector<Step> steps_;
    // How many media the header of each step lists of the backup's.
    std::vector<size_t> listedBackup_;
    size_t commonCount_ = 0;
    size_t total_ = 0;
};
