/*
 * Turns the request for one test print into a print file and sends it through the presenter.
 * MakeMediaTestPrint prepares the media-group files, adds the values that depend on the operating
 * mode and hands over to MakeTestPrint. That function fixes the resolution, renders image and
 * captions as TIFF, writes the job file, runs the generator and sends the result. The work files
 * have fixed names in the "custom" folder below the presenter's work folder, so two prints must
 * not use one work folder at the same time. The first step that fails ends the print.
 */
#include "common/testprint/test_print_builder.h"

#include <algorithm>
#include <charconv>
#include <filesystem>

#include "common/model/keyword_tables.h"
#include "common/testprint/image_admin.h"
#include "common/foundation/operating_mode.h"
#include "common/testprint/ulvo_gen_admin.h"

namespace {

namespace fs = std::filesystem;

constexpr int kMitMediaGroupId = 23;
constexpr int kPurposePhoto = 0;
constexpr int kPurposeCad = 2;
constexpr int kPurposeFluorescence = 3;
constexpr int kCaptionDpi = 600;

// A file of the folder is gone afterwards (or was never there).
bool RemoveIfPresent(const fs::path& file)
{
    // symlink_status does not follow links, so a dangling link counts as present and is removed
    // instead of being taken for a missing file.
    std::error_code error;
    if (fs::symlink_status(file, error).type() == fs::file_type::not_found) return true;
    return fs::remove(file, error) && !error;
}

bool ParseDecimal(const std::string& text, int& value)
{
    const char* end = text.data() + text.size();
    // The number must fill the whole text: "12a" stops early, while "", " 3" and "+3" do not parse
    // at all.
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    return !text.empty() && error == std::errc() && stop == end;
}

}  // namespace

std::vector<std::string> TestPrintCaptionNames(int operatingMode, bool fileNameCaption)
{
    // Position matters: MakeTestPrint names the files of captions[i] after names[i], so this order
    // has to follow that of the caption lines. "FileName" in front shifts the rest by one. Mode 0
    // gives three names, or four with the file name.
    std::vector<std::string> names;
    if (fileNameCaption) names.push_back("FileName");
    if (operatingMode == 1) {
        for (const char* name : {"InkUsage", "Priority", "Quality", "ColSetting", "PrimaryCol", "WhiteCol",
                                 "AbsoluteK", "MediaName", "CurrentTime"}) {
            names.push_back(name);
        }
    } else {
        for (const char* name : {"InkDuty", "HeadHeight", "Adsorption"}) names.push_back(name);
    }
    return names;
}

int MakeMediaTestPrint(ITestPrintPresenter& presenter, const std::string& mediaId, TestPrintRequest request)
{
    std::string groupId;
    if (presenter.PullMitParam(mediaId, kMitMediaGroupId, &groupId) != 0) return kTestPrintFailed;

    std::string photoFile;
    std::string cadFile;
    std::string fluorescenceFile;
    // At most one name is filled; a purpose other than 0, 2 or 3 passes three empty names.
    if (request.purpose == kPurposePhoto) photoFile = request.inkLevelName;
    if (request.purpose == kPurposeCad) cadFile = request.inkLevelName;
    if (request.purpose == kPurposeFluorescence) fluorescenceFile = request.inkLevelName;
    const uint32_t prepared = presenter.GetMediaGroupFileName(mediaId, groupId, photoFile, cadFile, fluorescenceFile,
                                                              request.languageId, 0);
    // Passed on unchanged instead of as 54, so that the caller can tell the presenter's codes
    // apart.
    if (prepared != 0) return static_cast<int>(prepared);

    const bool longLayout = OperatingMode::GetMode() == 1;
    const std::string colorModeIntent = longLayout ? "none" : "";
    // A named variable because MakeTestPrint takes it by non-const reference; there it reaches the
    // job only in mode 1.
    bool tempBuffer = longLayout;
    return MakeTestPrint(presenter, mediaId, request.purpose, request.reserved, request.inputBin, request.paperSize,
                         request.quality, colorModeIntent, tempBuffer, request.sourceImage, request.captions,
                         request.isLastPrint, request.immediateJob, request.paperWidth, request.paperHeight,
                         request.marginTop, request.marginLeft, request.marginBottom, request.marginRight,
                         request.fileNameCaption, request.inputBinName, request.outputBin);
}

int MakeTestPrint(ITestPrintPresenter& presenter, const std::string& mediaId, int purpose, const void* /*reserved*/,
                  const std::string& inputBin, const std::string& paperSize, const std::string& quality,
                  const std::string& colorModeIntent, bool& tempBuffer, const std::string& sourceImage,
                  const std::vector<std::string>& captions, bool& isLastPrint, bool immediateJob, int paperWidth,
                  int paperHeight, int marginTop, int marginLeft, int marginBottom, int marginRight,
                  bool fileNameCaption, const std::string& inputBinName, const std::string& outputBin)
{
    std::map<int, int> resolutions;
    if (!presenter.PullQualityResolutionMap(mediaId, purpose, &resolutions)) return kTestPrintFailed;
    // Callers pass qualities of the media's own list; any other is refused.
    int qualityIndex = 0;
    if (!ParseDecimal(quality, qualityIndex)) return kTestPrintFailed;
    const auto found = resolutions.find(qualityIndex);
    // An index the media does not list, or a resolution of zero or less, is refused before any
    // file is touched.
    if (found == resolutions.end() || found->second <= 0) return kTestPrintFailed;
    const int resolution = found->second;

    const fs::path workFolder = presenter.GetModelName();
    CImageAdmin images;
    const int mode = OperatingMode::GetMode();
    const std::vector<std::string> names = TestPrintCaptionNames(mode, fileNameCaption);
    // Each caption has its own files; one more than the row names would
    // overwrite another's.
    if (captions.size() > names.size()) return kTestPrintFailed;

    const fs::path folder = workFolder / "custom";
    std::error_code error;
    if (!fs::is_directory(folder, error)) {
        // create_directory makes one level only, so the presenter's work folder must already
        // exist.
        fs::create_directory(folder, error);
        if (error || !fs::is_directory(folder, error)) return kTestPrintFailed;
    }
    const fs::path configFile = folder / "TestPrint.cfg";
    const fs::path printFile = folder / "TestPrint.prn";
    const fs::path imageFile = folder / "TestPrintImage.tif";
    // Old results go first, so that a print file left by an earlier job cannot be taken for this
    // one's.
    for (const fs::path& file : {configFile, printFile, imageFile}) {
        if (!RemoveIfPresent(file)) return kTestPrintFailed;
    }
    if (!images.ConvertToTiffAtResolution(resolution, resolution, sourceImage, imageFile.string())) {
        return kTestPrintFailed;
    }

    std::vector<std::string> captionTiffs;
    std::vector<int> captionWidths;
    std::vector<int> captionOffsets;
    int offset = 0;
    const uint8_t black[3] = {0, 0, 0};
    for (size_t i = 0; i < captions.size(); ++i) {
        const fs::path bitmap = folder / ("TestPrint" + names[i] + "String.bmp");
        const fs::path tiff = folder / ("TestPrint" + names[i] + "String.tif");
        if (!RemoveIfPresent(bitmap) || !RemoveIfPresent(tiff)) return kTestPrintFailed;
        if (!images.DrawTextToBitmap(bitmap.string(), captions[i].c_str(), black, resolution) ||
            !images.ConvertToTiffAtResolution(kCaptionDpi, kCaptionDpi, bitmap.string(), tiff.string())) {
            return kTestPrintFailed;
        }
        // A caption starts below whatever precedes it, so the height added is that of the previous
        // picture. With a test image of 3000 pixels and captions of 110 the offsets are 3000, 3110
        // and 3220; the last caption's own height is not added.
        const std::string previous = i == 0 ? imageFile.string() : captionTiffs.back();
        int width = 0;
        int height = 0;
        if (!images.GetImageSize(previous, &width, &height)) return kTestPrintFailed;
        offset += height;
        captionWidths.push_back(width);
        captionOffsets.push_back(offset);
        captionTiffs.push_back(tiff.string());
    }

    uint32_t width = static_cast<uint32_t>(paperWidth);
    uint32_t length = static_cast<uint32_t>(paperHeight);
    // For a roll the given paper size is replaced by the widest picture and the sum of the
    // heights, as image and captions are stacked. The match is case-sensitive and finds "roll"
    // anywhere in the name.
    if (inputBinName.find("roll") != std::string::npos) {
        double widest = 0;
        double total = 0;
        std::vector<std::string> measured = {sourceImage};
        measured.insert(measured.end(), captionTiffs.begin(), captionTiffs.end());
        for (const std::string& file : measured) {
            double w = 0;
            double h = 0;
            if (!images.GetImageSizeAndResolution(file, &w, &h)) return kTestPrintFailed;
            widest = std::max(widest, w);
            total += h;
        }
        // Centimetres times 1000: widths of 21 and 9 give 21000, heights of 30, 2 and 2 give
        // 34000.
        width = static_cast<uint32_t>(widest * 1000);
        length = static_cast<uint32_t>(total * 1000);
    }

    const std::string purposeName = LookupKeyword(TestPrintPurposeTable, purpose);
    if (purposeName.empty()) return kTestPrintFailed;
    // In a series of three immediate prints this is true for the first two and false for the last;
    // a job that is not immediate does not set it.
    const bool cutNone = immediateJob && !isLastPrint;

    CUlvoGenAdmin job(printFile.string(), immediateJob, fileNameCaption, cutNone);
    job.SetTestPrintParams(mediaId, purposeName, inputBin, paperSize, JobPaperSize{width, length},
                           JobMargins{static_cast<uint32_t>(marginTop), static_cast<uint32_t>(marginLeft),
                                      static_cast<uint32_t>(marginBottom), static_cast<uint32_t>(marginRight)},
                           outputBin);
    // The job gets the index plus one: quality "0" is set as "1".
    job.quality = std::to_string(qualityIndex + 1);
    if (mode == 1) {
        job.colorModeIntent = colorModeIntent;
        job.tempBuffer = tempBuffer;
    }
    job.imagePath = imageFile.string();
    job.captionImages = captionTiffs;
    job.resolution = std::to_string(resolution);
    job.captionWidths = captionWidths;
    job.captionOffsets = captionOffsets;
    // The job's fields must be complete before WriteJobConfig, and the generator runs only once
    // the file is written, since that path is all it is given.
    if (!job.WriteJobConfig(configFile.string(), fileNameCaption) || !RunJobDataGenerator(configFile.string())) {
        return kTestPrintFailed;
    }
    // The presenter's own code goes back, so a send timeout (38) stays distinct from a failed step
    // (54).
    return static_cast<int>(presenter.StartTestPrint(printFile.string()));
}
