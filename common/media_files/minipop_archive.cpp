/*
 * Packs, expands and lists MiniPOP archives by calling the media library's functions, and turns
 * the record of an archive's type text into a map of plain texts. Each operation runs inside
 * RunParse, which gives the caller a status, while Fail ends the operation early with the code for
 * that step. Paths and type text pass through ToLibrary on the way in, and texts the library
 * returns pass through FromLibrary. Both ways of reading the type text, from a file and from
 * bytes, end in TakeFields, so they give the same keys and formats.
 */
#include "common/media_files/minipop_archive.h"

#include <cstdio>

#include "common/foundation/string_conversion.h"
#include "common/media_files/media_file_call.h"

using namespace media_files_detail;

namespace {

// The order of the members a printer expects.
constexpr uint32_t kPrinterMemberOrder = 1;
// ReadArchivedPaths: the archive has no members.
constexpr uint32_t kNoMembers = 10;

// Texts go to the library in the user's default locale.
std::string ToLibrary(const std::string& text, PARSE_STATUS failure)
{
    std::string wide;
    // An empty text fails like one that cannot be converted, so no operation hands the library an
    // empty path or type.
    if (text.empty() || !StringToWString(text, wide)) Fail(failure);
    return wide;
}

std::string FromLibrary(const char* text, PARSE_STATUS failure)
{
    std::string narrow;
    if (text == nullptr || !WStringToString(text, narrow)) Fail(failure);
    return narrow;
}

}  // namespace

int32_t ArchiveMiniPopFiles(const std::string& sourceFolder, const std::string& archivePath,
                            const std::string& typeText, bool sortMembers)
{
    // The arguments are checked and converted before the library's archive function runs, so a bad
    // one creates no archive. Sorting is a second pass over the finished archive, and its failure
    // fails the whole call although the archive was already written.
    return RunParse(PARSE_ERR_ARCHIVE_MINIPOP, [&] {
        if (sourceFolder.empty() || archivePath.empty() || typeText.empty()) Fail(PARSE_ERR_ARCHIVE_MINIPOP);
        BoundLibrary media(LoadMediaLibrary(), PARSE_ERR_ARCHIVE_MINIPOP);
        auto* archive = media.Get<decltype(::ArchiveMiniPOP)>("ArchiveMiniPOP");
        const std::string folder = ToLibrary(sourceFolder, PARSE_ERR_ARCHIVE_MINIPOP);
        const std::string path = ToLibrary(archivePath, PARSE_ERR_ARCHIVE_MINIPOP);
        const std::string type = ToLibrary(typeText, PARSE_ERR_ARCHIVE_MINIPOP);
        if (archive(folder.c_str(), path.c_str(), type.c_str()) != 0) Fail(PARSE_ERR_ARCHIVE_MINIPOP);
        if (!sortMembers) return;
        auto* sort = media.Get<decltype(::SortFileOrderOnMiniPOP)>("SortFileOrderOnMiniPOP");
        // The same path is source and target: the archive is reordered in place.
        if (sort(path.c_str(), path.c_str(), kPrinterMemberOrder) != 0) Fail(PARSE_ERR_ARCHIVE_MINIPOP);
    });
}

namespace {

using MiniPopInfo = LibraryRecord<MINIPOP_INFO, decltype(::ReleaseMiniPopInfo)>;

// The type text of the record the library read, decoded into `fields`.
void TakeFields(MiniPopInfo& info, std::map<int32_t, std::string>& fields)
{
    const std::string typeText = FromLibrary(info->miniPopPrefix, PARSE_ERR_SPREAD_MINIPOP);
    char usbProductId[8];
    // Four digits, a terminator and room to spare; %04X pads with zeros, so an id of 0x9B8 becomes
    // "09B8".
    std::snprintf(usbProductId, sizeof usbProductId, "%04X", static_cast<unsigned>(info->usbId));
    // Assigning the whole map drops keys the caller had before. The type text is converted above
    // this, so a text that fails to convert leaves the old map untouched.
    fields = {
        {MINIPOP_FIELD_TYPE, std::to_string(info->type)},
        {MINIPOP_FIELD_VERSION, std::to_string(info->minipopVersion)},
        {MINIPOP_FIELD_USB_PRODUCT_ID, usbProductId},
        {MINIPOP_FIELD_FORMAT_VERSION, std::to_string(info->minipopFormatVersion)},
        {MINIPOP_FIELD_CALIBRATION_LINK_GROUP, std::to_string(info->calibLinkGroup)},
        {MINIPOP_FIELD_TYPE_TEXT, typeText},
    };
    // Released by hand, because a release that fails must fail the call. By now the fields are the
    // program's own strings and need nothing from the record.
    if (info.ReleaseNow() != 0) Fail(PARSE_ERR_SPREAD_MINIPOP);
}

// The archive's type text decoded into `fields`.
void ReadFields(BoundLibrary& media, const std::string& path, std::map<int32_t, std::string>& fields)
{
    auto* readInfo = media.Get<decltype(::ReadMiniPOPInfo)>("ReadMiniPOPInfo");
    MiniPopInfo info(media.Get<decltype(::ReleaseMiniPopInfo)>("ReleaseMiniPopInfo"));
    if (readInfo(path.c_str(), info.Out()) != 0 || info.Get() == nullptr) Fail(PARSE_ERR_SPREAD_MINIPOP);
    TakeFields(info, fields);
}

}  // namespace

// The type text is read before anything is expanded, so an archive whose type text cannot be read
// puts no files into the folder. If the expanding itself fails, `fields` already holds the new
// values.
int32_t SpreadMiniPopFiles(const std::string& archivePath, const std::string& targetFolder,
                           std::map<int32_t, std::string>& fields)
{
    return RunParse(PARSE_ERR_SPREAD_MINIPOP, [&] {
        const std::string path = ToLibrary(archivePath, PARSE_ERR_SPREAD_MINIPOP);
        const std::string folder = ToLibrary(targetFolder, PARSE_ERR_SPREAD_MINIPOP);
        BoundLibrary media(LoadMediaLibrary(), PARSE_ERR_SPREAD_MINIPOP);
        auto* spread = media.Get<decltype(::SpreadMiniPOP)>("SpreadMiniPOP");
        ReadFields(media, path, fields);
        if (spread(path.c_str(), folder.c_str()) != 0) Fail(PARSE_ERR_SPREAD_MINIPOP);
    });
}

int32_t ReadMiniPopFieldsFromBytes(std::string_view archive, std::map<int32_t, std::string>& fields)
{
    return RunParse(PARSE_ERR_SPREAD_MINIPOP, [&] {
        BoundLibrary media(LoadMediaLibrary(), PARSE_ERR_SPREAD_MINIPOP);
        auto* readInfo = media.Get<decltype(::ReadMiniPOPInfoFromMemory)>("ReadMiniPOPInfoFromMemory");
        MiniPopInfo info(media.Get<decltype(::ReleaseMiniPopInfo)>("ReleaseMiniPopInfo"));
        // An empty view may have a null pointer; the library gets a valid address with size 0
        // instead.
        const char* bytes = archive.data() != nullptr ? archive.data() : "";
        if (readInfo(bytes, archive.size(), info.Out()) != 0 || info.Get() == nullptr) Fail(PARSE_ERR_SPREAD_MINIPOP);
        TakeFields(info, fields);
    });
}

int32_t GetArchivedPaths(const std::string& archivePath, std::vector<std::string>& paths)
{
    return RunParse(PARSE_ERR_ARCHIVED_PATHS, [&] {
        const std::string path = ToLibrary(archivePath, PARSE_ERR_ARCHIVED_PATHS);
        BoundLibrary media(LoadMediaLibrary(), PARSE_ERR_ARCHIVED_PATHS);
        auto* read = media.Get<decltype(::ReadArchivedPaths)>("ReadArchivedPaths");
        auto* release = media.Get<decltype(::ReleaseArchivedPaths)>("ReleaseArchivedPaths");
        ARCHIVED_PATH* items = nullptr;
        uint32_t count = 0;
        const uint32_t result = read(path.c_str(), &items, &count);
        // The list is the library's until it is released, on every way out.
        struct Listing {
            decltype(release) free;
            ARCHIVED_PATH* items;
            uint32_t count;
            ~Listing()
            {
                if (items != nullptr) free(items, count);
            }
        } listing{release, items, count};
        // The library's own code for an empty archive is tested before the general failure, so
        // that the caller can tell "no members" from "could not be read". A result of 0 with a
        // count of 0 ends in the same status.
        if (result == kNoMembers) Fail(PARSE_ERR_NO_ARCHIVED_PATHS);
        if (result != 0 || (items == nullptr && count != 0)) Fail(PARSE_ERR_ARCHIVED_PATHS);
        if (count == 0) Fail(PARSE_ERR_NO_ARCHIVED_PATHS);
        std::vector<std::string> converted;
        // Each path is copied into the program's strings before `listing` frees the library's
        // items. The paths gather in a local vector, so one that fails to convert leaves the
        // caller's list unchanged.
        for (uint32_t i = 0; i < count; ++i) converted.push_back(FromLibrary(items[i].path, PARSE_ERR_SPREAD_MINIPOP));
        paths = std::move(converted);
    });
}
