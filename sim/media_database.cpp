#include "sim/media_database.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/atomic_file.h"
#include "platform/folders.h"
#include "tests/support/mit_builder.h"

namespace sim {

namespace {

constexpr size_t kBlock = 512;

// One member of an archive: its name and where its data lies.
struct Member {
    std::string name;
    size_t offset = 0;
    size_t size = 0;
};

bool AllZero(std::string_view bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return c == '\0'; });
}

// An octal header field, as far as its digits go; nullopt without any.
std::optional<uint64_t> Octal(std::string_view field)
{
    size_t i = 0;
    while (i < field.size() && field[i] == ' ') ++i;
    uint64_t value = 0;
    size_t digits = 0;
    for (; i < field.size() && field[i] >= '0' && field[i] <= '7'; ++i, ++digits) {
        if (value > (UINT64_MAX >> 3)) return std::nullopt;
        value = value * 8 + static_cast<uint64_t>(field[i] - '0');
    }
    if (digits == 0) return std::nullopt;
    return value;
}

// The members of a ustar archive, up to its zero block or the first header
// that does not fit the bytes (archives come from the host: nothing is read
// beyond them).
std::vector<Member> Members(std::string_view archive)
{
    std::vector<Member> members;
    size_t at = 0;
    while (at + kBlock <= archive.size()) {
        std::string_view header = archive.substr(at, kBlock);
        if (AllZero(header)) break;
        std::optional<uint64_t> size = Octal(header.substr(124, 12));
        if (!size) break;
        const uint64_t padded = (*size + kBlock - 1) / kBlock * kBlock;
        if (padded > archive.size() - at - kBlock) break;
        Member member;
        member.name.assign(header.data(), strnlen(header.data(), 100));
        member.offset = at + kBlock;
        member.size = static_cast<size_t>(*size);
        members.push_back(std::move(member));
        at += kBlock + static_cast<size_t>(padded);
    }
    return members;
}

std::string_view LastElement(std::string_view name)
{
    if (!name.empty() && name.back() == '/') name.remove_suffix(1);
    const size_t slash = name.rfind('/');
    return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

// The block length of a sorted archive's remake info (reversed decimal
// digits at 358, a format version other than "00" at 366); 0 without one.
size_t RemakeLength(std::string_view archive)
{
    if (archive.size() < kBlock) return 0;
    std::string digits(archive.substr(358, strnlen(archive.data() + 358, 8)));
    std::reverse(digits.begin(), digits.end());
    const std::string_view version = archive.substr(366, 2);
    if (digits.empty() || version == std::string_view("00", 2) || version[0] == '\0') return 0;
    size_t length = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return 0;
        length = length * 10 + static_cast<size_t>(c - '0');
    }
    return length >= kBlock && length <= archive.size() ? length : 0;
}

const Element* FindAnywhere(const std::vector<Element>& elements, std::string_view localName)
{
    for (const Element& element : elements) {
        if (LocalName(element.name) == localName) return &element;
        if (const Element* found = FindAnywhere(element.children, localName)) return found;
    }
    return nullptr;
}

void CollectIds(const std::vector<Element>& elements, std::vector<std::string>& ids)
{
    for (const Element& element : elements) {
        if (LocalName(element.name) == "papertype_info") {
            for (const auto& attribute : element.attributes)
                if (attribute.name == "id") ids.push_back(attribute.value);
        }
        CollectIds(element.children, ids);
    }
}

// As many as CollectIds() collects, every header a job sends counted.
size_t CountIds(const std::vector<Element>& elements)
{
    size_t count = 0;
    for (const Element& element : elements) {
        if (LocalName(element.name) == "papertype_info") {
            for (const auto& attribute : element.attributes)
                if (attribute.name == "id") ++count;
        }
        count += CountIds(element.children);
    }
    return count;
}

// How many parsed headers are kept: the one a job sent, the committed
// index and the temporary buffer's, and one to spare.
constexpr size_t kReadHeaders = 4;

}  // namespace

void MediaDatabase::Prepare(const std::string& productId) const
{
    std::error_code error;
    std::filesystem::create_directories(folder_ / "minipop", error);
    if (!std::filesystem::exists(folder_ / "pop_header.xml", error)) {
        const std::string index = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ulvo:param_set xmlns:ulvo=\"" +
                                  ulvowire::UlvoNamespaceUri() +
                                  "\">\n"
                                  "  <ulvo:db_format_ver>1.02</ulvo:db_format_ver>\n"
                                  "  <ulvo:product_id>" +
                                  productId +
                                  "</ulvo:product_id>\n"
                                  "  <ulvo:pop-db-time>0</ulvo:pop-db-time>\n"
                                  "  <ulvo:max_medium_num>120</ulvo:max_medium_num>\n"
                                  "  <ulvo:papertype_info_list/>\n"
                                  "</ulvo:param_set>\n";
        platform::WriteFileAtomically(folder_ / "pop_header.xml", index);
    }
    if (!std::filesystem::exists(folder_ / "mit_map.xml", error))
        platform::WriteFileAtomically(folder_ / "mit_map.xml", mitfixture::FullMediaTable().MapXml());
}

std::shared_ptr<const MediaDatabase::PopHeader> MediaDatabase::ReadPopHeader(const std::string& bytes) const
{
    {
        std::lock_guard<std::mutex> lock(readMutex_);
        for (auto it = read_.begin(); it != read_.end(); ++it) {
            if (it->bytes != bytes) continue;
            std::shared_ptr<const PopHeader> header = it->header;
            std::rotate(it, it + 1, read_.end());
            return header;
        }
    }
    // Parsed outside the cache's lock: the bytes alone decide the result.
    std::shared_ptr<const PopHeader> header;
    {
        std::lock_guard<std::mutex> lock(readerMutex_);
        header = std::make_shared<const PopHeader>(reader_.Read(bytes));
    }
    std::lock_guard<std::mutex> lock(readMutex_);
    if (read_.size() >= kReadHeaders) read_.erase(read_.begin());
    read_.push_back({bytes, header});
    return header;
}

// The index as its file holds it now (the file is read every time, so a
// test may replace it); null without one.
std::shared_ptr<const MediaDatabase::PopHeader> MediaDatabase::IndexHeader(bool temp) const
{
    std::optional<std::string> bytes;
    if (temp) bytes = platform::ReadWholeFile(Folder(true) / "pop_header.xml");
    if (!bytes) bytes = platform::ReadWholeFile(Folder(false) / "pop_header.xml");
    if (!bytes) return nullptr;
    return ReadPopHeader(*bytes);
}

std::optional<std::vector<Element>> MediaDatabase::PopHeaderElements(bool temp) const
{
    std::shared_ptr<const PopHeader> header = IndexHeader(temp);
    if (!header) return std::nullopt;
    return *header;
}

std::vector<std::string> MediaDatabase::ListedKeys() const
{
    std::vector<std::string> ids;
    if (std::shared_ptr<const PopHeader> header = IndexHeader(false); header && *header) CollectIds(**header, ids);
    return ids;
}

bool MediaDatabase::SentHeaderFits(const std::string& bytes) const
{
    {
        // Each item of the list has one id and holds no limit: the count
        // and the limit come out as from the header's elements.
        std::lock_guard<std::mutex> lock(readerMutex_);
        const std::vector<Element>* rest = nullptr;
        size_t items = 0;
        if (reader_.CountLikeLast(bytes, rest, items)) return FitsMediaTable(*rest, items);
    }
    const std::shared_ptr<const PopHeader> header = ReadPopHeader(bytes);
    return *header && FitsMediaTable(**header);
}

bool MediaDatabase::FitsMediaTable(const std::vector<Element>& header, size_t moreIds)
{
    const size_t ids = CountIds(header) + moreIds;
    const Element* limit = FindAnywhere(header, "max_medium_num");
    if (limit == nullptr) return true;
    size_t maximum = 0;
    for (char c : limit->value) {
        if (c < '0' || c > '9' || maximum > 100000) return false;
        maximum = maximum * 10 + static_cast<size_t>(c - '0');
    }
    return ids <= maximum;
}

bool MediaDatabase::StoreMask(const std::string& id, const std::string& bytes) const
{
    if (!IsUsableKey(id)) return false;
    std::error_code error;
    std::filesystem::create_directories(folder_ / "mask", error);
    return platform::WriteFileAtomically(folder_ / "mask" / (id + ".tar"), bytes);
}

bool MediaDatabase::IsUsableKey(const std::string& key)
{
    return platform::IsPlainFileName(key + ".tar");
}

std::optional<std::string> MediaDatabase::Archive(const std::string& key) const
{
    if (!IsUsableKey(key)) return std::nullopt;
    for (bool temp : {false, true}) {
        if (auto bytes = platform::ReadWholeFile(Folder(temp) / "minipop" / (key + ".tar"))) return bytes;
    }
    return std::nullopt;
}

std::optional<std::string> MediaDatabase::ArchiveMember(const std::string& key, const std::string& fileName) const
{
    std::optional<std::string> archive = Archive(key);
    if (!archive || fileName.empty()) return std::nullopt;
    for (const Member& member : Members(*archive)) {
        if (!member.name.ends_with('/') && LastElement(member.name) == fileName)
            return archive->substr(member.offset, member.size);
    }
    return std::nullopt;
}

std::string MediaDatabase::QualityBlocks() const
{
    std::string blocks;
    for (const std::string& key : ListedKeys()) {
        if (!IsUsableKey(key)) continue;
        std::optional<std::string> archive = platform::ReadWholeFile(folder_ / "minipop" / (key + ".tar"));
        if (!archive) continue;
        if (size_t length = RemakeLength(*archive); length != 0) blocks.append(*archive, 0, length);
    }
    return blocks;
}

std::optional<std::string> MediaDatabase::File(const std::string& name) const
{
    if (!platform::IsPlainFileName(name)) return std::nullopt;
    return platform::ReadWholeFile(folder_ / name);
}

bool MediaDatabase::StorePopHeader(const std::string& bytes, bool temp) const
{
    std::error_code error;
    std::filesystem::create_directories(Folder(temp), error);
    // Rewritten where it lies, as a device's memory is: a restore commits
    // a header per media, and replacing the file each time was most of
    // what the simulator spent on it.
    return platform::OverwriteFile(Folder(temp) / "pop_header.xml", bytes);
}

bool MediaDatabase::StoreArchive(const std::string& key, const std::string& bytes, bool temp) const
{
    if (!IsUsableKey(key)) return false;
    const std::filesystem::path file = Folder(temp) / "minipop" / (key + ".tar");
    // A restore sends back the archives the printer holds: one that is
    // already there byte for byte is left as it is (an empty one is
    // written, so that a folder in its place still fails the store).
    if (std::optional<std::string> held = platform::ReadWholeFile(file); held && !bytes.empty() && *held == bytes)
        return true;
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    return platform::WriteFileAtomically(file, bytes);
}

void MediaDatabase::DropUnlisted() const
{
    // Looked up once for every archive after each media job: sorted, as a
    // table of a few hundred media makes a plain search of it add up.
    std::vector<std::string> listed = ListedKeys();
    std::sort(listed.begin(), listed.end());
    const std::filesystem::path archives = folder_ / "minipop";
    std::optional<std::vector<std::string>> names = platform::EntryNames(archives);
    if (!names) return;
    std::error_code error;
    for (const std::string& name : *names) {
        if (!name.ends_with(".tar")) continue;
        const std::string_view key = std::string_view(name).substr(0, name.size() - 4);
        if (!std::binary_search(listed.begin(), listed.end(), key)) std::filesystem::remove(archives / name, error);
    }
}

}  // namespace sim
