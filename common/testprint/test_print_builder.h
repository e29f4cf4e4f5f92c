#pragma once

// One test print of one media: captions rendered, test image and captions
// converted to TIFF, "TestPrint.cfg" written, the generator run and the
// print file sent to the printer.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

inline constexpr int kTestPrintFailed = 54;

// What the builder asks of the printer media presenter it prints through.
class ITestPrintPresenter {
public:
    virtual ~ITestPrintPresenter() = default;
    // 0 with the text of the media's MIT parameter.
    virtual uint32_t PullMitParam(const std::string& mediaId, int parameter, std::string* value) = 0;
    // Prepares the media-group files of the media for the printer (flag 0:
    // for a test print); 0 or the presenter's result code.
    virtual uint32_t GetMediaGroupFileName(const std::string& mediaId, const std::string& groupId,
                                           const std::string& photoFile, const std::string& cadFile,
                                           const std::string& fluorescenceFile, int languageId, int flag) = 0;
    // Quality index -> graphics resolution (dpi) of the media for a purpose.
    virtual bool PullQualityResolutionMap(const std::string& mediaId, int purpose, std::map<int, int>* map) = 0;
    // The presenter's work folder.
    virtual std::string GetModelName() = 0;
    // 0 sent; 38 timed out; 37 any other failure.
    virtual uint32_t StartTestPrint(const std::string& printFile) = 0;
};

struct TestPrintRequest {
    int purpose = 0;
    const void* reserved = nullptr;
    std::string inputBin;
    std::string paperSize;
    std::string quality;
    std::string inkLevelName;
    std::string sourceImage;
    std::vector<std::string> captions;
    bool isLastPrint = false;
    int languageId = 0;
    bool immediateJob = false;
    int paperWidth = 0;
    int paperHeight = 0;
    int marginTop = 0;
    int marginLeft = 0;
    int marginBottom = 0;
    int marginRight = 0;
    bool fileNameCaption = false;
    std::string inputBinName;
    std::string outputBin;
};

// 0 sent; 54 a step of the test print failed; any other code comes from the
// media-group preparation or from sending.
int MakeMediaTestPrint(ITestPrintPresenter& presenter, const std::string& mediaId, TestPrintRequest request);

int MakeTestPrint(ITestPrintPresenter& presenter, const std::string& mediaId, int purpose, const void* reserved,
                  const std::string& inputBin, const std::string& paperSize, const std::string& quality,
                  const std::string& colorModeIntent, bool& tempBuffer, const std::string& sourceImage,
                  const std::vector<std::string>& captions, bool& isLastPrint, bool immediateJob, int paperWidth,
                  int paperHeight, int marginTop, int marginLeft, int marginBottom, int marginRight,
                  bool fileNameCaption, const std::string& inputBinName, const std::string& outputBin);

// The caption file names ("FileName", "InkDuty", …) of the operating mode.
std::vector<std::string> TestPrintCaptionNames(int operatingMode, bool fileNameCaption);
