#include "src/ulvogen/job_output.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "platform/disk_space.h"
#include "platform/module_loader.h"

namespace ulvogen {

namespace {

constexpr size_t kMaxLineLength = kLineCapacity - 1;
constexpr size_t kDefaultChunkCapacity = 65536;
constexpr size_t kCopyPiece = 64 * 1024;
// The free space is asked again after this many bytes, so that another
// writer on the same disk cannot leave the job's view of it stale for long.
constexpr uint64_t kFreeSpaceRecheck = uint64_t{64} << 20;

using FileCloser = std::unique_ptr<FILE, int (*)(FILE*)>;

bool Contains(const std::string& line, const char* word)
{
    return line.find(word) != std::string::npos;
}

// The text between a line's first ">" and the next "<", as a tokenising
// split on ">" and then "<" finds it: "<" right after the ">" (an empty
// element) is skipped, so the closing tag is taken instead and the later
// replacement finds nothing to replace. Fails when the line has no ">" or no
// "<" after it.
bool ElementValueForPatch(const std::string& line, std::string& value)
{
    const size_t close = line.find('>');
    if (close == std::string::npos || line.find('<', close + 1) == std::string::npos) return false;
    size_t start = close + 1;
    while (start < line.size() && line[start] == '<') ++start;
    const size_t end = line.find('<', start);
    value = line.substr(start, end == std::string::npos ? std::string::npos : end - start);
    return true;
}

}  // namespace

bool ReadTemplateLine(FILE* file, std::string& line)
{
    line.clear();
    bool readAny = false;
    int c;
    while ((c = std::getc(file)) != EOF) {
        readAny = true;
        if (c == '\n' || c == '\r') return true;
        if (line.size() < kLineCapacity) line.push_back(static_cast<char>(c));
    }
    return readAny;
}

void StripUtf8Bom(std::string& line)
{
    if (line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
}

void ReplaceElementValue(std::string& line, const std::string& oldValue, const std::string& newValue,
                         const GenDiagnostics& diag)
{
    if (line.size() - oldValue.size() + newValue.size() > kMaxLineLength) {
        PrintError(diag, "ERROR!: A value of too int32_t overriding \"%s\".\n", newValue.c_str());
        RaiseCode(-67);
    }
    if (oldValue == newValue) return;
    const size_t at = line.find(">" + oldValue + "<");
    if (at == std::string::npos) return;
    line.replace(at + 1, oldValue.size(), newValue);
}

void replaceCorrectSize(std::string& line, uint64_t value, const GenDiagnostics& diag)
{
    std::string oldValue;
    if (!ElementValueForPatch(line, oldValue)) {
        ULVOGEN_MEMORY_ERROR(diag, "replaceCorrectSize(): strtok error", errno);
        RaiseCode(-71);
    }
    char number[32];
    std::snprintf(number, sizeof number, "%lu", static_cast<unsigned long>(value));
    ReplaceElementValue(line, oldValue, number, diag);
}

void replaceCorrectContinueFlug(std::string& line, bool moreFollows, const GenDiagnostics& diag)
{
    std::string oldValue;
    if (!ElementValueForPatch(line, oldValue)) {
        ULVOGEN_MEMORY_ERROR(diag, "replaceCorrectContinueFlug(): strtok error", errno);
        RaiseCode(-73);
    }
    ReplaceElementValue(line, oldValue, moreFollows ? "ON" : "OFF", diag);
}

void ApplyOverride(std::string& line, const OverridePair& pair, const GenDiagnostics& diag)
{
    const std::string& key = pair.key;
    if (!Contains(line, key.c_str())) return;
    // The key must be the local name of a qualified element (ulvo:key>) or
    // the start of a name attribute's value.
    if (!Contains(line, (":" + key + ">").c_str()) && !Contains(line, ("name=\"" + key).c_str())) {
        return;
    }
    const size_t close = line.find('>');
    if (close == std::string::npos) {
        char text[kLineCapacity + 64];
        std::snprintf(text, sizeof text, "OverrideValues failed(key:%s).", key.c_str());
        ULVOGEN_MEMORY_ERROR(diag, text, errno);
        RaiseCode(-69);
    }
    const size_t open = line.rfind('<');
    const std::string oldValue = (open != std::string::npos && open > close)
                                     ? line.substr(close + 1, open - close - 1)
                                     : line.substr(close + 1);
    if (pair.value == kSuppressionMarker) {
        line = kSuppressionMarker;
        return;
    }
    ReplaceElementValue(line, oldValue, pair.value, diag);
}

JobOutput::~JobOutput()
{
    if (output_ != nullptr) std::fclose(output_);
}

void JobOutput::SetupOutput(const GenJobConfig& config, int32_t splitDataSizeSetting)
{
    chunkCapacity_ = config.splitDataSize > 0 ? static_cast<size_t>(config.splitDataSize)
                                              : kDefaultChunkCapacity;
    chunk_.reset(new (std::nothrow) uint8_t[chunkCapacity_]);
    if (!chunk_) {
        ULVOGEN_MEMORY_ERROR(diag_, "SetupOutput(): memory error", ENOMEM);
        RaiseCode(kOtherFailure);
    }
    chunkFill_ = 0;
    splitDataSizeSetting_ = splitDataSizeSetting;
    jobFileName_ = config.outFilePath.empty() ? "ULVO.dat" : config.outFilePath;
    overrides_.clear();
    for (auto& path : templatePaths_) path.clear();
    sendDataLines_.clear();
    sendDataLoaded_ = false;
    jobBytes_ = 0;
    rawRasterBytes_ = 0;
    vendorCmdGiven_ = false;
    for (int type = 0; type < kTemplateCount; ++type) {
        if (!config.templates[type].empty()) RegisterTemplate(config.templates[type], type);
    }
    if (config.splitDataSize != 0) CreateJobFile(-49);
}

// Relative template paths name files beside the program (the installed
// "tvl_xml" folder), not beside the configuration file.
void JobOutput::RegisterTemplate(const std::string& path, int type)
{
    std::string resolved = NormaliseSeparators(path);
    if (resolved.empty() || resolved.front() != '/') {
        const std::string folder = platform::ProgramFolder().string();
        if (folder.empty()) RaiseCode(-84);
        resolved = folder + "/" + resolved;
    }
    if (resolved.size() >= kPathCapacity) RaiseCode(-85 - type);
    templatePaths_[type] = resolved;
    if (type == kSendData) sendDataLoaded_ = false;
}

void JobOutput::ULVO_SetOverRideKeyValue(const std::vector<OverridePair>& pairs)
{
    try {
        overrides_.assign(pairs.begin(), pairs.end());
    } catch (const std::bad_alloc&) {
        ULVOGEN_MEMORY_ERROR(diag_, "ULVO_SetOverRideKeyValue: memory error", ENOMEM);
        RaiseCode(-50);
    }
}

bool JobOutput::OpenOutput(const std::string& name, bool isJobFile)
{
    output_ = std::fopen(name.c_str(), "wb+");
    if (output_ == nullptr) {
        PrintError(diag_, "ERROR!: Can't open the file \"%s\".\n", name.c_str());
        return false;
    }
    outputName_ = name;
    outputIsJobFile_ = isJobFile;
    roomLeft_ = 0;
    return true;
}

void JobOutput::CreateJobFile(int32_t failCode)
{
    if (!OpenOutput(jobFileName_, true)) RaiseCode(failCode);
}

void JobOutput::OpenTemporaryOutput(const std::string& tempPath, int32_t failCode)
{
    if (!OpenOutput(tempPath, false)) RaiseCode(failCode);
}

void JobOutput::CloseOutput()
{
    if (output_ == nullptr) return;
    FILE* file = output_;
    output_ = nullptr;
    if (std::fclose(file) != 0) {
        PrintError(diag_, "ERROR!: Can't write the file \"%s\".\n", outputName_.c_str());
        RaiseCode(kOtherFailure);
    }
}

// The disk is asked before bytes go out, not told by a failed write after
// it is full: a job that does not fit leaves the reserve untouched.
void JobOutput::EnsureRoom(uint64_t length)
{
    if (length <= roomLeft_) {
        roomLeft_ -= length;
        return;
    }
    // Bytes still in the stream's buffer are not on the disk yet.
    if (output_ != nullptr) std::fflush(output_);
    const std::optional<uint64_t> available = platform::AvailableBytes(outputName_);
    // A file system that gives no answer is left to the write itself.
    if (!available) {
        roomLeft_ = kFreeSpaceRecheck;
        return;
    }
    const uint64_t usable = *available > kFreeSpaceReserve ? *available - kFreeSpaceReserve : 0;
    if (length > usable) {
        PrintError(diag_, "ERROR!: Not enough free space for the file \"%s\".\n", outputName_.c_str());
        RaiseCode(kOtherFailure);
    }
    roomLeft_ = std::min(usable - length, kFreeSpaceRecheck);
}

// A short write (full disk) must not end in a job reported as made.
void JobOutput::WriteOut(const void* bytes, size_t length)
{
    if (length == 0) return;
    if (output_ != nullptr) EnsureRoom(length);
    if (output_ == nullptr || std::fwrite(bytes, 1, length, output_) != length) {
        PrintError(diag_, "ERROR!: Can't write the file \"%s\".\n", outputName_.c_str());
        RaiseCode(kOtherFailure);
    }
}

void JobOutput::WriteDocument(int type, const DocumentCodes& codes, DocumentKind kind,
                              uint64_t dataSize, bool moreFollows)
{
    // Raster data without a SendData size goes out in many small chunks,
    // each with its own SendData document: that template is read once.
    const bool keep = kind == DocumentKind::SendData;
    const std::string& path = templatePaths_[type];
    FileCloser file(nullptr, &std::fclose);
    if (!keep || !sendDataLoaded_) {
        file.reset(path.empty() ? nullptr : std::fopen(path.c_str(), "rb"));
        if (!file) {
            PrintError(diag_, "ERROR!: Can't open file \"%s\"\n", path.c_str());
            RaiseCode(codes.cannotOpen);
        }
    }
    std::string line;
    try {
        line.reserve(kLineCapacity);
        if (keep && !sendDataLoaded_) {
            sendDataLines_.clear();
            while (ReadTemplateLine(file.get(), line)) sendDataLines_.push_back(line);
            sendDataLoaded_ = true;
        }
    } catch (const std::bad_alloc&) {
        ULVOGEN_MEMORY_ERROR(diag_, codes.memoryText, ENOMEM);
        RaiseCode(codes.noMemory);
    }
    size_t kept = 0;
    const auto nextLine = [&] {
        if (!keep) return ReadTemplateLine(file.get(), line);
        if (kept == sendDataLines_.size()) return false;
        line = sendDataLines_[kept++];
        return true;
    };
    bool first = true;
    while (nextLine()) {
        // A byte-order mark is dropped in every document: in the middle of
        // a job it would reach the printer as data.
        if (first) StripUtf8Bom(line);
        first = false;
        if (kind == DocumentKind::EndJob && Contains(line, "datasize")) {
            replaceCorrectSize(line, jobBytes_, diag_);
        }
        if (kind == DocumentKind::SendData) {
            if (Contains(line, "datasize")) replaceCorrectSize(line, dataSize, diag_);
            if (Contains(line, "continue")) replaceCorrectContinueFlug(line, moreFollows, diag_);
        }
        for (const auto& pair : overrides_) ApplyOverride(line, pair, diag_);
        if (line == kSuppressionMarker) continue;
        WriteOut(line.data(), line.size());
        jobBytes_ += line.size();
    }
}

void JobOutput::ULVO_SendJobSJ()
{
    WriteDocument(kStartJob, {-51, -52, "ULVO_SendJobSJ(): memory error"}, DocumentKind::Plain, 0, false);
}

void JobOutput::ULVO_SendJobSJC()
{
    WriteDocument(kSetJobConfiguration, {-53, -54, "ULVO_SendJobSJC(): memory error"},
                  DocumentKind::Plain, 0, false);
}

void JobOutput::ULVO_SendJobSC()
{
    WriteDocument(kSetConfiguration, {-55, -56, "ULVO_SendJobSC(): memory error"}, DocumentKind::Plain,
                  0, false);
}

void JobOutput::ULVO_SendJobVC()
{
    if (!vendorCmdGiven_) return;
    WriteDocument(kVendorCmd, {-57, -58, "ULVO_SendJobVC(): memory error"}, DocumentKind::Plain, 0, false);
}

void JobOutput::ULVO_SendJobEJ()
{
    WriteDocument(kEndJob, {-65, -66, "ULVO_SendJobEJ(): memory error"}, DocumentKind::EndJob, 0, false);
}

void JobOutput::sendDataRaster(const uint8_t* bytes, size_t length, bool moreFollows)
{
    WriteDocument(kSendData, {-59, -60, "sendDataRaster(): memory error"}, DocumentKind::SendData, length,
                  moreFollows);
    WriteOut(bytes, length);
    jobBytes_ += length;
}

// A full buffer is written only when more bytes arrive, so the chunk that
// ends the data is always written by FlushRasterBytes and says so (continue
// "OFF"), also when the data size is a multiple of the chunk size.
void JobOutput::WriteRasterBytes(const uint8_t* bytes, size_t length)
{
    while (length > 0) {
        if (chunkFill_ == chunkCapacity_) FlushChunk(true);
        const size_t take = std::min(length, chunkCapacity_ - chunkFill_);
        std::memcpy(chunk_.get() + chunkFill_, bytes, take);
        chunkFill_ += take;
        bytes += take;
        length -= take;
    }
}

void JobOutput::FlushRasterBytes()
{
    if (chunkFill_ > 0) FlushChunk(false);
}

void JobOutput::FlushChunk(bool moreFollows)
{
    if (splitDataSizeSetting_ != 0) {
        sendDataRaster(chunk_.get(), chunkFill_, moreFollows);
    } else {
        WriteOut(chunk_.get(), chunkFill_);
        rawRasterBytes_ += chunkFill_;
        // Raster bytes written straight into the job file count towards the
        // size that EndJob reports like every other byte of the job.
        if (outputIsJobFile_) jobBytes_ += chunkFill_;
    }
    chunkFill_ = 0;
}

void JobOutput::SendSingleSendData(const std::string& tempPath)
{
    std::unique_ptr<uint8_t[]> copyBuffer(new (std::nothrow) uint8_t[kCopyPiece]);
    if (!copyBuffer) {
        ULVOGEN_MEMORY_ERROR(diag_, "SendSingleSendData(): memory error", ENOMEM);
        RaiseCode(-61);
    }
    WriteDocument(kSendData, {-62, -63, "SendSingleSendData(): memory error"}, DocumentKind::SendData,
                  rawRasterBytes_, false);

    FileCloser temp(std::fopen(tempPath.c_str(), "rb"), &std::fclose);
    if (!temp) {
        PrintError(diag_, "ERROR!: Can't open file \"%s\"\n", tempPath.c_str());
        RaiseCode(-64);
    }
    // The kernel copies the raster file into the job without passing it
    // through this process; where it cannot, it goes in 64 KiB pieces.
    EnsureRoom(rawRasterBytes_);
    uint64_t copied = 0;
    if (std::fflush(output_) == 0) {
        ssize_t moved;
        while (copied < rawRasterBytes_ &&
               (moved = ::copy_file_range(::fileno(temp.get()), nullptr, ::fileno(output_), nullptr,
                                          rawRasterBytes_ - copied, 0)) > 0) {
            copied += static_cast<uint64_t>(moved);
        }
    }
    if (copied > 0 && ::lseek(::fileno(temp.get()), static_cast<off_t>(copied), SEEK_SET) < 0) {
        copied = 0;
    }
    size_t got;
    while ((got = std::fread(copyBuffer.get(), 1, kCopyPiece, temp.get())) > 0) {
        WriteOut(copyBuffer.get(), got);
        copied += got;
    }
    // The document already announced rawRasterBytes; anything else would
    // leave the printer reading documents as raster or raster as documents.
    if (std::ferror(temp.get()) || copied != rawRasterBytes_) {
        PrintError(diag_, "ERROR!: Can't read file \"%s\"\n", tempPath.c_str());
        RaiseCode(-64);
    }
    jobBytes_ += rawRasterBytes_;
}

}  // namespace ulvogen
