// The printer media presenter of one printed ink level, as the test-print
// worker and the builder reach it.
#include "common/custom_media/test_print_presenter.h"

#include "common/custom_media/custom_media_document.h"
#include "common/custom_media/custom_media_queries.h"
#include "common/custom_media/test_print_media.h"
#include "common/model/reference_pop.h"
#include "common/printer_data/printer_data_presenter.h"

// Adapts a printer media presenter to the interface the test-print worker calls, one object per
// ink level. Most methods forward to the owned presenter or to the free functions of the same
// name, turning plain ints into parameter ids and null pointers into error results. The reference
// POP and printer data are borrowed and may be null, in which case the methods that need them
// fail. CreatePresenterForTestPrint has to run before SetBaseMediaLut, which reads the media list
// it fills and also refuses a calibratable base while the presenter has no reference POP.
TestPrintLevelPresenter::TestPrintLevelPresenter(const CPrinterDiscoverData& printer, const std::string& tempFolder,
                                                 const std::string& workFolder, bool rollInputBin, bool asfInputBin,
                                                 const CReferencePOP* referencePop,
                                                 const CPrinterDataPresenter* printerData)
    : presenter_(printer, tempFolder, workFolder, rollInputBin, asfInputBin),
      referencePop_(referencePop),
      printerData_(printerData)
{
}

uint32_t TestPrintLevelPresenter::CreatePresenterForTestPrint(const std::string& selectedMediaId)
{
    // The leading `::` selects the free function; without it the name would resolve to this
    // member, which takes other arguments.
    return ::CreatePresenterForTestPrint(presenter_, selectedMediaId);
}

uint32_t TestPrintLevelPresenter::PutReferencePop()
{
    if (referencePop_ == nullptr) return kMediaResultOther;
    return presenter_.PutReferencePop(*referencePop_);
}

uint32_t TestPrintLevelPresenter::GetPrinterInputbinAndSettedPaperInfo(const std::string& inputBinInfo,
                                                                       const std::string& mediaId, int* paperState)
{
    if (printerData_ == nullptr || paperState == nullptr) return kMediaResultOther;
    uint32_t status = 0;
    // The bins are looked up in a copy: the run's printer data is shared by
    // every level.
    const uint32_t result =
        presenter_.GetPrinterInputbinAndSettedPaperInfo(inputBinInfo, mediaId, CPrinterDataPresenter(*printerData_),
                                                        &status);
    // The caller's value is written only on success, so after an error it still holds what it held
    // before.
    if (result == 0) *paperState = static_cast<int>(status);
    return result;
}

uint32_t TestPrintLevelPresenter::SetBaseMediaLut()
{
    // The free function's codes 54, 43 and 2 pass through as they are, so the worker can tell the
    // patch-set failures apart.
    return static_cast<uint32_t>(::SetBaseMediaLut(presenter_));
}

uint32_t TestPrintLevelPresenter::PutMitParam(const std::string& mediaId, int parameter, const std::string& value)
{
    return presenter_.PutMitParam(mediaId, CMitData::MitParamId(parameter), value);
}

uint32_t TestPrintLevelPresenter::PullMitParam(const std::string& mediaId, int parameter, std::string* value)
{
    if (value == nullptr) return kMediaResultOther;
    return presenter_.PullMitParam(mediaId, CMitData::MitParamId(parameter), *value);
}

uint32_t TestPrintLevelPresenter::GetMediaGroupFileName(const std::string& mediaId, const std::string& groupId,
                                                        const std::string& photoFile, const std::string& cadFile,
                                                        const std::string& fluorescenceFile, int languageId, int flag)
{
    // Any non-zero `flag` counts as true, so 2 acts like 1.
    return presenter_.UpdateMediaGroupFiles(mediaId, groupId, photoFile, cadFile, fluorescenceFile, languageId,
                                            flag != 0);
}

bool TestPrintLevelPresenter::PullQualityResolutionMap(const std::string& mediaId, int purpose,
                                                       std::map<int, int>* map)
{
    // The null test must stay left of `&&`, since the right side dereferences `map`.
    return map != nullptr && ::PullQualityResolutionMap(presenter_, mediaId, purpose, *map);
}

std::string TestPrintLevelPresenter::GetModelName()
{
    // The builder writes its job files under the presenter's work folder.
    return presenter_.GetMediaFolder();
}

uint32_t TestPrintLevelPresenter::StartTestPrint(const std::string& printFile)
{
    return presenter_.StartTestPrint(printFile);
}

bool GetAddMediaMinorParam(const std::string& mediaId, int32_t parameter, std::string& text)
{
    ICustomMediaDocument* document = GetCustomMediaDocument();
    const std::string key = document != nullptr ? document->GetAddPresenterKey() : std::string();
    // A missing document gives an empty key, and an empty key gives a null presenter without
    // touching `document`. Each gap thus ends as false in the return below, with `text` unchanged.
    CMediaPresenter* presenter = key.empty() ? nullptr : document->GetPrinterMediaPresenter(key);
    return presenter != nullptr && GetCustomMinorParam(mediaId, *presenter, parameter, text);
}
