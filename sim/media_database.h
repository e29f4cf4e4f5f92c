#pragma once

// The simulated printer's media database, kept below the state folder's
// "media" folder:
//
//   pop_header.xml          the POP header: the database's index, whose
//                           papertype_info ids name the media it holds
//   minipop/<key>.tar       each media's MiniPOP archive, as the host sent it
//   mit_map.xml             the model's MIT map
//   temp/pop_header.xml     what a media job sent without committing it with
//   temp/minipop/<key>.tar  UpdateData: the printer's temporary buffer
//   calibration_info.xml    "ulvo:calibration_info" items of a status answer
//   media_info.xml          "ulvo:media_info" items (else made from the index)
//   mask/<id>.tar           each mask set the host sent, by its mask id
//
// The printer reads the files afresh for every request, so a test may put
// its own in place while the printer runs.

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "outside/transport/wire_document.h"
#include "sim/pop_header_reader.h"

namespace sim {

class MediaDatabase {
public:
    explicit MediaDatabase(std::filesystem::path folder) : folder_(std::move(folder)) {}

    // A fresh printer's database where none is: an empty index with the
    // model's product id, and an MIT map.
    void Prepare(const std::string& productId) const;

    // The index's elements (as a POP header answer carries them); nullopt
    // when there is none or it cannot be read. `temp` asks for the
    // temporary buffer's, falling back to the committed index.
    std::optional<std::vector<Element>> PopHeaderElements(bool temp) const;
    // Media keys the committed index lists, in its order.
    std::vector<std::string> ListedKeys() const;
    // The elements of POP header bytes; nullopt when the printer cannot
    // read them.
    using PopHeader = std::optional<std::vector<Element>>;
    // POP header bytes as the printer reads them. A header the host sends
    // comes back as the index it commits and serves, so the last few are
    // kept by their bytes and not parsed again.
    std::shared_ptr<const PopHeader> ReadPopHeader(const std::string& bytes) const;
    // True unless the header lists more media than its max_medium_num
    // (with `moreIds` listed besides its elements).
    static bool FitsMediaTable(const std::vector<Element>& header, size_t moreIds = 0);
    // A header a job sends, as the printer takes it: readable, and within
    // its table. Headers of a restore, each the one before with a media
    // more, are told without making their elements.
    bool SentHeaderFits(const std::string& bytes) const;

    // A media's archive: the committed one, else the temporary buffer's.
    std::optional<std::string> Archive(const std::string& key) const;
    // The member of a media's archive whose file name is `fileName`.
    std::optional<std::string> ArchiveMember(const std::string& key, const std::string& fileName) const;
    // The media-quality blocks of the listed media, in index order: the
    // front part of each archive that its remake info measures (archives
    // without it are left out).
    std::string QualityBlocks() const;
    std::optional<std::string> File(const std::string& name) const;

    bool StorePopHeader(const std::string& bytes, bool temp) const;
    // A mask set the host sent, kept as mask/<id>.tar.
    bool StoreMask(const std::string& id, const std::string& bytes) const;
    bool StoreArchive(const std::string& key, const std::string& bytes, bool temp) const;
    // Forgets committed archives the index no longer lists.
    void DropUnlisted() const;

    // The file of one media key; false for a key that is no plain name.
    static bool IsUsableKey(const std::string& key);

private:
    struct ReadHeader {
        std::string bytes;
        std::shared_ptr<const PopHeader> header;
    };

    std::filesystem::path Folder(bool temp) const { return temp ? folder_ / "temp" : folder_; }
    std::shared_ptr<const PopHeader> IndexHeader(bool temp) const;

    std::filesystem::path folder_;
    mutable std::mutex readMutex_;
    mutable std::vector<ReadHeader> read_;  // most recently used last
    mutable std::mutex readerMutex_;
    mutable PopHeaderReader reader_;
};

}  // namespace sim
