/*
 * Builds the text configuration of one print job, writes it to disk and passes a finished
 * configuration to the generator library. The constructor lays down which sections and keys exist
 * for the current operating mode; the caller then supplies values through SetTestPrintParams and
 * the public fields. WriteJobConfig has PrepareJobValues collect the lines of each section through
 * SetJobValue and writes the sections in the order of sectionEntries_. RunJobDataGenerator needs
 * only the path of such a file. The operating mode is read again at each stage, so it has to stay
 * the same from construction to writing.
 */
#include "common/testprint/ulvo_gen_admin.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "common/foundation/registry_settings.h"
#include "common/foundation/program_libraries.h"
#include "common/foundation/operating_mode.h"
#include "platform/process.h"
#include "platform/settings.h"
#include "platform/text.h"
#include "src/ulvogen/cfg_value_quoting.h"
#include "src/ulvogen/ulvogen.h"

namespace {

// Written as the value of a key for which this job has no setting, such as the custom width of a
// named paper size; the key's line stays in the file.
constexpr const char* kSuppression = "ULVOGEN_SUPPRESSION";
constexpr const char* kUserDefinitionSize = "UserDefinitionSize";
// 203.20 mm: the smallest user-defined paper the printer takes.
constexpr uint32_t kMinimumCustomSize = 20320;
// The generator takes its path in a buffer of this many bytes.
constexpr size_t kGeneratorPathBuffer = 260;

// Indexed by JobKeyId, so the order has to match that enum: index 8 is "inputbin" because
// kJobKeyInputbin is 8. A name inserted here but not at the same place in the enum would shift the
// later keys without a compile error.
constexpr const char* kKeyNames[] = {
    "OutFilePath", "SplitDataSize", "StartJobXmlFile", "SetJobConfigurationXmlFile", "SetConfigurationXmlFile",
    "SendDataXmlFile", "EndJobXmlFile", "job_execution_timing", "inputbin", "outputbin", "custom_papertype",
    "printquality", "printcolormode_intent", "temp_buffer", "papersize", "papersize_custom_width",
    "papersize_custom_height", "printarea_left", "printarea_top", "printarea_width", "printarea_height",
    "cutting_type", "banner_print", "paper_orient", "paper_save", "jkey1", "computername", "username",
    "print_purpose", "GraphicsResolutionH", "GraphicsResolutionV", "StartingPositionX", "StartingPositionY",
    "ImageFileRGB", "ColorSpace", "NumOfPlanes", "CompressionMode", "PixelDepthR", "PixelDepthG", "PixelDepthB"};
constexpr int kKeyCount = static_cast<int>(sizeof kKeyNames / sizeof kKeyNames[0]);

// Takes exactly eight digits with capital letters only: "00FF12AB" passes, "00ff12ab" does not.
bool IsJobKey(const std::string& key)
{
    if (key.size() != 8) return false;
    for (char c : key) {
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
    }
    return true;
}

std::string Decimal(uint32_t value)
{
    return std::to_string(value);
}

}  // namespace

std::string ReadTestPrintJobKey()
{
    const auto stored = platform::SettingsStore::Default().ReadString(platform::Hive::LocalMachine,
                                                                       kProductMachineKey, kRegTestPrintJobKey);
    return stored && IsJobKey(*stored) ? *stored : kDefaultTestPrintJobKey;
}

// The generator reads an unquoted value up to a "#" and without its outer
// blanks, so only a whole number text may stand bare; every other value is
// quoted, which the generator takes off again for these keys.
std::string FormatJobValue(const std::string& value)
{
    // strtod answers 0 both for a zero and for text that is no number, so the test below refuses
    // zeros and "0" has to be let through by itself. A job key of "00000000" is therefore quoted.
    bool bare = value == "0";
    // strtod would skip leading blanks and accept the number after them, so a value that begins
    // with a blank goes straight to quoting.
    if (!bare && !value.empty() && value.front() != ' ' && value.front() != '\t') {
        char* end = nullptr;
        const double number = std::strtod(value.c_str(), &end);
        // The whole text has to be used up: "600" stays bare, while "600x600" stops at the "x" and
        // is quoted.
        bare = number != 0.0 && end == value.c_str() + value.size();
    }
    return bare ? value : ulvogen::QuoteCfgValue(value);
}

// "]]>" inside the text closes the section there and opens a new one, so the
// reader joins the pieces back into the text.
std::string WrapInCdata(const std::string& text)
{
    std::string wrapped = "<![CDATA[";
    size_t from = 0;
    // The cut falls between "]]" and ">", and the search goes on at the ">". For "a]]>b" the first
    // section holds "a]]" and the second ">b".
    for (size_t at; (at = text.find("]]>", from)) != std::string::npos; from = at + 2) {
        wrapped.append(text, from, at + 2 - from);
        wrapped += "]]><![CDATA[";
    }
    wrapped.append(text, from, std::string::npos);
    wrapped += "]]>";
    return wrapped;
}

// fileNameCaption is not kept, so the caller has to give WriteJobConfig the same value. With false
// here and true there, the caption's section would be prepared but not listed for writing.
CUlvoGenAdmin::CUlvoGenAdmin(const std::string& outputPath, bool immediateJob, bool fileNameCaption, bool cutNone)
    : outputPath_(outputPath), cutNone_(cutNone), immediateJob_(immediateJob),
      computerName_(&platform::ComputerName), userName_(&platform::UserName)
{
    BuildKeyTables(fileNameCaption, immediateJob);
}

void CUlvoGenAdmin::SetNameSources(std::function<std::string()> computerName, std::function<std::string()> userName)
{
    computerName_ = std::move(computerName);
    userName_ = std::move(userName);
}

// Rebuilds three tables: sectionEntries_ decides which sections are written and in what order,
// while sectionNames_ and keyNames_ decide what SetJobValue accepts.
void CUlvoGenAdmin::BuildKeyTables(bool fileNameCaption, bool immediateJob)
{
    const bool longLayout = OperatingMode::GetMode() == 1;
    sectionEntries_ = {kJobSectionGlobal, kJobSectionUlvo, kJobSectionSGRaster, kJobSectionMainImage};
    if (fileNameCaption) sectionEntries_.push_back(kJobSectionFileNameCaption);
    if (longLayout) {
        for (int entry = kJobSectionLongCaption1; entry <= kJobSectionLongCaption9; ++entry) {
            sectionEntries_.push_back(entry);
        }
    } else {
        sectionEntries_.push_back(kJobSectionShortCaption1);
        sectionEntries_.push_back(kJobSectionShortCaption1 + 1);
        // In mode 0 the third caption slot exists only for an immediate job. Without the flag its
        // entry also gets no name, so a caption that lands there makes PrepareJobValues fail.
        if (immediateJob) sectionEntries_.push_back(kJobSectionShortCaption3);
    }

    sectionNames_.clear();
    sectionNames_[kJobSectionGlobal] = "[Global]";
    sectionNames_[kJobSectionUlvo] = "[ULVO]";
    sectionNames_[kJobSectionSGRaster] = "[SGRaster]";
    // Names entries 3 to 6 whatever the flags, the file name caption included; a name alone does
    // not put an entry into the file.
    for (int entry = kJobSectionMainImage; entry <= kJobSectionShortCaption1 + 1; ++entry) {
        sectionNames_[entry] = "[Image]";
    }
    if (fileNameCaption) sectionNames_[kJobSectionFileNameCaption] = "[Image]";
    if (immediateJob) sectionNames_[kJobSectionShortCaption3] = "[Image]";
    if (longLayout) {
        for (int entry = kJobSectionLongCaption1; entry <= kJobSectionLongCaption9; ++entry) {
            sectionNames_[entry] = "[Image]";
        }
    }

    keyNames_.clear();
    for (int key = 0; key < kKeyCount; ++key) {
        // In mode 0 these two keys stay without a name and SetJobValue refuses them, which is why
        // PrepareJobValues adds their lines under the same condition.
        if ((key == kJobKeyPrintcolormodeIntent || key == kJobKeyTempBuffer) && !longLayout) continue;
        keyNames_[key] = kKeyNames[key];
    }
}

// Only stores the values; PrepareJobValues reads them, so this has to come before WriteJobConfig.
// Lengths are in hundredths of a millimetre, as kMinimumCustomSize is.
void CUlvoGenAdmin::SetTestPrintParams(const std::string& mediaId, const std::string& purposeName,
                                       const std::string& inputBin, const std::string& paperSize, JobPaperSize size,
                                       JobMargins margins, const std::string& outputBin)
{
    mediaId_ = mediaId;
    purposeName_ = purposeName;
    inputBin_ = inputBin;
    paperSize_ = paperSize;
    size_ = size;
    margins_ = margins;
    outputBin_ = outputBin;
}

// Appends one line to the section and puts the header in front of the first. Setting a key twice
// gives two lines, not a replacement. An entry or key unknown in this mode returns false before
// the section is touched.
bool CUlvoGenAdmin::SetJobValue(int entry, int key, const std::string& value)
{
    const auto name = sectionNames_.find(entry);
    const auto keyName = keyNames_.find(key);
    if (name == sectionNames_.end() || keyName == keyNames_.end()) return false;
    std::vector<std::string>& lines = sectionLines_[entry];
    if (lines.empty()) lines.push_back(name->second);
    lines.push_back(keyName->second + "=" + FormatJobValue(value));
    return true;
}

// Maps a caption's position to its section. In mode 0 with a file name caption, index 0 gives
// entry 4, index 1 gives 5 and index 3 gives 7; index 4 is past the row and gives -1.
int CUlvoGenAdmin::CaptionEntry(size_t index, bool fileNameCaption) const
{
    const bool longLayout = OperatingMode::GetMode() == 1;
    if (fileNameCaption) {
        if (index == 0) return kJobSectionFileNameCaption;
        --index;
    }
    const int first = longLayout ? kJobSectionLongCaption1 : kJobSectionShortCaption1;
    const int last = longLayout ? kJobSectionLongCaption9 : kJobSectionShortCaption3;
    return index <= static_cast<size_t>(last - first) ? first + static_cast<int>(index) : -1;
}

// Each call stands before "&& ok", so the remaining lines are still set after a failure and the
// result is false if one of them failed.
bool CUlvoGenAdmin::SetImageSection(int entry, const std::string& path, const std::string& offsetY)
{
    bool ok = SetJobValue(entry, kJobKeyImageFileRGB, path);
    ok = SetJobValue(entry, kJobKeyStartingPositionX, "0") && ok;
    ok = SetJobValue(entry, kJobKeyStartingPositionY, offsetY) && ok;
    ok = SetJobValue(entry, kJobKeyColorSpace, "2") && ok;
    ok = SetJobValue(entry, kJobKeyNumOfPlanes, "3") && ok;
    ok = SetJobValue(entry, kJobKeyCompressionMode, "4") && ok;
    ok = SetJobValue(entry, kJobKeyPixelDepthR, "8") && ok;
    ok = SetJobValue(entry, kJobKeyPixelDepthG, "8") && ok;
    ok = SetJobValue(entry, kJobKeyPixelDepthB, "8") && ok;
    return ok;
}

// Starts from empty sections, so it can run again after values change. On false the sections may
// be partly filled and must not be written.
bool CUlvoGenAdmin::PrepareJobValues(bool fileNameCaption)
{
    sectionLines_.clear();
    const bool longLayout = OperatingMode::GetMode() == 1;

    std::string paperWidth = kSuppression;
    std::string paperHeight = kSuppression;
    std::string areaLeft;
    std::string areaTop;
    std::string areaWidth;
    std::string areaHeight;
    // Margins larger than the paper would wrap round in the unsigned
    // subtraction into an area of four billion; such an area is empty.
    const auto inside = [](uint32_t length, uint32_t before, uint32_t after) {
        // The sum is taken in 64 bits, as two large margins could wrap in 32. A length of 21000
        // with margins of 500 and 500 gives 20000.
        const uint64_t margins = uint64_t{before} + after;
        return margins >= length ? 0u : static_cast<uint32_t>(length - margins);
    };
    // Paper and area are each raised to the minimum, and the area starts at 300 whatever the
    // margins are. A width of 30000 with margins of 500 and 500 gives an area of 29000; a width of
    // 15000 gives 20320 for both paper and area.
    if (paperSize_ == kUserDefinitionSize) {
        paperWidth = Decimal(std::max(size_.width, kMinimumCustomSize));
        paperHeight = Decimal(std::max(size_.height, kMinimumCustomSize));
        areaLeft = "300";
        areaTop = "300";
        areaWidth = Decimal(std::max(inside(size_.width, margins_.left, margins_.right), kMinimumCustomSize));
        areaHeight = Decimal(std::max(inside(size_.height, margins_.top, margins_.bottom), kMinimumCustomSize));
    } else {
        areaLeft = Decimal(margins_.left);
        areaTop = Decimal(margins_.top);
        areaWidth = Decimal(inside(size_.width, margins_.left, margins_.right));
        areaHeight = Decimal(inside(size_.height, margins_.top, margins_.bottom));
    }

    // Both names are required; a source that is not set counts as an empty name. The job is
    // refused here while the sections are still empty.
    const std::string computerName = computerName_ ? computerName_() : std::string();
    const std::string userName = userName_ ? userName_() : std::string();
    if (computerName.empty() || userName.empty()) return false;

    struct Line {
        int entry;
        int key;
        std::string value;
    };
    // The order of this list is the order of the lines within a section. It is built in pieces so
    // that the two keys of mode 1 land at their places among the others.
    std::vector<Line> lines = {
        {kJobSectionGlobal, kJobKeyOutFilePath, outputPath_},
        {kJobSectionGlobal, kJobKeySplitDataSize, "0"},
        {kJobSectionUlvo, kJobKeyStartJobXmlFile, "tvl_xml\\1-StartJob.xml"},
        {kJobSectionUlvo, kJobKeySetJobConfigurationXmlFile, "tvl_xml\\2-SetJobConf.xml"},
        {kJobSectionUlvo, kJobKeySetConfigurationXmlFile, "tvl_xml\\3-SetConf.xml"},
        {kJobSectionUlvo, kJobKeySendDataXmlFile, "tvl_xml\\5-SendData.xml"},
        {kJobSectionUlvo, kJobKeyEndJobXmlFile, "tvl_xml\\6-EndJob.xml"},
        {kJobSectionUlvo, kJobKeyJobExecutionTiming, immediateJob_ ? "immediate" : kSuppression},
        {kJobSectionUlvo, kJobKeyInputbin, inputBin_},
        {kJobSectionUlvo, kJobKeyCustomPapertype, mediaId_},
        {kJobSectionUlvo, kJobKeyPrintquality, quality},
    };
    if (longLayout) lines.push_back({kJobSectionUlvo, kJobKeyPrintcolormodeIntent, colorModeIntent});
    std::vector<Line> rest = {
        {kJobSectionUlvo, kJobKeyPapersize, paperSize_},
        {kJobSectionUlvo, kJobKeyPapersizeCustomWidth, paperWidth},
        {kJobSectionUlvo, kJobKeyPapersizeCustomHeight, paperHeight},
        {kJobSectionUlvo, kJobKeyPrintareaLeft, areaLeft},
        {kJobSectionUlvo, kJobKeyPrintareaTop, areaTop},
        {kJobSectionUlvo, kJobKeyPrintareaWidth, areaWidth},
        {kJobSectionUlvo, kJobKeyPrintareaHeight, areaHeight},
        {kJobSectionUlvo, kJobKeyCuttingType, cutNone_ ? "none" : "cut"},
        {kJobSectionUlvo, kJobKeyBannerPrint, kSuppression},
        {kJobSectionUlvo, kJobKeyPaperOrient, kSuppression},
        {kJobSectionUlvo, kJobKeyPaperSave, "ON"},
    };
    lines.insert(lines.end(), rest.begin(), rest.end());
    if (longLayout) lines.push_back({kJobSectionUlvo, kJobKeyTempBuffer, tempBuffer ? "ON" : "OFF"});
    // The two names are free text, so they travel as CDATA, where characters such as "&" need no
    // escaping. SetJobValue then quotes the result like other text.
    rest = {
        {kJobSectionUlvo, kJobKeyJkey1, ReadTestPrintJobKey()},
        {kJobSectionUlvo, kJobKeyComputername, WrapInCdata(computerName)},
        {kJobSectionUlvo, kJobKeyUsername, WrapInCdata(userName)},
        {kJobSectionUlvo, kJobKeyPrintPurpose, purposeName_},
        {kJobSectionUlvo, kJobKeyOutputbin, outputBin_.empty() ? kSuppression : outputBin_},
        {kJobSectionSGRaster, kJobKeyGraphicsResolutionH, resolution},
        {kJobSectionSGRaster, kJobKeyGraphicsResolutionV, resolution},
    };
    lines.insert(lines.end(), rest.begin(), rest.end());
    for (const Line& line : lines) {
        if (!SetJobValue(line.entry, line.key, line.value)) return false;
    }
    if (!SetImageSection(kJobSectionMainImage, imagePath, "0")) return false;

    // captionWidths only gives the number of captions here. Each needs an image path and an offset
    // at the same index; a missing one fails the job instead of dropping the caption.
    for (size_t i = 0; i < captionWidths.size(); ++i) {
        const int entry = CaptionEntry(i, fileNameCaption);
        const std::string path = i < captionImages.size() ? captionImages[i] : std::string();
        const std::string offset = i < captionOffsets.size() ? std::to_string(captionOffsets[i]) : std::string();
        if (entry < 0 || path.empty() || offset.empty() || !SetImageSection(entry, path, offset)) return false;
    }
    return true;
}

// The values are prepared before the file is opened, so a failure there leaves an existing file as
// it was. A later failure can leave a partial file behind, so the file counts only when this
// returns true.
bool CUlvoGenAdmin::WriteJobConfig(const std::string& path, bool fileNameCaption)
{
    if (!PrepareJobValues(fileNameCaption)) return false;
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
    if (!file || std::fputs("\xEF\xBB\xBF", file.get()) < 0) return false;

    const bool longLayout = OperatingMode::GetMode() == 1;
    bool complete = true;
    for (int entry : sectionEntries_) {
        const auto lines = sectionLines_.find(entry);
        if (lines == sectionLines_.end() || lines->second.empty()) {
            // Mode 1 lists nine caption sections and leaves out those without lines. In mode 0
            // each listed section has to be filled, so too few captions fail the job.
            if (longLayout) continue;
            complete = false;
            break;
        }
        // A section is gathered completely before it is written, so a line that is refused keeps
        // its whole section out of the file. A line break inside a value would start a new
        // configuration line.
        std::string block;
        for (const std::string& line : lines->second) {
            // The generator reads UTF-8; anything else would reach the
            // printer as other characters.
            if (!platform::IsValidUtf8(line) || line.find_first_of("\r\n") != std::string::npos) {
                complete = false;
                break;
            }
            block += line + "\r\n";
        }
        if (!complete) break;
        block += "\r\n";
        if (std::fwrite(block.data(), 1, block.size(), file.get()) != block.size()) {
            complete = false;
            break;
        }
    }
    // fclose writes out what is still buffered, so its result counts as well. The pointer is
    // released first, or the owner would close the file a second time.
    FILE* raw = file.release();
    return std::fclose(raw) == 0 && complete;
}

bool RunJobDataGenerator(const std::string& configPath)
{
    // At most 259 bytes fit, since the last one is needed for the terminating zero. copy adds no
    // terminator; the zeroed buffer provides it.
    if (!platform::IsValidUtf8(configPath) || configPath.size() >= kGeneratorPathBuffer) return false;
    char buffer[kGeneratorPathBuffer] = {};
    configPath.copy(buffer, configPath.size());

    platform::DynamicLibrary library = LoadProgramLibrary("ulvogen.dll");
    if (!library.IsLoaded()) return false;
    auto* makeJob = library.Function<decltype(makeULVOData)>("makeULVOData");
    if (makeJob == nullptr) return false;
    return makeJob(buffer) == 0;
}
