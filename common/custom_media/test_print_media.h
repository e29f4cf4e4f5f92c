#pragma once

// What a test print needs of the custom media and of the media it was made
// from: the base media with its presenter, the base media's patch set and
// LUT files for a print at the base ink level, and the display text of a
// minor parameter for the captions.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "common/printer_access/printer_discover_data.h"

class CMediaPresenter;
class CPrinterMediaPresenter;

// The members of the program's document these operations read. The shell
// registers its document at start-up; without one they fail.
class ITestPrintDocument {
public:
    virtual ~ITestPrintDocument() = default;
    virtual std::string GetMasterPresenterKey() const = 0;
    virtual std::string GetConvertPresenterKey() const = 0;
    // The key of the presenter holding the custom media being edited.
    virtual std::string GetCustomMediaPresenterKey() const = 0;
    // The printers found by the last search.
    virtual std::vector<CPrinterDiscoverData> GetPrinterList() const = 0;
    // The presenter registered under the key in the printer presenter map
    // (or in the server presenter map), null when none.
    virtual CMediaPresenter* GetPrinterMediaPresenter(const std::string& key) = 0;
    virtual CMediaPresenter* GetServerMediaPresenter(const std::string& key) = 0;
    // The media category shown (0: all media) and the selection list.
    virtual int32_t GetCurrentCategory() const = 0;
    virtual std::vector<int32_t> GetSelectionList() const = 0;
    // The printer support type of the master printer.
    virtual int32_t GetSupportType() const = 0;
    virtual bool GetHeadHeightName(int32_t value, std::string& name) const = 0;
    // Value -> string id of a word type (the MIT parameter of a choice);
    // false for an unknown type.
    virtual bool GetWordIdTable(int32_t wordType, std::map<int32_t, uint32_t>& table) const = 0;
};

ITestPrintDocument* GetTestPrintDocument();
void SetTestPrintDocument(ITestPrintDocument* document);

// Result of CreatePresenterForTestPrint for any failure.
inline constexpr uint32_t kTestPresenterFailure = 1329;

// Copies the selected custom media into the presenter of one test print:
// exports it from the custom-media presenter into the test presenter's work
// folder, imports that package, and reads a copy of the media's archive
// under "mediaFile" so the print has files of its own. The imported media
// become the presenter's edited media. 0 or 1329.
uint32_t CreatePresenterForTestPrint(CPrinterMediaPresenter& testPresenter, const std::string& selectedMediaId);

// Results of SetBaseMediaLut beyond 0 and 54.
inline constexpr int kBaseMediaLutNoPatchSet = 43;   // the base media's patch-set id cannot be read
inline constexpr int kBaseMediaLutPatchSetKept = 2;  // the patch-set id cannot be written

// The base media of the custom media selected in the main window: found by
// its id in the master printer's media (unless `skipMaster`), else in the
// conversion presenter's; `basePresenter` and `baseMediaId` (a media key)
// name it.
bool GetBaseMediaInfo(const CMediaPresenter& customPresenter, CMediaPresenter*& basePresenter,
                      std::string& baseMediaId, bool skipMaster);

// Gives the first media of the presenter's media-id list its base media's
// patch-set id (when the base can be colour-calibrated) and LUT files.
int SetBaseMediaLut(CMediaPresenter& presenter);

// The display text of a minor parameter of the media: the head-height name
// for parameters 16 and 29, the word of the parameter's word table
// otherwise. False when the value is no decimal number or has no text.
bool GetCustomMinorParam(const std::string& mediaId, const CMediaPresenter& presenter, int32_t parameter,
                         std::string& text);
