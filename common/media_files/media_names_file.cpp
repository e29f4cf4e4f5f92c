// ReadMediaNames and ModifyMediaNames: a media's HMN file through the media
// library's generic name list.
#include "common/media_files/media_file_call.h"
#include "common/media_files/media_file_parser.h"
#include "common/media_files/media_name_list.h"

using namespace media_files_detail;

namespace {

using ReleaseNamesFn = decltype(::pmdReleaseMediaNames);
using NameList = LibraryRecord<MEDIA_NAMES, ReleaseNamesFn>;

// The file's list; `failure` when there is none.
void ReadNameList(BoundLibrary& media, NameList& list, const std::string& path, PARSE_STATUS failure)
{
    auto* read = media.Get<decltype(::pmdReadMediaNames)>("pmdReadMediaNames");
    // A result of 0 without a list counts as a failure too, because the callers dereference
    // list.Get() straight after this call.
    if (read(path.c_str(), list.Out()) != 0 || list.Get() == nullptr) Fail(failure);
}

// A list the program built, freed on every way out.
struct OwnNameList {
    OwnNameList() = default;
    // The destructor frees the name buffers the list points to, so a copy of this struct would
    // free them a second time.
    OwnNameList(const OwnNameList&) = delete;
    OwnNameList& operator=(const OwnNameList&) = delete;
    ~OwnNameList() { FreeMediaNameList(&list); }
    // Starts empty, as CopyMediaNameList demands of its target; the destructor can therefore run
    // whether or not the copy succeeded.
    MEDIA_NAMES list{};
};

}  // namespace

// Names are collected in a copy of the media's HMI data, which is moved back as the last step. A
// name that fails to convert or is refused halfway leaves the target as it was.
int32_t ReadMediaNames(CMiniPOP& target, const std::string& hmnPath, int32_t languageId)
{
    return RunParse(PARSE_ERR_READ_MEDIA_NAMES, [&] {
        if (hmnPath.empty()) Fail(PARSE_ERR_READ_MEDIA_NAMES);
        CHmiData working = target.GetHmiData();
        BoundLibrary media(LoadMediaLibrary(), PARSE_ERR_READ_MEDIA_NAMES);
        // Declared after `media`, so it is destroyed first, while the library its release function
        // comes from is still bound.
        NameList list(media.Get<ReleaseNamesFn>("pmdReleaseMediaNames"));
        ReadNameList(media, list, Wide(hmnPath, 0, PARSE_ERR_READ_MEDIA_NAMES), PARSE_ERR_READ_MEDIA_NAMES);
        if (!TakeMediaNames(*list.Get(), languageId, LanguageCodeTable::Hmn,
                            [&](int32_t id, const std::string& name) { return working.SetMediaName(id, name); }))
            Fail(PARSE_ERR_READ_MEDIA_NAMES);
        target.GetHmiData() = std::move(working);
    });
}

// Works as ReadMediaNames does, with the file's bytes in place of a path, and likewise changes the
// target only at the end.
int32_t ReadMediaNamesFromBytes(CMiniPOP& target, std::string_view hmn, int32_t languageId)
{
    return RunParse(PARSE_ERR_READ_MEDIA_NAMES, [&] {
        CHmiData working = target.GetHmiData();
        BoundLibrary media(LoadMediaLibrary(), PARSE_ERR_READ_MEDIA_NAMES);
        NameList list(media.Get<ReleaseNamesFn>("pmdReleaseMediaNames"));
        auto* read = media.Get<decltype(::pmdReadMediaNamesFromMemory)>("pmdReadMediaNamesFromMemory");
        // Never null, so that empty bytes fail as an empty file does.
        const char* bytes = hmn.data() != nullptr ? hmn.data() : "";
        if (read(bytes, hmn.size(), list.Out()) != 0 || list.Get() == nullptr) Fail(PARSE_ERR_READ_MEDIA_NAMES);
        if (!TakeMediaNames(*list.Get(), languageId, LanguageCodeTable::Hmn,
                            [&](int32_t id, const std::string& name) { return working.SetMediaName(id, name); }))
            Fail(PARSE_ERR_READ_MEDIA_NAMES);
        target.GetHmiData() = std::move(working);
    });
}

// The file's present list decides what is written: its entries of the chosen language are copied
// and then given the program's names. A name the program holds for a language without an entry in
// the file is not added, and a file with no entry of the chosen language fails.
int32_t ModifyMediaNames(const CMiniPOP& source, const std::string& hmnPath, int32_t languageId)
{
    return RunParse(PARSE_ERR_WRITE_MEDIA_NAMES, [&] {
        if (hmnPath.empty()) Fail(PARSE_ERR_WRITE_MEDIA_NAMES);
        const CHmiData data = source.GetHmiData();
        BoundLibrary media(LoadMediaLibrary(), PARSE_ERR_WRITE_MEDIA_NAMES);
        NameList list(media.Get<ReleaseNamesFn>("pmdReleaseMediaNames"));
        auto* modify = media.Get<decltype(::pmdModifyMediaNames)>("pmdModifyMediaNames");
        const std::string path = Wide(hmnPath, 0, PARSE_ERR_WRITE_MEDIA_NAMES);
        ReadNameList(media, list, path, PARSE_ERR_WRITE_MEDIA_NAMES);
        OwnNameList copy;
        // The copy has to come first, since FillMediaNames writes into the name buffers the copy
        // allocates.
        if (!CopyMediaNameList(&copy.list, list.Get(), languageId, LanguageCodeTable::Hmn) ||
            !FillMediaNames(copy.list, languageId, LanguageCodeTable::Hmn, data.GetMediaNames()))
            Fail(PARSE_ERR_WRITE_MEDIA_NAMES);
        if (modify(path.c_str(), &copy.list) != 0) Fail(PARSE_ERR_WRITE_MEDIA_NAMES);
    });
}
