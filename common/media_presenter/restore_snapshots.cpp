/*
 * Replays a restore as marks on a fixed list of media. The constructor takes what each medium had
 * in both headers, Add marks the step at which a medium arrived, and operator[] rebuilds one
 * step's header by comparing each mark with the asked step. Because a mark holds for its own step
 * and all later ones, headers of earlier steps stay available while further steps are added.
 */
#include "common/media_presenter/restore_snapshots.h"

#include <algorithm>
#include <unordered_set>

namespace {

int32_t HiddenFlagOf(const CPopHeader& header, const std::string& key)
{
    const auto flag = header.GetHiddenFlags().find(key);
    return flag == header.GetHiddenFlags().end() ? CPopHeader::kShown : flag->second;
}

std::string ChecksumOf(const CPopHeader& header, const std::string& key)
{
    const auto sum = header.GetChecksums().find(key);
    return sum == header.GetChecksums().end() ? std::string() : sum->second;
}

}  // namespace

RestoreSnapshots::RestoreSnapshots(const std::string& path, const CPopHeader& before, const CPopHeader& backup,
                                   const std::vector<std::string>& common,
                                   const std::vector<std::string>& printerOnly, size_t total)
    : frame_(path), total_(total)
{
    frame_.SetDbFormatVer(before.GetDbFormatVer());
    frame_.SetProductId(before.GetProductId());
    frame_.SetMaxMediumNum(before.GetMaxMediumNum());
    const std::unordered_set<std::string> commonKeys(common.begin(), common.end());
    backup_.reserve(backup.GetMediaOrder().size());
    for (const std::string& key : backup.GetMediaOrder()) {
        Media media;
        media.key = key;
        // A common medium is listed from the first step on with the printer's old flag and
        // checksum; one that is not common appears only once it is restored.
        media.common = commonKeys.count(key) != 0;
        media.backupHidden = HiddenFlagOf(backup, key);
        if (media.common) {
            media.beforeHidden = HiddenFlagOf(before, key);
            media.beforeChecksum = ChecksumOf(before, key);
            ++commonCount_;
        }
        // emplace keeps the first index when the order repeats a key, so Add marks that first
        // entry.
        backupIndex_.emplace(key, backup_.size());
        backup_.push_back(std::move(media));
    }
    printerOnly_.reserve(printerOnly.size());
    for (const std::string& key : printerOnly) {
        Media media;
        media.key = key;
        media.beforeHidden = HiddenFlagOf(before, key);
        media.beforeChecksum = ChecksumOf(before, key);
        printerOnly_.push_back(std::move(media));
    }
}

bool RestoreSnapshots::Add(const std::string& key, const std::string& checksum, int32_t time)
{
    const auto found = backupIndex_.find(key);
    // kNotRestored is the largest size_t, so an unmarked medium also fails the restoredAt <= step
    // test for every real step.
    if (found == backupIndex_.end() || backup_[found->second].restoredAt != kNotRestored) return false;
    Media& media = backup_[found->second];
    media.restoredAt = steps_.size();
    // A running count: with three common media, adding a new one, a common one and another new one
    // gives 4, 4 and 5.
    const size_t listedBefore = listedBackup_.empty() ? commonCount_ : listedBackup_.back();
    listedBackup_.push_back(listedBefore + (media.common ? 0 : 1));
    steps_.push_back({checksum, time});
    return true;
}

size_t RestoreSnapshots::KeptPrinterOnly(size_t step, size_t listed) const
{
    // The last header lists the backup's media alone.
    if (step + 1 >= total_) return 0;
    // Compared as unsigned 32-bit numbers, as the table's own additions are.
    const uint64_t room = static_cast<uint32_t>(frame_.GetMaxMediumNum());
    // With room for 10, 7 listed and five printer-only media, the first three in the printer's
    // order are kept. The test for a full table comes first because the unsigned subtraction would
    // wrap.
    const uint64_t taken = static_cast<uint32_t>(listed);
    return taken >= room ? 0 : static_cast<size_t>(std::min<uint64_t>(printerOnly_.size(), room - taken));
}

CPopHeader RestoreSnapshots::operator[](size_t step) const
{
    CPopHeader header = frame_;
    std::vector<std::string> order;
    order.reserve(backup_.size() + printerOnly_.size());
    ForEachListed(step, [&](const std::string& key, int32_t hidden, const std::string& checksum) {
        order.push_back(key);
        header.AddHiddenFlag(hidden, key);
        if (!checksum.empty()) header.AddChecksum(key, checksum);
    });
    header.SetMediaOrder(order);
    // The step must be below size(), since steps_ is indexed without a check.
    header.SetPopDbTime(steps_[step].time);
    return header;
}
