#pragma once

// The job configuration "TestPrint.cfg" of one test print, and the run of
// the print-job data generator on it.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

// One block of the file; several share the header "[Image]".
enum JobSectionEntry : int {
    kJobSectionGlobal = 0,
    kJobSectionUlvo = 1,
    kJobSectionSGRaster = 2,
    kJobSectionMainImage = 3,
    kJobSectionFileNameCaption = 4,
    kJobSectionShortCaption1 = 5,   // 5 to 7: captions of operating mode 0
    kJobSectionShortCaption3 = 7,
    kJobSectionLongCaption1 = 8,    // 8 to 16: captions of operating mode 1
    kJobSectionLongCaption9 = 16,
};

enum JobKeyId : int {
    kJobKeyOutFilePath, kJobKeySplitDataSize, kJobKeyStartJobXmlFile, kJobKeySetJobConfigurationXmlFile,
    kJobKeySetConfigurationXmlFile, kJobKeySendDataXmlFile, kJobKeyEndJobXmlFile, kJobKeyJobExecutionTiming,
    kJobKeyInputbin, kJobKeyOutputbin, kJobKeyCustomPapertype, kJobKeyPrintquality,
    kJobKeyPrintcolormodeIntent, kJobKeyTempBuffer, kJobKeyPapersize, kJobKeyPapersizeCustomWidth,
    kJobKeyPapersizeCustomHeight, kJobKeyPrintareaLeft, kJobKeyPrintareaTop, kJobKeyPrintareaWidth,
    kJobKeyPrintareaHeight, kJobKeyCuttingType, kJobKeyBannerPrint, kJobKeyPaperOrient, kJobKeyPaperSave,
    kJobKeyJkey1, kJobKeyComputername, kJobKeyUsername, kJobKeyPrintPurpose, kJobKeyGraphicsResolutionH,
    kJobKeyGraphicsResolutionV, kJobKeyStartingPositionX, kJobKeyStartingPositionY, kJobKeyImageFileRGB,
    kJobKeyColorSpace, kJobKeyNumOfPlanes, kJobKeyCompressionMode, kJobKeyPixelDepthR, kJobKeyPixelDepthG,
    kJobKeyPixelDepthB,
};

struct JobPaperSize {
    uint32_t width = 0;
    uint32_t height = 0;
};

struct JobMargins {
    uint32_t top = 0;
    uint32_t left = 0;
    uint32_t bottom = 0;
    uint32_t right = 0;
};

// Where the job key "jkey1" comes from: a machine value under the
// product's key, eight hexadecimal digits; this default when it is absent
// or malformed.
inline constexpr const char* kRegTestPrintJobKey = "TestPrintJobKey";
inline constexpr const char* kDefaultTestPrintJobKey = "00000000";
std::string ReadTestPrintJobKey();

// A value as it stands after "=": bare when it is a number that the
// generator reads back unchanged, otherwise quoted as the generator
// unquotes it.
std::string FormatJobValue(const std::string& value);
// The text of a CDATA section holding `text` exactly, also when the text
// itself contains the section's end "]]>".
std::string WrapInCdata(const std::string& text);

class CUlvoGenAdmin {
public:
    CUlvoGenAdmin(const std::string& outputPath, bool immediateJob, bool fileNameCaption, bool cutNone);
    virtual ~CUlvoGenAdmin() = default;

    void BuildKeyTables(bool fileNameCaption, bool immediateJob);
    void SetTestPrintParams(const std::string& mediaId, const std::string& purposeName, const std::string& inputBin,
                            const std::string& paperSize, JobPaperSize size, JobMargins margins,
                            const std::string& outputBin);
    bool SetJobValue(int entry, int key, const std::string& value);
    bool PrepareJobValues(bool fileNameCaption);
    bool WriteJobConfig(const std::string& path, bool fileNameCaption);

    // The computer and user names the job carries; tests replace them.
    void SetNameSources(std::function<std::string()> computerName, std::function<std::string()> userName);

    // Set by the builder after SetTestPrintParams.
    std::string quality;
    std::string colorModeIntent;
    bool tempBuffer = false;
    std::string imagePath;
    std::vector<std::string> captionImages;
    std::string resolution;
    std::vector<int> captionWidths;
    std::vector<int> captionOffsets;

    const std::vector<int>& SectionEntries() const { return sectionEntries_; }
    const std::map<int, std::vector<std::string>>& SectionLines() const { return sectionLines_; }

private:
    bool SetImageSection(int entry, const std::string& path, const std::string& offsetY);
    // The entry of caption `index`; -1 beyond the row of the mode.
    int CaptionEntry(size_t index, bool fileNameCaption) const;

    std::vector<int> sectionEntries_;
    std::map<int, std::string> sectionNames_;
    std::map<int, std::string> keyNames_;
    std::map<int, std::vector<std::string>> sectionLines_;
    std::string outputPath_;
    std::string mediaId_;
    std::string purposeName_;
    std::string inputBin_;
    std::string paperSize_;
    std::string outputBin_;
    JobPaperSize size_;
    JobMargins margins_;
    bool cutNone_ = false;
    bool immediateJob_ = false;
    std::function<std::string()> computerName_;
    std::function<std::string()> userName_;
};

// Runs the generator libulvogen.so of the program's folder on the
// configuration file; true when it made the job. Paths whose UTF-8 form
// does not fit the generator's 260-byte argument are refused.
bool RunJobDataGenerator(const std::string& configPath);
