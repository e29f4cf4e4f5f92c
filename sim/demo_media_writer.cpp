#include "sim/demo_media_writer.h"

#include <cstdio>
#include <fstream>
#include <optional>
#include <vector>

#include "common/media_files/package_transform.h"
#include "common/model/file_name_substitution.h"
#include "outside/transport/wire_document.h"
#include "platform/atomic_file.h"
#include "platform/module_loader.h"
#include "sim/compressed_file_writer.h"
#include "common/ccmatch/ccmatch.h"
#include "src/quibmedia/qunbclMedia.h"
#include "tests/support/mit_builder.h"
#include "tests/support/radoda_builder.h"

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
                   kMitCalibration = Bit(37), kMitMediaGroup = Bit(45), kMitVisibleJp = Bit(57),
                   kMitVisibleEu = Bit(58), kMitVisibleUs = Bit(59), kMitBanHidden = Bit(62),
                   kMitBlackInk = Bit(30);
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
        const std::vector<uint8_t> table = layout.Table();
        blankMit_.assign(table.begin(), table.end());
        mapFile_ = work_ / "mit_map.xml";
        if (!Write(mapFile_, mitMap_)) return false;
        for (const Model& model : description_.models) {
            if (!WritePrinter(model)) return false;
        }
        if (!WritePackage()) return false;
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
        data.image_process_manage_media_group = static_cast<uint8_t>(media.mediaGroup);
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
                                kMitBlackInk |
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
            static const char* const kNames[] = {"photo.lut", "cad.lut", "fluorescence.lut"};
            return std::string(kNames[purpose]);
        });
        if (!Write(folder / "RADODA.bin", radoda.Bytes())) return false;
        std::vector<uint16_t> identity(4096 * 3);
        for (int r = 0; r < 16; ++r) {
            for (int g = 0; g < 16; ++g) {
                for (int b = 0; b < 16; ++b) {
                    uint16_t* entry = &identity[static_cast<size_t>(((r * 16 + g) * 16 + b) * 3)];
                    entry[0] = static_cast<uint16_t>(r * 0x1111);
                    entry[1] = static_cast<uint16_t>(g * 0x1111);
                    entry[2] = static_cast<uint16_t>(b * 0x1111);
                }
            }
        }
        CC_TBL table{4096, identity.data()};
        for (const char* name : {"photo.lut", "cad.lut", "fluorescence.lut"}) {
            if (const int result = WriteLutFile((folder / name).string(), &table); result != 0)
                return Fail("LUT file " + std::to_string(result) + " for media " + media.tag);
        }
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
            !OfferCalibrationTarget(state / "maintenance_capability.xml"))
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

    // The reference POP: "cal_pat_id.csv" and the reference folders below
    // one top folder, the folder and file names of the references stored
    // substituted; packed and compressed.
    bool WriteReferencePop(const Model& model, const fs::path& target)
    {
        const fs::path source = description_.package.referencePop;
        const fs::path folder = work_ / "refpop";
        const fs::path top = folder / ("ReferencePop_" + model.productId);
        if (!MakeFolder(top) || !CopyFile(source / "cal_pat_id.csv", top / "cal_pat_id.csv")) return false;
        std::error_code failed;
        for (const auto& entry : fs::directory_iterator(source, failed)) {
            if (!entry.is_directory()) continue;
            const fs::path stored = top / Substituted(entry.path().filename().string());
            if (!MakeFolder(stored)) return false;
            for (const auto& file : fs::directory_iterator(entry.path(), failed)) {
                if (file.is_regular_file() &&
                    !CopyFile(file.path(), stored / Substituted(file.path().filename().string())))
                    return false;
            }
        }
        if (failed) return Fail("cannot list " + source.string());
        const fs::path archive = work_ / "ReferencePop.tar";
        if (library_.archive(folder.string().c_str(), archive.string().c_str(), MediaArchiveType(model).c_str()) !=
            0)
            return Fail("cannot pack the reference POP");
        const std::optional<std::string> bytes = platform::ReadWholeFile(archive);
        return bytes ? Write(target, CompressedFileOf(*bytes)) : Fail("cannot read " + archive.string());
    }

    static std::string Substituted(const std::string& name)
    {
        std::string stored(name.size() + 1, '\0');
        SubstituteChars(name.size(), name.data(), stored.data());
        stored.pop_back();
        return stored;
    }

    const Description& description_;
    const WriterInput& input_;
    std::string& error_;
    MediaLibrary library_;
    fs::path work_;
    fs::path mapFile_;
    std::string mitMap_;
    std::string blankMit_;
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
