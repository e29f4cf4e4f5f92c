// ReadPopHeader and WritePopHeader: a printer's POP header file through the
// media library's POP_HEADER_DATA.
#include <cstdio>
#include <deque>
#include <vector>

#include "common/foundation/string_conversion.h"
#include "common/media_files/media_file_call.h"
#include "common/media_files/media_file_parser.h"

using namespace media_files_detail;

namespace {

constexpr size_t kFormatVersionChars = 8;
constexpr size_t kMediaKeyChars = 256;
constexpr uint32_t kMaxChecksum = 0xFFFF;
// ReadPopHeaderFile: read, but an element or attribute was missing.
constexpr int32_t kPopHeaderIncomplete = 10;

// A checksum as the header keeps it: four upper-case hexadecimal digits.
std::string ChecksumText(uint32_t checksum)
{
    // The limit keeps the text at four digits: 0x1F gives "001F", while 0x10000 would need five
    // and be cut to "1000" by the five-byte buffer.
    if (checksum > kMaxChecksum) Fail(PARSE_ERR_READ_POP_HEADER);
    char text[5] = "0000";
    std::snprintf(text, sizeof text, "%04X", checksum);
    return text;
}

}  // namespace

// Values go into the target as they are read, so a failure part way leaves those already set. A
// caller should use the target only after success.
int32_t ReadPopHeader(CPopHeader& target, const std::string& popHeaderPath)
{
    return RunParse(PARSE_ERR_READ_POP_HEADER, [&] {
        if (popHeaderPath.empty()) Fail(PARSE_ERR_READ_POP_HEADER);
        // Declared before the record, so it is destroyed after it: the record's release function
        // comes from this library.
        BoundLibrary media(LoadMediaLibrary(), PARSE_ERR_READ_POP_HEADER);
        auto* read = media.Get<decltype(::ReadPopHeaderFile)>("ReadPopHeaderFile");
        LibraryRecord<POP_HEADER_DATA, decltype(::ReleasePopHeaderData)> record(
            media.Get<decltype(::ReleasePopHeaderData)>("ReleasePopHeaderData"));
        const std::string path = Wide(popHeaderPath, 0, PARSE_ERR_READ_POP_HEADER);
        // A header the library read only in part (an element or a value
        // missing) is not taken, except the header of a printer without
        // media: the library counts its absent paper types as missing.
        const int32_t result = read(path.c_str(), record.Out());
        // Checked before the result, because the next line looks into the record even when the
        // call reported a problem.
        if (record.Get() == nullptr) Fail(PARSE_ERR_READ_POP_HEADER);
        // Result 10 with no paper types passes; result 10 with three fails, as does any other
        // non-zero result.
        const bool noMedia = result == kPopHeaderIncomplete && record->paperTypeCount == 0;
        if (result != 0 && !noMedia) Fail(PARSE_ERR_READ_POP_HEADER);

        target.SetDbFormatVer(Narrow(record->dbFormatVer, PARSE_ERR_READ_POP_HEADER));
        target.SetProductId(static_cast<int32_t>(record->productId));
        target.SetMaxMediumNum(static_cast<int32_t>(record->maxMediumNum));
        // The database time is a 32-bit count of seconds.
        target.SetPopDbTime(static_cast<int32_t>(static_cast<uint32_t>(record->popDbTime)));
        if (record->paperTypeCount != 0 && record->paperTypeList == nullptr) Fail(PARSE_ERR_READ_POP_HEADER);
        for (uint32_t i = 0; i < record->paperTypeCount; ++i) {
            const PAPERTYPE_INFO& item = record->paperTypeList[i];
            const std::string key = Narrow(item.id, PARSE_ERR_READ_POP_HEADER);
            // Any non-zero value counts as shown; WritePopHeader writes it back as 1.
            const int32_t hidden = item.visible == 0 ? CPopHeader::kHidden : CPopHeader::kShown;
            const std::string checksum = ChecksumText(item.checksum);
            if (!target.AddMediaKey(key) || !target.AddHiddenFlag(hidden, key) || !target.AddChecksum(key, checksum))
                Fail(PARSE_ERR_READ_POP_HEADER);
        }
        // Released by hand so that a failing release fails the read too, although the target is
        // already filled.
        if (record.ReleaseNow() != 0) Fail(PARSE_ERR_READ_POP_HEADER);
    });
}

// The whole record is built in memory first, so an entry that cannot be converted fails before the
// library is asked to write.
int32_t WritePopHeader(const CPopHeader& source, const std::string& popHeaderPath)
{
    return RunParse(PARSE_ERR_WRITE_POP_HEADER, [&] {
        if (popHeaderPath.empty()) Fail(PARSE_ERR_WRITE_POP_HEADER);
        // Owns the texts the record points to, so it must outlive the write call. A deque keeps
        // its elements in place as it grows; in a vector, short strings would move and leave the
        // pointers dangling.
        std::deque<std::string> texts;
        POP_HEADER_DATA record{};
        texts.push_back(Wide(source.GetDbFormatVer(), kFormatVersionChars, PARSE_ERR_WRITE_POP_HEADER));
        record.dbFormatVer = texts.back().data();
        record.productId = static_cast<uint16_t>(source.GetProductId());
        record.maxMediumNum = static_cast<uint32_t>(source.GetMaxMediumNum());
        // The unsigned cast undoes the reader's signed one: a time held as -2147483648 is written
        // as 2147483648.
        record.popDbTime = static_cast<uint32_t>(source.GetPopDbTime());

        std::vector<PAPERTYPE_INFO> items;
        for (const std::string& key : source.GetMediaOrder()) {
            // Each key in the media order needs both a flag and a checksum; one missing entry
            // fails the whole write.
            auto flag = source.GetHiddenFlags().find(key);
            auto checksum = source.GetChecksums().find(key);
            if (flag == source.GetHiddenFlags().end() || checksum == source.GetChecksums().end())
                Fail(PARSE_ERR_WRITE_POP_HEADER);
            PAPERTYPE_INFO item{};
            texts.push_back(Wide(key, kMediaKeyChars, PARSE_ERR_WRITE_POP_HEADER));
            item.id = texts.back().data();
            item.visible = flag->second == CPopHeader::kShown ? 1 : 0;
            // The reverse of ChecksumText: "001F" is read as hexadecimal and gives 31.
            if (!StringToNumber(checksum->second.c_str(), 16, &item.checksum, nullptr)) Fail(PARSE_ERR_WRITE_POP_HEADER);
            items.push_back(item);
        }
        // Taken only after the loop, since adding items can move the vector's storage. An empty
        // list becomes null with count 0, which ReadPopHeader accepts.
        record.paperTypeList = items.empty() ? nullptr : items.data();
        record.paperTypeCount = static_cast<uint32_t>(items.size());

        BoundLibrary media(LoadMediaLibrary(), PARSE_ERR_WRITE_POP_HEADER);
        auto* write = media.Get<decltype(::WritePopHeaderFile)>("WritePopHeaderFile");
        const std::string path = Wide(popHeaderPath, 0, PARSE_ERR_WRITE_POP_HEADER);
        if (write(path.c_str(), &record) != 0) Fail(PARSE_ERR_WRITE_POP_HEADER);
    });
}
