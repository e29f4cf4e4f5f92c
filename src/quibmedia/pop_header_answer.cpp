#include "src/quibmedia/pop_header_answer.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/atomic_file.h"
#include "src/quibmedia/pop_header_layout.h"
#include "src/quibmedia/pop_header_parser.h"
#include "src/shared/comlib_log.h"
#include "src/xmlpxd/CXmlpxdWrapper.h"

namespace popheader {

namespace {

constexpr uint32_t kWriteFailed = 3001;

struct HeaderRecord {
    ~HeaderRecord()
    {
        if (data != nullptr) FreePopHeaderData(data);
    }
    POP_HEADER_DATA* data = nullptr;
};

// A header read whole: a reader that reports something missing or empty
// still hands out what it found, which is compared like the rest.
bool ReadHeader(CXmlpxdWrapper& xmlpxd, const char* path, HeaderRecord& record)
{
    record.data = static_cast<POP_HEADER_DATA*>(std::calloc(1, sizeof(POP_HEADER_DATA)));
    if (record.data == nullptr) return false;
    CPopHeaderParser parser;
    parser.SetXmlpxd(&xmlpxd);
    const int read = parser.Read(path, record.data);
    return read == 0 || read == 10 || read == 11;
}

// The whole content of a file; false when it cannot be read. A header is
// tens of kilobytes, read several times for each media: in one piece of the
// file's size, not a character at a time through a stream.
bool ReadWhole(const char* path, std::string& bytes)
{
    std::optional<std::string> content = platform::ReadWholeFile(path);
    if (!content) return false;
    bytes = std::move(*content);
    return true;
}

bool SameText(const char* first, const char* second)
{
    if (first == nullptr || second == nullptr) return first == second;
    return std::strcmp(first, second) == 0;
}

// The latest answer saved and the bytes it was saved as. A printer that
// changed nothing answers the same text again (a job's check of the header
// that the previous job's read-back has just saved), and the same text
// saves to the same bytes.
struct LastSaved {
    std::mutex lock;
    std::string text;
    std::string bytes;
};

LastSaved& Latest()
{
    static LastSaved saved;
    return saved;
}

void RememberSaved(std::string_view text, std::string bytes)
{
    std::lock_guard<std::mutex> guard(Latest().lock);
    Latest().text.assign(bytes.empty() ? std::string_view() : text);
    Latest().bytes = std::move(bytes);
}

void RememberSaved(std::string_view text, const char* path)
{
    std::string bytes;
    const bool read = ReadWhole(path, bytes) && !bytes.empty();
    std::lock_guard<std::mutex> guard(Latest().lock);
    Latest().text.assign(read ? text : std::string_view());
    Latest().bytes = read ? std::move(bytes) : std::string();
}

}  // namespace

uint32_t SaveAnswer(const char* xml, uint32_t size, const char* outPath)
{
    if (xml != nullptr && outPath != nullptr) {
        const std::string_view text(xml, size);
        std::unique_lock<std::mutex> guard(Latest().lock);
        if (!Latest().text.empty() && Latest().text == text) {
            const std::string bytes = Latest().bytes;
            guard.unlock();
            if (platform::WriteFileAtomically(outPath, bytes)) return 0;
            COMLIB_LOG('e', kWriteFailed, "fail xmlparser xdsave ");
            return kWriteFailed;
        }
    }
    CXmlpxdWrapper xmlpxd;
    if (!xmlpxd.Initialize()) {
        COMLIB_LOG('e', 1, "fail xmlparser initiallize");
        return 1;
    }
    // Parsed and dumped indented, a laid-out answer gives its own bytes
    // back. A write that fails is left to the dump, which fails alike.
    if (xml != nullptr && outPath != nullptr) {
        const std::string_view text(xml, size);
        if (IsLaidOutHeader(text) && platform::WriteFileAtomically(outPath, text)) {
            RememberSaved(text, std::string(text));
            return 0;
        }
    }
    int error = 0;
    PXDDOC document = xmlpxd.CreateDocByBin(xml, size, 0, &error);
    if (error != 0 || document == nullptr) {
        COMLIB_LOG('e', static_cast<uint32_t>(error), "fail xmlparser createDoc");
        if (document != nullptr) xmlpxd.DeleteDoc(document);
        return 8;
    }
    uint32_t result = 0;
    if (xmlpxd.Save(document, outPath) != 0) {
        COMLIB_LOG('e', kWriteFailed, "fail xmlparser xdsave ");
        result = kWriteFailed;
    }
    xmlpxd.DeleteDoc(document);
    if (result == 0) RememberSaved(std::string_view(xml, size), outPath);
    return result;
}

bool SavesAs(const char* xml, uint32_t size, const char* path)
{
    if (xml == nullptr || path == nullptr) return false;
    std::string known;
    {
        std::lock_guard<std::mutex> guard(Latest().lock);
        if (Latest().text.empty() || Latest().text != std::string_view(xml, size)) return false;
        known = Latest().bytes;
    }
    std::string bytes;
    return ReadWhole(path, bytes) && bytes == known;
}

uint32_t SameHeader(const char* first, const char* second)
{
    // Both files are saved answers, and a printer that changed nothing
    // answers the same bytes: the same bytes hold the same header.
    std::string firstBytes;
    std::string secondBytes;
    if (ReadWhole(first, firstBytes) && !firstBytes.empty() && ReadWhole(second, secondBytes) &&
        firstBytes == secondBytes)
        return 0;
    CXmlpxdWrapper xmlpxd;
    if (!xmlpxd.Initialize()) {
        COMLIB_LOG('e', 1, "fail xmlparser initiallize");
        return 1;
    }
    HeaderRecord a;
    HeaderRecord b;
    if (!ReadHeader(xmlpxd, first, a) || !ReadHeader(xmlpxd, second, b)) return 1;
    const POP_HEADER_DATA& x = *a.data;
    const POP_HEADER_DATA& y = *b.data;
    if (!SameText(x.dbFormatVer, y.dbFormatVer) || x.productId != y.productId || x.maxMediumNum != y.maxMediumNum ||
        x.popDbTime != y.popDbTime || x.paperTypeCount != y.paperTypeCount)
        return kHeaderChanged;
    for (uint32_t i = 0; i < x.paperTypeCount; ++i) {
        const PAPERTYPE_INFO& p = x.paperTypeList[i];
        const PAPERTYPE_INFO& q = y.paperTypeList[i];
        if (!SameText(p.id, q.id) || p.visible != q.visible || p.checksum != q.checksum) return kHeaderChanged;
    }
    return 0;
}

}  // namespace popheader
