// Exported functions of the HMI files. Each call binds the XML library and
// makes its parser for that one call; the two readers share the document
// of the last file read (see ParsedHmiFiles).
#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include "src/quibmedia/export_frame.h"
#include "src/quibmedia/hmi_basic_record.h"
#include "src/quibmedia/hmi_parser.h"
#include "src/quibmedia/hmi_sweeper.h"
#include "src/quibmedia/qunbclMedia.h"
#include "src/shared/comlib_log.h"
#include "src/xmlpxd/CXmlpxdWrapper.h"
#include "platform/atomic_file.h"

namespace {

HMI_DATA_EX* NewRecordEx()
{
    return static_cast<HMI_DATA_EX*>(std::calloc(1, sizeof(HMI_DATA_EX)));
}

void FreeRecordEx(HMI_DATA_EX* record)
{
    CHmiSweeper().SweepHmiDataEx(record);
    std::free(record);
}

// A document parsed from an HMI file's bytes, with the binding that made it
// (the document lives in that binding's library).
struct ParsedHmiFile {
    ParsedHmiFile() = default;
    ParsedHmiFile(ParsedHmiFile&& other) noexcept { *this = std::move(other); }
    ParsedHmiFile& operator=(ParsedHmiFile&& other) noexcept
    {
        if (this != &other) {
            Free();
            xmlpxd = std::move(other.xmlpxd);
            document = std::exchange(other.document, nullptr);
            path = std::move(other.path);
            bytes = std::move(other.bytes);
        }
        return *this;
    }
    ~ParsedHmiFile() { Free(); }
    void Free()
    {
        if (document != nullptr) xmlpxd->DeleteDoc(document);
        document = nullptr;
    }

    std::unique_ptr<CXmlpxdWrapper> xmlpxd;
    PXDDOC document = nullptr;
    std::string path;
    std::string bytes;
};

// The media readers read each HMI file with ReadHmiFile and then with
// ReadHmiFileEx: the document of the last read is kept for the next read
// of the same file, so the file is parsed once. The file is read again each
// time and the document taken only for the same bytes (a document is a
// function of the bytes alone), so a file changed in between is parsed
// anew. A reader takes the document out while it uses
// it: two threads never share one.
class ParsedHmiFiles {
public:
    // Made with the first document kept, when the XML library is bound
    // already: the library's own objects then end after this one, at the
    // end of the process too, and the kept document keeps it loaded.
    static ParsedHmiFiles& Instance()
    {
        static ParsedHmiFiles files;
        made_.store(&files);
        return files;
    }
    // Null before the first document was kept.
    static ParsedHmiFiles* IfMade() { return made_.load(); }
    ParsedHmiFile Take(const std::string& path, const std::string& bytes)
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (kept_.document == nullptr || kept_.path != path || kept_.bytes != bytes) return {};
        return std::move(kept_);
    }
    void Keep(ParsedHmiFile parsed)
    {
        if (parsed.document == nullptr) return;
        ParsedHmiFile dropped;
        const std::lock_guard<std::mutex> lock(mutex_);
        dropped = std::exchange(kept_, std::move(parsed));
    }

private:
    ParsedHmiFiles() = default;

    static inline std::atomic<ParsedHmiFiles*> made_{nullptr};
    std::mutex mutex_;
    ParsedHmiFile kept_;
};

// ReadRecordFile's frame, with the document from the kept one or parsed
// from the file's bytes as the XML library parses a file.
template <class Record>
uint32_t ReadHmiRecord(const mediaexport::RecordReader<CHmiParser, Record>& reader,
                       int (CHmiParser::*readDocument)(PXDDOC, Record*), const char* path, Record** out)
{
    if (path == nullptr || out == nullptr) {
        COMLIB_LOG(L'e', 6, "parameter error");
        return 6;
    }
    COMLIB_LOG(L'd', 0, "%s sequence start success", reader.function);
    // Read as the XML library reads a file it parses.
    std::optional<std::string> bytes;
    try {
        if (*path != '\0') bytes = platform::ReadWholeFile(path);
    } catch (const std::bad_alloc&) {
        bytes.reset();
    }
    const bool parsable = bytes.has_value() && !bytes->empty();
    ParsedHmiFiles* files = ParsedHmiFiles::IfMade();
    ParsedHmiFile parsed = parsable && files != nullptr ? files->Take(path, *bytes) : ParsedHmiFile{};
    uint32_t result = 0;
    if (parsed.document == nullptr) parsed.xmlpxd.reset(new (std::nothrow) CXmlpxdWrapper);
    if (parsed.document == nullptr && (parsed.xmlpxd == nullptr || !parsed.xmlpxd->Initialize())) {
        COMLIB_LOG(L'e', 1, "fail xmlparser initiallize");
        result = 1;
    } else if (Record* record = reader.allocate(); record == nullptr) {
        COMLIB_LOG(L'e', 7, "%s", reader.allocationFailure);
        result = 7;
    } else {
        if (parsed.document == nullptr && parsable) {
            int error = 0;
            parsed.document = parsed.xmlpxd->CreateDocByBin(bytes->data(), bytes->size(), 0, &error);
            if (error != 0 && parsed.document != nullptr) {
                parsed.xmlpxd->DeleteDoc(parsed.document);
                parsed.document = nullptr;
            }
        }
        CHmiParser parser;
        parser.SetXmlpxd(parsed.xmlpxd.get());
        result = mediaexport::HandOutRecord(reader, (parser.*readDocument)(parsed.document, record), record, out);
        if (parsed.document != nullptr) {
            parsed.path = path;
            parsed.bytes = std::move(*bytes);
            ParsedHmiFiles::Instance().Keep(std::move(parsed));
        }
    }
    mediaexport::LogEnd(reader.function, result);
    return result;
}

}  // namespace

TVL_C_EXPORT uint32_t ReadHmiFile(const char* path, HMI_DATA** out)
{
    static const mediaexport::RecordReader<CHmiParser, HMI_DATA> reader{
        "ReadHmiFile", hmibasic::NewRecord, "fail memory allocation hmi", &CHmiParser::GetDataFromFile, true,
        "fail get HmiFile", [](HMI_DATA* record) { hmibasic::Release(record); }};
    return ReadHmiRecord(reader, &CHmiParser::GetDataFromDocument, path, out);
}

TVL_C_EXPORT uint32_t ReadHmiFileEx(const char* path, HMI_DATA_EX** out)
{
    static const mediaexport::RecordReader<CHmiParser, HMI_DATA_EX> reader{
        "ReadHmiFileEx", NewRecordEx, "fail memory allocation HMI_DATA_EX", &CHmiParser::GetDataFromFileEx, false,
        nullptr, FreeRecordEx};
    return ReadHmiRecord(reader, &CHmiParser::GetDataFromDocumentEx, path, out);
}

TVL_C_EXPORT uint32_t WriteHmiFile(const char* path, const HMI_DATA* record)
{
    return mediaexport::WithBoundParser<CHmiParser>(path != nullptr && record != nullptr, [&](CHmiParser& parser) {
        return static_cast<uint32_t>(parser.SetDataToFile(path, record));
    });
}

TVL_C_EXPORT uint32_t ConvertHmiMediumCategory(const char* text, uint8_t* out)
{
    if (text == nullptr || out == nullptr) {
        COMLIB_LOG(L'e', 6, "parameter error");
        return 6;
    }
    if (!CHmiParser::ConvertMediumCategory(text, out)) {
        COMLIB_LOG(L'e', 1, "CHmiParser::ConvertMediumCategory() failed. [%s]", text);
        return 1;
    }
    return 0;
}

TVL_C_EXPORT uint32_t ReadDefaultPrintQuality(const char* path, int32_t colorMode, int32_t borderless, int32_t purpose,
                                              int32_t* out)
{
    CXmlpxdWrapper xmlpxd;
    if (!xmlpxd.Initialize()) return 1;
    CHmiParser parser;
    parser.SetXmlpxd(&xmlpxd);
    return static_cast<uint32_t>(parser.ReadDefaultPrintQuality(path, static_cast<uint16_t>(colorMode & 0xFFFF),
                                                                static_cast<uint16_t>(borderless & 0xFFFF),
                                                                static_cast<uint16_t>(purpose & 0xFFFF), out));
}

TVL_C_EXPORT uint32_t ReleaseHmiData(HMI_DATA* record)
{
    if (record == nullptr) return 6;
    return hmibasic::Release(record);
}

TVL_C_EXPORT uint32_t ReleaseHmiDataEx(HMI_DATA_EX* record)
{
    if (record != nullptr) FreeRecordEx(record);
    return 0;
}
