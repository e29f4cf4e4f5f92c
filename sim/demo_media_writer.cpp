#include "sim/demo_media_writer.h"

#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <utility>
#include <vector>

#include "common/media_files/package_transform.h"
#include "outside/transport/wire_document.h"
#include "platform/atomic_file.h"
#include "platform/module_loader.h"
#include "sim/compressed_file_writer.h"
#include "common/ccmatch/ccmatch.h"
#include "common/colourmatch/cct_messages.h"
#include "src/quibmedia/qunbclMedia.h"
#include "tests/support/mit_builder.h"
#include "tests/support/radoda_builder.h"
#include "tests/support/srgb_lab.h"

namespace demomedia {

namespace fs = std::filesystem;

namespace {

// Room for a name of 64 UTF-16 units in each media-name item.
constexpr uint32_t kMitNameSize = 128;

// MIT_PARAMETER_FLAG bits of the items the demo media carry.
constexpr uint64_t Bit(int n)
{
    return uint64_t{1} << n;
}
constexpr uint64_t kMitGuid = Bit(0), kMitCustom = Bit(1), kMitParentGuid = Bit(2), kMitParentCategory = Bit(3),
                   kMitNames = Bit(4), kMitCreateCustom = Bit(27), kMitThickness = Bit(35), kMitWeight = Bit(36),
                   kMitCalibration = Bit(37), kMitCalibrationKind = Bit(38), kMitMediaGroup = Bit(45),
                   kMitVisibleJp = Bit(57), kMitVisibleEu = Bit(58), kMitVisibleUs = Bit(59), kMitBanHidden = Bit(62),
                   kMitBlackInk = Bit(30), kMitHeadHeight = Bit(31), kMitRollHeadHeight = Bit(48);
// The head-height value of "chosen by the printer".
constexpr uint8_t kHeadHeightAuto = 127;
// The extended items are asked for by the top bit; TVL_Drop is one of them.
constexpr uint64_t kMitExtended = Bit(63), kMitTvlDrop = Bit(1);

// The media library's functions that write and pack media files.
class MediaLibrary {
public:
    bool Bind(const fs::path& folder, std::string& error)
    {
        if (!library_.Load(folder / platform::SharedLibraryName("qunbclMedia.dll"))) {
            error = library_.Error();
            return false;
        }
        bool bound = true;
        auto bind = [&](auto*& function, const char* name) {
            function = library_.Function<std::remove_pointer_t<std::remove_reference_t<decltype(function)>>>(name);
            if (function == nullptr) {
                error = library_.Error();
                bound = false;
            }
        };
        bind(writeMit, "WriteMitFile");
        bind(readHmi, "ReadHmiFile");
        bind(writeHmi, "WriteHmiFile");
        bind(releaseHmi, "ReleaseHmiData");
        bind(modifyNames, "pmdModifyMediaNames");
        bind(writePopHeader, "WritePopHeaderFile");
        bind(archive, "ArchiveMiniPOP");
        bind(sort, "SortFileOrderOnMiniPOP");
        return bound;
    }

    decltype(&::WriteMitFile) writeMit = nullptr;
    decltype(&::ReadHmiFile) readHmi = nullptr;
    decltype(&::WriteHmiFile) writeHmi = nullptr;
    decltype(&::ReleaseHmiData) releaseHmi = nullptr;
    decltype(&::pmdModifyMediaNames) modifyNames = nullptr;
    decltype(&::WritePopHeaderFile) writePopHeader = nullptr;
    decltype(&::ArchiveMiniPOP) archive = nullptr;
    decltype(&::SortFileOrderOnMiniPOP) sort = nullptr;

private:
    platform::DynamicLibrary library_;
};

// The LUT file of each print purpose (RADODA order: photo, CAD,
// fluorescence) and the kind suffix of its ink sets in a reference POP.
constexpr std::pair<const char*, const char*> kPurposeLuts[] = {
    {"", "photo.lut"}, {"_cad", "cad.lut"}, {"_fluorescence", "fluorescence.lut"}};

// The duty step an ink-level name of the calibration list stands for
// ("duty1" to "duty5"); 0 for any other column.
int InkLevelOf(const std::string& name)
{
    if (name.size() != 5 || name.rfind("duty", 0) != 0 || name[4] < '1' || name[4] > '5') return 0;
    return name[4] - '0';
}

// The bytes of a media's line-feed adjustment in the demo media's table.
constexpr const char* kLineFeedBlockItem = "MIT_MECHA_DEF_LF_BLOCK";

// The media key without its prefix: what names the media's files.
std::string ShortKey(const Media& media)
{
    return media.id;
}

class Writer {
public:
    Writer(const Description& description, const WriterInput& input, std::string& error)
        : description_(description), input_(input), error_(error)
    {
    }

    bool Run()
    {
        std::string why;
        if (!library_.Bind(input_.libraryFolder, why)) return Fail("media library: " + why);
        work_ = input_.out / ".work";
        std::error_code ignored;
        fs::remove_all(work_, ignored);
        if (!MakeFolder(work_)) return false;
        const mitfixture::MitBuilder layout = mitfixture::BlankMediaTable(
            std::vector<std::string>(kMitLanguages.begin(), kMitLanguages.end()), kMitNameSize);
        mitMap_ = layout.MapXml();
        for (const mitfixture::Item& item : layout.Items())
            if (item.id == kLineFeedBlockItem) lineFeedBlock_ = item.size;
        if (lineFeedBlock_ == 0) return Fail(std::string("the media table has no ") + kLineFeedBlockItem);
        const std::vector<uint8_t> table = layout.Table();
        blankMit_.assign(table.begin(), table.end());
        mapFile_ = work_ / "mit_map.xml";
        if (!Write(mapFile_, mitMap_)) return false;
        for (const Model& model : description_.models) {
            if (!WritePrinter(model)) return false;
        }
        if (!WritePackage() || !WriteChartMeasurements()) return false;
        fs::remove_all(work_, ignored);
        return true;
    }

private:
    bool Fail(const std::string& what)
    {
        if (error_.empty()) error_ = what;
        return false;
    }

    bool MakeFolder(const fs::path& folder)
    {
        std::error_code failed;
        fs::create_directories(folder, failed);
        return !failed || Fail("cannot create " + folder.string());
    }

    // Every file goes into a folder this run made afresh, and a failed run
    // says so, so the files are written in place without syncing each.
    bool Write(const fs::path& file, std::string_view bytes)
    {
        std::ofstream stream(file, std::ios::binary | std::ios::trunc);
        stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        stream.close();
        return stream.good() || Fail("cannot write " + file.string());
    }

    bool CopyFile(const fs::path& from, const fs::path& to)
    {
        std::optional<std::string> bytes = platform::ReadWholeFile(from);
        return bytes ? Write(to, *bytes) : Fail("cannot read " + from.string());
    }

    // ---- one media's MiniPOP archive ----

    bool WriteMit(const fs::path& file, const Media& media, const MediaValues& values)
    {
        if (!Write(file, blankMit_)) return false;
        const Media* base = media.Custom() ? description_.FindMedia(media.base) : nullptr;
        std::vector<MEDIA_NAME_ELEMENT> names(kLanguageCount);
        for (size_t i = 0; i < kLanguageCount; ++i) {
            std::snprintf(names[i].language, sizeof names[i].language, "%s", kMitLanguages[i]);
            names[i].name = const_cast<char*>(values.names[i].c_str());
        }
        char none[] = "";
        MIT_DATA data{};
        data.media_guid_guid = const_cast<char*>(media.id.c_str());
        data.tvl_custom_yn = media.Custom() ? 1 : 0;
        data.tvl_parent_guid = base ? const_cast<char*>(base->id.c_str()) : none;
        data.tvl_parent_category = base ? const_cast<char*>(base->category.c_str()) : none;
        data.media_names.count = static_cast<uint32_t>(names.size());
        data.media_names.items = names.data();
        // Custom media are made from the maker's media, not from each other.
        data.process_print_mode_tvlcustommedia = media.Custom() ? 0 : 1;
        data.media_thickness = static_cast<uint16_t>(values.thickness);
        data.media_weight = static_cast<uint16_t>(values.weight);
        data.image_process_manage_color_calibration = media.calibration ? 1 : 0;
        // The kind is what makes a media colour-calibratable (and a custom
        // media made from it): without it the editor never starts a
        // calibration.
        data.image_process_manage_color_calibration_custom = media.calibration ? 1 : 0;
        data.image_process_manage_media_group = static_cast<uint8_t>(media.mediaGroup);
        // The head height the printer chooses itself, one its capability
        // names: the editor's test print captions it.
        data.engine_papergap_def = kHeadHeightAuto;
        data.mecha_liftlever = kHeadHeightAuto;
        const uint8_t visible = media.hidden ? 0 : 1;
        data.media_display_info_disp_visible_jp = visible;
        data.media_display_info_disp_visible_eu = visible;
        data.media_display_info_disp_visible_us = visible;
        data.tvl_ban_hidden = media.banHidden ? 1 : 0;
        // The black ink of the media's HMI template: a printer's media always
        // names it, and the program cannot write a MIT file back whose
        // models ask for it while it is empty.
        char matteBlack[] = "MK";
        char photoBlack[] = "PK";
        data.process_print_mode_usedbk = media.hmi == "document" ? matteBlack : photoBlack;
        // Only a custom media has a parent; empty texts are not written.
        const uint64_t wanted = kMitGuid | kMitCustom | (base ? kMitParentGuid | kMitParentCategory : 0) |
                                kMitNames | kMitCreateCustom | kMitThickness | kMitWeight | kMitCalibration |
                                kMitCalibrationKind | kMitBlackInk | kMitHeadHeight | kMitRollHeadHeight |
                                kMitMediaGroup | kMitVisibleJp | kMitVisibleEu | kMitVisibleUs | kMitBanHidden;
        // A media without the declaration reads as "0": its ink level
        // stays as the maker set it.
        const uint64_t wantedEx = media.inkLevels ? kMitTvlDrop : 0;
        data.image_process_manage_tvl_drop = media.inkLevels ? 1 : 0;
        MIT_PARAMETER_FLAG flags{wanted | (media.inkLevels ? kMitExtended : 0), wantedEx};
        const uint32_t result =
            library_.writeMit(file.string().c_str(), mapFile_.string().c_str(), &data, &flags);
        if (result == 0 && media.inkLevels && flags.flagEx != wantedEx)
            return Fail("WriteMitFile did not write the ink level declaration of media " + media.tag);
        if (result != 0 || flags.flag != (wanted | (media.inkLevels ? kMitExtended : 0)))
            return Fail("WriteMitFile " + std::to_string(result) + " (items " + std::to_string(flags.flag ^ wanted) + " not written) for media " + media.tag);
        return true;
    }

    // A copy of the template with the media's category.
    bool WriteHmi(const fs::path& file, const fs::path& templateFile, const Media& media)
    {
        if (!CopyFile(templateFile, file)) return false;
        HMI_DATA* record = nullptr;
        uint32_t result = library_.readHmi(file.string().c_str(), &record);
        if (result == 0 && record != nullptr) {
            record->medium_category = static_cast<uint8_t>(std::stoul(media.category));
            result = library_.writeHmi(file.string().c_str(), record);
        }
        if (record != nullptr) library_.releaseHmi(record);
        return result == 0 || Fail("HMI file " + std::to_string(result) + " for media " + media.tag);
    }

    bool WriteNames(const fs::path& file, const Media& media, const MediaValues& values)
    {
        if (!CopyFile(input_.templates / "HMN.xml", file)) return false;
        std::vector<MEDIA_NAME_ELEMENT> items(kLanguageCount);
        for (size_t i = 0; i < kLanguageCount; ++i) {
            std::snprintf(items[i].language, sizeof items[i].language, "%s", kHmnLanguages[i]);
            items[i].name = const_cast<char*>(values.names[i].c_str());
        }
        MEDIA_NAMES names{};
        names.format_version = const_cast<char*>("2.00");
        names.count = static_cast<uint32_t>(items.size());
        names.items = items.data();
        const uint32_t result = library_.modifyNames(file.string().c_str(), &names);
        return result == 0 || Fail("pmdModifyMediaNames " + std::to_string(result) + " for media " + media.tag);
    }

    // The media's image-processing tables, as a printer's media carry them:
    // the RADODA file naming one LUT file per print purpose (every quality
    // shares it), and those LUT files, each passing colours through
    // unchanged. The colour-matching wizard writes its table over them.
    bool WriteTables(const fs::path& folder, const Media& media)
    {
        const radodafixture::Radoda radoda = radodafixture::EveryCondition([](int purpose, int) {
            return std::string(kPurposeLuts[static_cast<size_t>(purpose)].second);
        });
        if (!Write(folder / "RADODA.bin", radoda.Bytes())) return false;
        for (const auto& purpose : kPurposeLuts) {
            if (!WriteLut(folder / purpose.second, 0, media.tag)) return false;
        }
        return true;
    }

    // A LUT file of ink level `level` (0: the media's own, colours passed
    // through; each duty step a little darker, so a level's files differ).
    bool WriteLut(const fs::path& file, int level, const std::string& what)
    {
        std::vector<uint16_t> entries(4096 * 3);
        const auto value = [level](int step) { return static_cast<uint16_t>(step * 0x1111 * (20 - level) / 20); };
        for (int r = 0; r < 16; ++r) {
            for (int g = 0; g < 16; ++g) {
                for (int b = 0; b < 16; ++b) {
                    uint16_t* entry = &entries[static_cast<size_t>(((r * 16 + g) * 16 + b) * 3)];
                    entry[0] = value(r);
                    entry[1] = value(g);
                    entry[2] = value(b);
                }
            }
        }
        CC_TBL table{4096, entries.data()};
        if (const int result = WriteLutFile(file.string(), &table); result != 0)
            return Fail("LUT file " + std::to_string(result) + " for " + what);
        return true;
    }

    // Packs `folder`'s content into `archive` with the printer's member order.
    bool Pack(const fs::path& folder, const fs::path& archive, const std::string& type)
    {
        const fs::path unsorted = archive.string() + ".unsorted";
        uint32_t result = library_.archive(folder.string().c_str(), unsorted.string().c_str(), type.c_str());
        if (result == 0) result = library_.sort(unsorted.string().c_str(), archive.string().c_str(), 1);
        std::error_code ignored;
        fs::remove(unsorted, ignored);
        return result == 0 || Fail("packing " + folder.string() + " gave " + std::to_string(result));
    }

    // The media's MiniPOP archive for `model`'s printers, in `archive`.
    bool WriteMiniPop(const Model& model, const Media& media, const MediaValues& values, const fs::path& archive)
    {
        const fs::path folder = work_ / model.folder / media.Key();
        const fs::path files = folder / ("miniPOP_" + ShortKey(media));
        std::error_code ignored;
        fs::remove_all(folder, ignored);
        if (!MakeFolder(files)) return false;
        return WriteMit(files / "MIT.bin", media, values) &&
               WriteHmi(files / "HMI1.xml", input_.templates / ("HMI_" + media.hmi + ".xml"), media) &&
               WriteHmi(files / "HMI2.xml", input_.templates / "HMI2.xml", media) &&
               WriteHmi(files / "HMI3.xml", input_.templates / "HMI3.xml", media) &&
               WriteNames(files / "HMN.xml", media, values) && WriteTables(files, media) &&
               Pack(folder, archive, MediaArchiveType(model));
    }

    // ---- a printer's state folder ----

    bool WritePrinter(const Model& model)
    {
        const fs::path state = input_.out / model.folder;
        std::error_code failed;
        fs::remove_all(state, failed);
        if (!MakeFolder(state / "media" / "minipop")) return false;
        fs::copy(input_.defaultState, state, fs::copy_options::recursive | fs::copy_options::overwrite_existing,
                 failed);
        if (failed) return Fail("cannot copy " + input_.defaultState.string());
        const std::string ini = "; The printer the simulator stands for (demo media set).\n[model]\nname=" +
                                model.name + "\nserial=" + model.serial + "\nproduct_id=" + model.productId + "\n";
        if (!Write(state / "model.ini", ini) || !WriteCapability(model, state / "capability.xml") ||
            !OfferCalibrationTarget(state / "maintenance_capability.xml") || !WriteMeasurements(model, state))
            return false;

        const fs::path media = state / "media";
        if (!Write(media / "mit_map.xml", mitMap_)) return false;
        std::vector<PAPERTYPE_INFO> list;
        std::vector<std::string> keys;
        const std::vector<const Media*> held = description_.MediaOf(model.folder);
        keys.reserve(held.size());
        for (const Media* item : held) {
            const fs::path archive = media / "minipop" / (item->Key() + ".tar");
            if (!WriteMiniPop(model, *item, item->values, archive)) return false;
            const std::optional<std::string> bytes = platform::ReadWholeFile(archive);
            if (!bytes) return Fail("cannot read " + archive.string());
            keys.push_back(item->Key());
            list.push_back({keys.back().data(), static_cast<uint8_t>(item->hidden ? 0 : 1), MediaChecksum(*bytes)});
        }
        return WritePopHeader(model, media / "pop_header.xml", list) &&
               Write(media / "calibration_info.xml", CalibrationInfo(model));
    }

    // What the printer measures on the patterns it prints, handed out after
    // a line-feed adjustment or a calibration: the line-feed result (as many
    // bytes as the line-feed block of its media's table holds, so a media
    // keeps all of it), the calibration target and ink spectrum (each after
    // its size, four bytes little-endian) and the automatic media
    // distinction's three values.
    bool WriteMeasurements(const Model& model, const fs::path& state)
    {
        const auto sized = [](const std::string& data) {
            std::string bytes;
            for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((data.size() >> (8 * i)) & 0xFF));
            return bytes + data;
        };
        std::string lineFeed(lineFeedBlock_, '\0');
        for (size_t i = 0; i < lineFeed.size(); ++i) lineFeed[i] = static_cast<char>((i * 7 + 3) & 0xFF);
        std::string distinction;
        for (uint32_t value : {1200u, 340u, 270u})
            for (int i = 0; i < 4; ++i) distinction.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
        const fs::path resources = state / "resources";
        return MakeFolder(resources) && Write(resources / "lf_adjust", lineFeed) &&
               Write(resources / "calibration_target", sized("calibration target of " + model.name + "\n") +
                                                           sized("ink spectrum of " + model.name + "\n")) &&
               Write(resources / "auto_distinction", distinction);
    }

    // The demo models calibrate their media, and such a printer lists the
    // calibration target among its test prints: only then does the program
    // ask which media were calibrated (and spares them when deleting).
    bool OfferCalibrationTarget(const fs::path& file)
    {
        std::optional<std::string> text = platform::ReadWholeFile(file);
        if (!text) return Fail("cannot read " + file.string());
        const size_t end = text->find("</ulvo:TestPrint>");
        if (end == std::string::npos) return Fail(file.string() + " has no ulvo:TestPrint");
        text->insert(end, "  <ulvo:type value=\"calibration_target\">\n"
                          "      <ulvo:papertype>photo_glossy</ulvo:papertype>\n"
                          "      <ulvo:inputbin>roll1</ulvo:inputbin>\n"
                          "      <ulvo:papernum>1</ulvo:papernum>\n"
                          "      <ulvo:id>15</ulvo:id>\n"
                          "    </ulvo:type>\n  ");
        return Write(file, *text);
    }

    bool WriteCapability(const Model& model, const fs::path& file)
    {
        std::optional<std::string> text = platform::ReadWholeFile(file);
        if (!text) return Fail("cannot read " + file.string());
        for (const auto& [element, value] : {std::pair<std::string, std::string>{"ulvo:mit_format_version",
                                                                                 model.mitFormatVersion},
                                             {"ulvo:calibration_group",
                                              std::to_string(std::stoul(model.calibrationLinkGroup))}}) {
            const std::string open = "<" + element + ">";
            const size_t start = text->find(open);
            const size_t end = start == std::string::npos ? start : text->find("</" + element + ">", start);
            if (end == std::string::npos) return Fail(file.string() + " has no " + element);
            text->replace(start + open.size(), end - start - open.size(), value);
        }
        if (!model.maskSetId.empty()) {
            // A model that takes mask data lists the format and names its
            // mask set.
            const size_t send = text->find("<ulvo:SendData>");
            const size_t formats = send == std::string::npos ? send : text->find("</ulvo:support_data_format>", send);
            const size_t end = text->rfind("</ulvo:param_set>");
            if (formats == std::string::npos || end == std::string::npos)
                return Fail(file.string() + " has no SendData formats");
            text->insert(end, "  <ulvo:support_maskset_id>" + model.maskSetId + "</ulvo:support_maskset_id>\n");
            text->insert(formats, ",mask");
        }
        return Write(file, *text);
    }

    bool WritePopHeader(const Model& model, const fs::path& file, std::vector<PAPERTYPE_INFO>& list)
    {
        const std::string bare = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ulvo:param_set xmlns:ulvo=\"" +
                                 ulvowire::UlvoNamespaceUri() + "\">\n</ulvo:param_set>\n";
        if (!Write(file, bare)) return false;
        POP_HEADER_DATA data{};
        data.dbFormatVer = const_cast<char*>("1.02");
        data.productId = static_cast<uint32_t>(std::stoul(model.productId, nullptr, 16));
        data.maxMediumNum = model.maxMediumNum;
        data.popDbTime = model.popDbTime;
        data.paperTypeList = list.empty() ? nullptr : list.data();
        data.paperTypeCount = static_cast<uint32_t>(list.size());
        const int32_t result = library_.writePopHeader(file.string().c_str(), &data);
        return result == 0 || Fail("WritePopHeaderFile " + std::to_string(result) + " for " + model.folder);
    }

    std::string CalibrationInfo(const Model& model) const
    {
        std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ulvo:param_set xmlns:ulvo=\"" +
                          ulvowire::UlvoNamespaceUri() + "\">\n";
        const auto key = [&](const std::string& tag) { return description_.FindMedia(tag)->Key(); };
        if (!model.calibrationCommon.empty()) {
            xml += "  <ulvo:calibration_info type=\"common\">\n    <ulvo:level>2</ulvo:level>\n"
                   "    <ulvo:executed_media>" + key(model.calibrationCommon) + "</ulvo:executed_media>\n"
                   "    <ulvo:latest_datetime>2024-05-01T10:20:30</ulvo:latest_datetime>\n"
                   "  </ulvo:calibration_info>\n";
        }
        if (!model.calibrationCustom.empty()) {
            xml += "  <ulvo:calibration_info type=\"custom\" custom_papertype=\"" + key(model.calibrationCustom) +
                   "\">\n    <ulvo:level>1</ulvo:level>\n"
                   "    <ulvo:applied_media>" + key(model.calibrationCustomApplied) + "</ulvo:applied_media>\n"
                   "    <ulvo:latest_datetime>2024-05-02T08:00:00</ulvo:latest_datetime>\n"
                   "  </ulvo:calibration_info>\n";
        }
        return xml + "</ulvo:param_set>\n";
    }

    // ---- what an instrument measured on the printed colour chart ----

    // The colour-matching wizard's two measurements of the chart's RGB
    // grid: the source, and the destination with a gamut of 60 % of its
    // chroma, so the table the wizard builds visibly changes colours.
    bool WriteChartMeasurements()
    {
        const fs::path folder = input_.out / "measurements";
        if (!MakeFolder(folder)) return false;
        int nodes = 1;
        while (nodes * nodes * nodes < static_cast<int>(TotalGridPoints)) ++nodes;
        for (const auto& [file, chroma] : {std::pair<const char*, float>{"chart-source.txt", 1.0f},
                                           {"chart-destination.txt", 0.6f}}) {
            if (!testsupport::WriteSrgbGridMeasurement(folder / file, nodes, chroma))
                return Fail("cannot write " + (folder / file).string());
        }
        return true;
    }

    // ---- the maker's package ----

    bool WritePackage()
    {
        const Model* model = description_.FindModel(description_.package.model);
        const fs::path folder = work_ / "package";
        if (!MakeFolder(folder) || !Write(folder / "mit_map.xml", mitMap_)) return false;
        for (const Media* item : description_.PackageMedia()) {
            const fs::path archive = folder / ("miniPOP_" + ShortKey(*item) + ".tar");
            if (!WriteMiniPop(*model, *item, item->PackageValues(), archive)) return false;
        }
        if (!WriteReferencePop(*model, folder / ("refPOP_" + model->productId + ".bin"))) return false;
        // The model's mask set comes with its package; the printer takes it
        // whole, so any bytes serve.
        if (!model->maskSetId.empty() &&
            !Write(folder / model->MaskSetFile(), "mask set " + model->maskSetId + " of " + model->name + "\n"))
            return false;
        const fs::path packages = input_.out / "packages";
        const fs::path file = packages / description_.package.file;
        std::error_code ignored;
        fs::remove(file, ignored);
        if (!MakeFolder(packages)) return false;
        if (library_.archive(folder.string().c_str(), file.string().c_str(), PackageType(*model).c_str()) != 0)
            return Fail("cannot pack " + file.string());
        return TransformPackageForWriting(file.string()) == PackageTransformOutcome::Done ||
               Fail("cannot turn " + file.string() + " into a container");
    }

    // The reference POP: "cal_pat_id.csv" below one top folder and, for each
    // ink level the list gives a media group a pattern id, the group's ink
    // sets at that level: "med_gr<group>_ink_<level>" with the photo
    // purpose's LUT file, and the same with "_cad" and "_fluorescence" for
    // the other purposes' files, under their plain names (the program
    // gives ink sets their stored names when it unpacks them); packed and
    // compressed.
    bool WriteReferencePop(const Model& model, const fs::path& target)
    {
        const fs::path list = description_.package.referencePop / "cal_pat_id.csv";
        const fs::path folder = work_ / "refpop";
        const fs::path top = folder / ("ReferencePop_" + model.productId);
        if (!MakeFolder(top) || !CopyFile(list, top / "cal_pat_id.csv")) return false;
        const std::optional<std::string> text = platform::ReadWholeFile(list);
        if (!text) return Fail("cannot read " + list.string());
        std::vector<std::string> levels;
        std::istringstream lines(*text);
        for (std::string line; std::getline(lines, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            std::vector<std::string> fields;
            std::istringstream split(line);
            for (std::string field; std::getline(split, field, ',');) fields.push_back(field);
            if (levels.empty()) {
                levels = fields;
                continue;
            }
            for (size_t i = 1; i < fields.size() && i < levels.size(); ++i) {
                const int level = InkLevelOf(levels[i]);
                if (level == 0 || fields[i].empty() || fields[i] == "0") continue;
                for (const auto& [suffix, lut] : kPurposeLuts) {
                    const fs::path set = top / ("med_gr" + fields[0] + "_ink_" + levels[i] + suffix);
                    if (!MakeFolder(set) || !WriteLut(set / lut, level, fields[0] + "/" + levels[i])) return false;
                }
            }
        }
        const fs::path archive = work_ / "ReferencePop.tar";
        if (library_.archive(folder.string().c_str(), archive.string().c_str(), MediaArchiveType(model).c_str()) !=
            0)
            return Fail("cannot pack the reference POP");
        const std::optional<std::string> bytes = platform::ReadWholeFile(archive);
        return bytes ? Write(target, CompressedFileOf(*bytes)) : Fail("cannot read " + archive.string());
    }

    const Description& description_;
    const WriterInput& input_;
    std::string& error_;
    MediaLibrary library_;
    fs::path work_;
    fs::path mapFile_;
    std::string mitMap_;
    std::string blankMit_;
    size_t lineFeedBlock_ = 0;
};

}  // namespace

std::string MediaArchiveType(const Model& model)
{
    return "01" + model.miniPopVersion + model.productId + model.mitFormatVersion + model.calibrationLinkGroup;
}

std::string PackageType(const Model& model)
{
    return "03" + model.miniPopVersion + model.productId + model.mitFormatVersion + model.calibrationLinkGroup;
}

uint32_t MediaChecksum(const std::string& archiveBytes)
{
    uint32_t sum = 0;
    for (unsigned char c : archiveBytes) sum = (sum + c) & 0xFFFFu;
    return sum;
}

bool WriteDemoMediaSet(const Description& description, const WriterInput& input, std::string& error)
{
    error.clear();
    return Writer(description, input, error).Run();
}

}  // namespace demomedia
