// A stored media written back into the files of its MiniPOP folder and
// packed into an archive again; a POP header file read on its own.
#include <utility>

#include "common/media_files/media_file_parser.h"
#include "common/media_presenter/media_presenter.h"

int32_t CMediaPresenter::WriteMiniPOP(const std::string& archivePath, const void* /*unused*/,
                                      const std::string& key, int32_t languageId) const
{
    if (archivePath.empty()) return kMediaResultEmptyPath;
    CMiniPOP media;
    if (!FindMedia(key, media)) return kMediaResultNoKey;

    MitItemMask mask;
    GetMitParameterFlag(usbProductId_, &mask);
    const std::string& hmiPath = media.GetHmiData().GetPath();
    // All three writers run, so one failure does not leave the others'
    // files behind the record.
    const bool mitWritten = WriteMitData(media, store_.GetMitMapPath(), media.GetMitData().GetPath(), usbProductId_,
                                         mask, languageId) == PARSE_SUCCESS;
    const bool hmiWritten = hmiPath.empty() || WriteHmiData(media, hmiPath) == PARSE_SUCCESS;
    const bool namesWritten =
        ModifyMediaNames(media, media.GetHmiData().GetMediaNames().GetKey(), languageId) == PARSE_SUCCESS;
    if (!mitWritten || !hmiWritten || !namesWritten) return kMediaResultWrite;

    return static_cast<int32_t>(RebuildMiniPopArchive(archivePath, media));
}

int32_t LoadPopHeaderFile(const std::string& path, CPopHeader& out)
{
    if (path.empty()) return kMediaResultEmptyPath;
    CPopHeader header(path);
    if (ReadPopHeader(header, path) != PARSE_SUCCESS) return kMediaResultFolder;
    out = std::move(header);
    return kMediaResultOk;
}
