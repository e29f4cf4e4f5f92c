#pragma once

// The compact description of the simulator's demo media set
// (sim/demo_media/demo_media.ini, whose head comment lists the keys): the
// printer models, their media and the maker's package. The generator
// writes the media set from it, and the tests compare what a printer
// started on the set answers with it.

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace demomedia {

// The ten languages of media names, in the order of a description's
// "names": the HMN file's codes, and the MIT file's (Brazilian Portuguese
// differs).
inline constexpr size_t kLanguageCount = 10;
inline constexpr std::array<const char*, kLanguageCount> kHmnLanguages = {"JP", "EN", "FR", "IT", "DE",
                                                                          "ES", "RU", "SC", "KO", "PT"};
inline constexpr std::array<const char*, kLanguageCount> kMitLanguages = {"JP", "EN", "FR", "IT", "DE",
                                                                          "ES", "RU", "SC", "KO", "PT_BR"};
inline constexpr const char* kMediaKeyPrefix = "custom-media-type-oxlen-";
inline constexpr const char* kCustomCategory = "14";

struct Model {
    std::string folder;  // the state folder's name
    std::string productId;
    std::string name;
    std::string serial;
    std::string mitFormatVersion;
    std::string calibrationLinkGroup;
    std::string miniPopVersion;
    long long popDbTime = 0;
    unsigned maxMediumNum = 0;
    std::string calibrationCommon;        // media tag, may be empty
    std::string calibrationCustom;        // media tag, may be empty
    std::string calibrationCustomApplied;
    // The mask set's identifier when the model takes mask data (the special
    // calibration media need it); empty otherwise.
    std::string maskSetId;
    // The file name of its mask-set archive: identifier, two characters,
    // ".tar".
    std::string MaskSetFile() const { return maskSetId + mitFormatVersion + ".tar"; }
};

// The values a media's files carry; an [update] section changes some.
struct MediaValues {
    std::array<std::string, kLanguageCount> names;
    unsigned weight = 0;
    unsigned thickness = 0;
};

enum class PackageRole { None, New, Update };

struct Media {
    std::string tag;
    std::string id;
    std::vector<std::string> printers;  // model folders
    std::string category;
    std::string hmi;  // "photo", "document", "film"
    unsigned mediaGroup = 0;
    bool calibration = false;
    bool hidden = false;
    bool banHidden = false;
    bool inkLevels = false;  // declares custom ink levels (a custom media: its base's declaration)
    std::string base;  // tag of the base media of a custom media
    PackageRole package = PackageRole::None;
    MediaValues values;
    std::optional<MediaValues> update;  // the package's values

    std::string Key() const { return kMediaKeyPrefix + id; }
    bool Custom() const { return !base.empty(); }
    bool OnPrinter(const std::string& modelFolder) const;
    // The values the maker's package carries.
    const MediaValues& PackageValues() const { return update ? *update : values; }
};

struct Package {
    std::string model;  // model folder
    std::string file;
    std::filesystem::path referencePop;  // absolute
};

struct Description {
    std::vector<Model> models;
    std::vector<Media> media;  // in the printers' order
    Package package;

    const Model* FindModel(const std::string& folder) const;
    const Media* FindMedia(const std::string& tag) const;
    // The media one model's database holds, in its order.
    std::vector<const Media*> MediaOf(const std::string& modelFolder) const;
    // The media of the maker's package, in the description's order.
    std::vector<const Media*> PackageMedia() const;
};

// Reads and checks a description: every key it needs present and well
// formed, tags and ids unique, base media, printers and calibration media
// known. nullopt with `error` set otherwise.
std::optional<Description> ReadDescription(const std::filesystem::path& file, std::string& error);

}  // namespace demomedia
