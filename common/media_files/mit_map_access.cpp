/*
 * Reads and writes single items of a binary MIT file, using the XML MIT map to learn where each
 * item lies. A lookup by id or offset yields the attributes of a param; its type is checked, and
 * its "size" and "offset" then lead to the bytes in the file. Lookups pass through FindParam,
 * which parses the map anew for each question unless the thread has a MitMapLookupsForRun open to
 * keep the answers. Writes patch a copy of the file in memory and replace the file whole. The
 * line-feed and scan delay functions are built from these accesses.
 */
#include "common/media_files/mit_map_access.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "common/foundation/string_conversion.h"
#include "common/media_files/media_file_call.h"
#include "common/xml_access/xml_library.h"
#include "outside/xmlpxd/qunbclxmlpxd.h"
#include "platform/atomic_file.h"

// Each entry gives the copy's id, the id its value comes from and the number of bytes to write.
// That number must not exceed the "size" the map gives the copy item, or WriteMitBytes refuses the
// write; a smaller number leaves zeros in the rest of the item.
const MitCopyItem kMitCopyItems[7] = {
    {"MIT_PROCESS_PRINT_MODE_COPY_PAGEDELEY", "MIT_PROCESS_PRINT_MODE_PAGEDELEY", 2},
    {"MIT_PROCESS_PRINT_MODE_COPY_TVLCUSTOMMEDIA", "MIT_PROCESS_PRINT_MODE_TVLCUSTOMMEDIA", 2},
    {"MIT_PROCESS_PRINT_MODE_COPY_TVLDROPRANK", "MIT_PROCESS_PRINT_MODE_TVLDROPRANK", 1},
    {"MIT_PROCESS_PRINT_MODE_COPY_TVLDROPRANK_CAD", "MIT_PROCESS_PRINT_MODE_TVLDROPRANK_CAD", 1},
    {"MIT_PROCESS_PRINT_MODE_COPY_SCANDELEY", "MIT_PROCESS_PRINT_MODE_SCANDELEY", 2},
    {"MIT_PROCESS_PRINT_MODE_COPY_REGI", "MIT_PROCESS_PRINT_MODE_REGI", 1},
    {"MIT_PROCESS_PRINT_MODE_COPY_CALIBPATCH", "MIT_PROCESS_PRINT_MODE_CALIBPATCH", 1},
};

namespace {

constexpr const char* kExtendedModels[] = {"9B08", "9B09"};

// The functions of the XML library's XPath interface these accesses use.
struct XmlLibrary {
    // The function pointers below hold only while this library is loaded, so they must not be used
    // after it is closed or outlive this struct.
    platform::DynamicLibrary library;
    decltype(&::xpCreateDoc) createDoc = nullptr;
    decltype(&::xpXPathSelectNodes) selectNodes = nullptr;
    decltype(&::xpReadNode) readNode = nullptr;
    decltype(&::xpCloseDoc) closeDoc = nullptr;
};

template <class Fn>
bool Resolve(platform::DynamicLibrary& library, const char* name, Fn*& slot)
{
    // Fn is deduced from the slot, so the signature the function is called with comes from the
    // slot's declaration and not from the name looked up.
    slot = library.Function<Fn>(name);
    if (slot == nullptr) MEDIA_FILE_LOG(0, "failed to get address of %s.", name);
    return slot != nullptr;
}

bool BindXmlLibrary(XmlLibrary& xml)
{
    xml.library = LoadXmlLibrary();
    if (!xml.library.IsLoaded()) {
        MEDIA_FILE_LOG(0, "failed to load %s.", xml.library.File().c_str());
        return false;
    }
    // Every function is looked for, so that the log names each one missing.
    bool bound = Resolve(xml.library, "xpCreateDoc", xml.createDoc);
    // The call stands left of &&, so it runs even when an earlier function was missing; the other
    // way round it would be skipped and its name would not be logged.
    bound = Resolve(xml.library, "xpXPathSelectNodes", xml.selectNodes) && bound;
    bound = Resolve(xml.library, "xpReadNode", xml.readNode) && bound;
    bound = Resolve(xml.library, "xpCloseDoc", xml.closeDoc) && bound;
    // A partly bound library is closed at once, so the struct can be used only after a result of
    // true.
    if (!bound) xml.library.Close();
    return bound;
}

// An XPath literal of any text without both kinds of quote: an id from the
// map itself cannot end the literal and select another param.
std::optional<std::string> XPathLiteral(const std::string& text)
{
    // XPath literals have no escape character, so the quote that does not occur in the text
    // encloses it: a'b becomes "a'b" in double quotes. A text with both kinds has no literal, and
    // the lookups by id treat it as not found.
    if (text.find('\'') == std::string::npos) return "'" + text + "'";
    if (text.find('"') == std::string::npos) return "\"" + text + "\"";
    return std::nullopt;
}

// The run now open on this thread, null when there is none. Being per thread, it and its answers
// need no lock.
thread_local MitMapLookupsForRun* runLookups = nullptr;

// Selects the first param matching `predicate` and reads its attributes
// (null `out`: only looks). `what` names the lookup in the log.
MitAccessResult FindParamInMap(const std::string& predicate, const std::string& what, const std::string& mitMapPath,
                               MitParamAttributes* out)
{
    // Loads the XML library and parses the whole map on every call, which is the cost a run saves.
    // Failures to load, open or read give MitAccessInvalidParameter; MitAccessNotFound means that
    // the map was read and has no such param. FindParam relies on this difference when it decides
    // what to keep.
    XmlLibrary xml;
    if (!BindXmlLibrary(xml)) return MitAccessInvalidParameter;
    XPHANDLE document = nullptr;
    XPHANDLE root = nullptr;
    if (xml.createDoc(&document, &root, mitMapPath.c_str(), 0, 0, 0) != XD_OK || document == nullptr) {
        MEDIA_FILE_LOG(0, "failed to read file %s.", mitMapPath.c_str());
        return MitAccessInvalidParameter;
    }
    // Declared after `xml`, so the document is closed before the library that provides closeDoc is
    // unloaded.
    std::unique_ptr<XpObject, decltype(xml.closeDoc)> open(document, xml.closeDoc);
    // For an id this gives, for example, /mit/param[@id='X']: only params directly under the root
    // element mit are considered.
    const std::string xpath = "/mit/param[" + predicate + "]";
    XPHANDLE node = xml.selectNodes(document, xpath.c_str(), nullptr);
    if (node == nullptr) {
        // A caller that only looks expects that the param may be absent, so nothing is logged for
        // it.
        if (out != nullptr) MEDIA_FILE_LOG(0, "failed to find nodes:%s,mit-map(%s).", what.c_str(), mitMapPath.c_str());
        return MitAccessNotFound;
    }
    if (out == nullptr) return MitAccessOk;
    const XPNODE* record = nullptr;
    // An attribute count above zero with no array is refused here, because the loop below indexes
    // the array without a further check.
    if (xml.readNode(node, &record) != XD_OK || record == nullptr ||
        (record->attributeCount > 0 && record->attributes == nullptr)) {
        MEDIA_FILE_LOG(0, "failed to read node contents.");
        return MitAccessInvalidParameter;
    }
    for (int32_t i = 0; i < record->attributeCount; ++i) {
        const XPATTRIBUTE& attribute = record->attributes[i];
        // Names and values are copied into the map, since the node belongs to the document that is
        // closed on return. A null value is stored as an empty text, which Attribute later gives
        // for a missing attribute as well.
        if (attribute.name != nullptr) (*out)[attribute.name] = attribute.value != nullptr ? attribute.value : "";
    }
    return MitAccessOk;
}

}  // namespace

// Gives FindParam the answers kept inside a run. It returns a reference, so that what FindParam
// adds stays with the run.
struct MitMapLookupsAccess {
    static std::map<std::pair<std::string, std::string>, MitMapLookupsForRun::Answer>& Answers(
        MitMapLookupsForRun& run)
    {
        return run.answers_;
    }
};

// Runs may be nested: the new one remembers the run before it and takes its place. Lookups use the
// innermost run alone, so it begins without the answers of the outer one.
MitMapLookupsForRun::MitMapLookupsForRun() : outer_(runLookups) { runLookups = this; }

// Puts the previous run back, or null. This is right only when runs end in reverse order of their
// start and on the thread that started them, as local objects do.
MitMapLookupsForRun::~MitMapLookupsForRun() { runLookups = outer_; }

namespace {

// As FindParamInMap, answered from the thread's run when one is open. A
// question the map cannot answer is logged each time it is asked, as the
// map's own reading logs it.
MitAccessResult FindParam(const std::string& predicate, const std::string& what, const std::string& mitMapPath,
                          MitParamAttributes* out)
{
    if (runLookups == nullptr) return FindParamInMap(predicate, what, mitMapPath, out);
    // Answers stay until the run ends, so a map file changed during a run is not read again for a
    // question already answered.
    auto& answers = MitMapLookupsAccess::Answers(*runLookups);
    // A look without attributes is kept apart: the map's reading logs a
    // missing param only for a lookup that wants its attributes.
    const auto key = std::make_pair(mitMapPath, (out != nullptr ? "a" : "l") + predicate);
    auto found = answers.find(key);
    if (found == answers.end()) {
        MitMapLookupsForRun::Answer answer{MitAccessOk, {}};
        // The attributes are read into the answer, not into `out`, so that the same copy below
        // serves new and kept answers alike.
        answer.result = FindParamInMap(predicate, what, mitMapPath, out != nullptr ? &answer.attributes : nullptr);
        // Only an answer the map gave is kept: a map that could not be
        // read is tried again by the next question.
        if (answer.result == MitAccessInvalidParameter) {
            if (out != nullptr) *out = std::move(answer.attributes);
            return answer.result;
        }
        found = answers.emplace(key, std::move(answer)).first;
    } else if (found->second.result == MitAccessNotFound && out != nullptr) {
        MEDIA_FILE_LOG(0, "failed to find nodes:%s,mit-map(%s).", what.c_str(), mitMapPath.c_str());
    }
    // A copy, so that the caller can change its attributes without changing the kept answer. For a
    // param that was not found it is empty.
    if (out != nullptr) *out = found->second.attributes;
    return found->second.result;
}

std::string Attribute(const MitParamAttributes& attributes, const char* name)
{
    // A missing attribute and an empty one look the same to the callers.
    auto it = attributes.find(name);
    return it == attributes.end() ? std::string() : it->second;
}

// "size" or "offset" as an unsigned decimal number.
std::optional<uint32_t> NumberAttribute(const MitParamAttributes& attributes, const char* name)
{
    uint32_t value = 0;
    if (!StringToNumber(Attribute(attributes, name).c_str(), 10, &value, nullptr)) return std::nullopt;
    return value;
}

// The first mismatch of the param against the expected type, logged.
bool MatchesType(const MitParamAttributes& param, const MitParamAttributes& expected, bool log)
{
    // Only the attributes named in `expected` are compared. With {"type", "string"} the signedness
    // and element type of the param do not matter, and an empty `expected` matches every param. An
    // attribute the param lacks compares as an empty text.
    for (const auto& [name, value] : expected) {
        const std::string actual = Attribute(param, name.c_str());
        if (actual != value) {
            if (log) MEDIA_FILE_LOG(0, "data type mismatch:expected=%s,actual=%s.", actual.c_str(), value.c_str());
            return false;
        }
    }
    return true;
}

struct FileCloser {
    // unique_ptr calls this only for a file that was opened, so fclose is never given null.
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

MitParamAttributes IntegerType(const char* elementSigned, const char* elementType)
{
    return {{"type", "integer"}, {"element_signed", elementSigned}, {"element_type", elementType}};
}

// The item's first bytes as a little-endian number of `width` bytes; an
// item shorter than that gives its own bytes and zeros.
template <class Out>
MitAccessResult ReadTyped(const std::string& id, const std::string& mitPath, const std::string& mitMapPath,
                          const MitParamAttributes& expected, Out* out)
{
    if (out == nullptr) return MitAccessNullOutput;
    std::vector<uint8_t> bytes;
    // The type is checked inside ReadMitParamRaw. On any failure `*out` keeps its old value, which
    // the callers have set beforehand.
    const MitAccessResult result = ReadMitParamRaw(id, mitPath, mitMapPath, expected, &bytes);
    if (result != MitAccessOk) return result;
    uint8_t value[sizeof(Out)] = {};
    // The raw bytes hold one zero more than the item. A one-byte item 05 read as uint16_t arrives
    // as 05 00 and gives 5; of a four-byte item only the first two bytes are used. There is no
    // sign extension: a one-byte FF read as int32_t gives 255. Copying the bytes into the number
    // relies on a little-endian machine.
    std::memcpy(value, bytes.data(), std::min(sizeof value, bytes.size()));
    std::memcpy(out, value, sizeof value);
    return MitAccessOk;
}

// The param's own type as BuildMitDataType gives it.
bool ParamType(const MitParamAttributes& param, MitParamAttributes* type)
{
    // Works from the param's own three type attributes, so a write that uses the result fails only
    // for types BuildMitDataType does not cover.
    return BuildMitDataType(Attribute(param, "type"), Attribute(param, "element_signed"),
                            Attribute(param, "element_type"), type);
}

// The length word of "MIT_MECHA_DEF_LF" and where the LF data starts.
struct LineFeedBlock {
    // Number of bytes of LF data, as the MIT file itself states it. It is not checked against the
    // 360-byte area here; the callers do that.
    uint16_t length = 0;
    uint32_t start = 0;
};

// The map describes only the length item; the data follows directly behind it in the file. With an
// offset of 100 and a size of 2, the length is read at 100 and the data starts at 102. `block` is
// complete only when the result is true.
bool FindLineFeedBlock(const std::string& mitPath, const std::string& mitMapPath, LineFeedBlock& block)
{
    MitParamAttributes param;
    if (MitAccessResult result = GetMitParamById(kMitLineFeedItem, mitMapPath, &param); result != MitAccessOk) {
        MEDIA_FILE_LOG(result, "failed to get MitElement from 'MIT_MECHA_DEF_LF':mit-path(%s).", mitPath.c_str());
        return false;
    }
    if (ReadMitParamUShort(kMitLineFeedItem, mitPath, mitMapPath, &block.length) != MitAccessOk) {
        MEDIA_FILE_LOG(0, "failed to read LFValueInfo from 'MIT_MECHA_DEF_LF':mit-path(%s).", mitPath.c_str());
        return false;
    }
    const std::optional<uint32_t> size = NumberAttribute(param, "size");
    const std::optional<uint32_t> offset = NumberAttribute(param, "offset");
    // Added in 64 bits, since a 32-bit sum could wrap to a small offset: 4294967295 + 1 would
    // become 0 and point at the start of the file.
    if (!size || !offset || uint64_t{*size} + *offset > UINT32_MAX) {
        MEDIA_FILE_LOG(0, "failed to read LFValueInfo from 'MIT_MECHA_DEF_LF':mit-path(%s).", mitPath.c_str());
        return false;
    }
    block.start = *size + *offset;
    return true;
}

}  // namespace

MitAccessResult GetMitParamById(const std::string& id, const std::string& mitMapPath, MitParamAttributes* out)
{
    if (out == nullptr) {
        MEDIA_FILE_LOG(0, "invalid parameter.");
        return MitAccessInvalidParameter;
    }
    // Cleared before the lookup, so that a failed call leaves no attributes of an earlier param
    // behind.
    out->clear();
    const std::optional<std::string> literal = XPathLiteral(id);
    if (!literal) return MitAccessNotFound;
    return FindParam("@id=" + *literal, "id(" + id + ")", mitMapPath, out);
}

MitAccessResult GetMitParamByOffset(uint32_t offset, const std::string& mitMapPath, MitParamAttributes* out)
{
    if (out == nullptr) {
        MEDIA_FILE_LOG(0, "invalid parameter.");
        return MitAccessInvalidParameter;
    }
    out->clear();
    // The offset is compared as text, so the map has to write it in plain decimal: 102 finds "102"
    // but not "0102".
    const std::string number = std::to_string(offset);
    return FindParam("@offset='" + number + "'", "offset(" + number + ")", mitMapPath, out);
}

bool MitMapHasParam(const std::string& id, const std::string& mitMapPath)
{
    if (id.empty() || mitMapPath.empty()) {
        MEDIA_FILE_LOG(0, "invalid parameter.");
        return false;
    }
    const std::optional<std::string> literal = XPathLiteral(id);
    // False covers every reason for not finding the param, a map that cannot be read included;
    // callers that must tell these apart need GetMitParamById. The null output also keeps an
    // absent param out of the log.
    return literal && FindParam("@id=" + *literal, "id(" + id + ")", mitMapPath, nullptr) == MitAccessOk;
}

namespace {

// Whether the item's bytes lie inside the MIT file. The map comes with the
// media package, so its "size" is checked against the file before it
// decides how much memory an access takes.
MitAccessResult ItemInFile(const std::string& mitPath, uint32_t offset, uint32_t size, MitAccessResult beyond)
{
    struct stat status {};
    // A path that is no regular file, such as a folder, counts as one that cannot be opened.
    if (::stat(mitPath.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return MitAccessOpenFailed;
    // The sum is 64 bits wide and cannot wrap. An item may end exactly at the end of the file: in
    // 100 bytes, offset 98 with size 2 fits and offset 99 does not. `beyond` lets a read and a
    // write each report their own error.
    return uint64_t{offset} + size <= static_cast<uint64_t>(status.st_size) ? MitAccessOk : beyond;
}

}  // namespace

MitAccessResult ReadMitBytes(const std::string& mitPath, uint32_t offset, uint32_t length, uint8_t* buffer,
                             uint32_t bufferSize)
{
    // A null buffer is accepted only when there is nothing to read.
    if ((buffer == nullptr && length != 0) || length > bufferSize) return MitAccessInvalidParameter;
    File file(std::fopen(mitPath.c_str(), "rb"));
    if (!file) return MitAccessOpenFailed;
    // Seeking past the end of a file can succeed, so an item beyond the end is noticed only by the
    // count fread returns. A length of 0 still opens the file and seeks, and so reports a file
    // that cannot be opened.
    if (std::fseek(file.get(), static_cast<long>(offset), SEEK_SET) != 0) return MitAccessSeekFailed;
    if (length == 0) return MitAccessOk;
    return std::fread(buffer, 1, length, file.get()) == length ? MitAccessOk : MitAccessShortRead;
}

// Writes the whole item, not just the data: with an itemSize of 4 and the data 01 02, the file
// gets 01 02 00 00. All checks come before the replacement, so a refused write leaves the file as
// it was.
MitAccessResult WriteMitBytes(const std::string& mitPath, uint32_t offset, uint32_t itemSize, const uint8_t* data,
                              uint32_t dataLength)
{
    if (itemSize < dataLength) return MitAccessBufferTooSmall;
    if (data == nullptr && dataLength != 0) return MitAccessInvalidParameter;
    // A MIT file is a table of fixed size: an item that reaches past its end
    // would grow the file instead of filling the item.
    if (MitAccessResult inFile = ItemInFile(mitPath, offset, itemSize, MitAccessShortWrite); inFile != MitAccessOk) {
        return inFile;
    }
    std::vector<uint8_t> item;
    try {
        // The size was compared with the file's length just above, so an absurd "size" in the map
        // does not reach this allocation.
        item.assign(itemSize, 0);
    } catch (const std::bad_alloc&) {
        return MitAccessOutOfMemory;
    }
    if (dataLength != 0) std::memcpy(item.data(), data, dataLength);
    // The file is patched in memory and replaced whole: a write cut short
    // must not leave a media table with half an item.
    if (::access(mitPath.c_str(), W_OK) != 0) return MitAccessOpenFailed;
    std::optional<std::string> bytes;
    try {
        bytes = platform::ReadWholeFile(mitPath);
    } catch (const std::bad_alloc&) {
        return MitAccessOutOfMemory;
    }
    if (!bytes) return MitAccessOpenFailed;
    // The file may have changed since the size check.
    if (bytes->size() < uint64_t{offset} + item.size()) return MitAccessShortWrite;
    if (!item.empty()) std::memcpy(bytes->data() + offset, item.data(), item.size());
    return platform::WriteFileAtomically(mitPath, *bytes) ? MitAccessOk : MitAccessShortWrite;
}

// Looks the param up, checks its type, reads size and offset, checks them against the file and
// only then allocates and reads. `out` is replaced only on success, and it holds one zero byte
// after the item: an item of 8 bytes gives 9. Callers that need the item's length must subtract
// that byte.
MitAccessResult ReadMitParamRaw(const std::string& id, const std::string& mitPath, const std::string& mitMapPath,
                                const MitParamAttributes& expected, std::vector<uint8_t>* out)
{
    if (out == nullptr) {
        MEDIA_FILE_LOG(0, "invalid parameter.");
        return MitAccessInvalidParameter;
    }
    MitParamAttributes param;
    if (MitAccessResult result = GetMitParamById(id, mitMapPath, &param); result != MitAccessOk) return result;
    if (!MatchesType(param, expected, true)) return MitAccessTypeMismatch;
    const std::optional<uint32_t> size = NumberAttribute(param, "size");
    const std::optional<uint32_t> offset = NumberAttribute(param, "offset");
    if (!size || !offset) return MitAccessInvalidParameter;
    if (MitAccessResult inFile = ItemInFile(mitPath, *offset, *size, MitAccessShortRead); inFile != MitAccessOk) {
        return inFile;
    }
    std::vector<uint8_t> bytes;
    try {
        // Widened before the addition, as a size of 4294967295 plus 1 would wrap to 0 in 32 bits.
        bytes.assign(uint64_t{*size} + 1, 0);
    } catch (const std::bad_alloc&) {
        return MitAccessOutOfMemory;
    }
    const MitAccessResult result = ReadMitBytes(mitPath, *offset, *size, bytes.data(), *size);
    if (result == MitAccessOk) *out = std::move(bytes);
    return result;
}

MitAccessResult ReadMitParamLong(const std::string& id, const std::string& mitPath, const std::string& mitMapPath,
                                 int32_t* out)
{
    // "long" in the map goes with a four-byte number here, whatever size the platform's own long
    // has.
    return ReadTyped(id, mitPath, mitMapPath, IntegerType("signed", "long"), out);
}

MitAccessResult ReadMitParamUChar(const std::string& id, const std::string& mitPath, const std::string& mitMapPath,
                                  uint8_t* out)
{
    return ReadTyped(id, mitPath, mitMapPath, IntegerType("unsigned", "char"), out);
}

MitAccessResult ReadMitParamUShort(const std::string& id, const std::string& mitPath, const std::string& mitMapPath,
                                   uint16_t* out)
{
    return ReadTyped(id, mitPath, mitMapPath, IntegerType("unsigned", "short"), out);
}

MitAccessResult WriteMitParam(const std::string& id, const std::string& mitPath, const std::string& mitMapPath,
                              const MitParamAttributes& expected, const uint8_t* data, uint32_t dataLength)
{
    // Writing nothing succeeds before the map is opened, so an unknown id is not reported in this
    // case.
    if (dataLength == 0) return MitAccessOk;
    if (data == nullptr) {
        MEDIA_FILE_LOG(0, "invalid parameter.");
        return MitAccessInvalidParameter;
    }
    MitParamAttributes param;
    if (MitAccessResult result = GetMitParamById(id, mitMapPath, &param); result != MitAccessOk) return result;
    // A mismatch is not logged here; it shows in the result, and the callers in this file log the
    // failed write themselves.
    if (!MatchesType(param, expected, false)) return MitAccessTypeMismatch;
    const std::optional<uint32_t> size = NumberAttribute(param, "size");
    const std::optional<uint32_t> offset = NumberAttribute(param, "offset");
    if (!size || !offset) return MitAccessInvalidParameter;
    // WriteMitBytes refuses data longer than the map's size and fills the rest of a longer item
    // with zeros.
    return WriteMitBytes(mitPath, *offset, *size, data, dataLength);
}

// Turns a param's type attributes into the set MatchesType compares. Served are text, signed short
// and long, and unsigned short and char; signed char and unsigned long are refused. All three
// texts must be present, even for a string, which uses only the first. `out` changes only on
// success.
bool BuildMitDataType(const std::string& type, const std::string& elementSigned, const std::string& elementType,
                      MitParamAttributes* out)
{
    if (type.empty() || elementSigned.empty() || elementType.empty() || out == nullptr) {
        MEDIA_FILE_LOG(0, "Invalid argument.");
        return false;
    }
    if (type == "string") {
        *out = {{"type", "string"}};
        return true;
    }
    // Anything other than "signed" is treated as unsigned, and any type other than "string" as an
    // integer. A param with some other value gets a set that differs from its own attributes, so a
    // write with that set ends in a type mismatch.
    const bool isSigned = elementSigned == "signed";
    const bool served = isSigned ? (elementType == "short" || elementType == "long")
                                 : (elementType == "short" || elementType == "char");
    if (!served) {
        MEDIA_FILE_LOG(0, "cannnot get 'Data Type Element'.[DataType:%s, Signed:%s, ElementType:%s]", type.c_str(),
                       elementSigned.c_str(), elementType.c_str());
        return false;
    }
    *out = IntegerType(isSigned ? "signed" : "unsigned", elementType.c_str());
    return true;
}

// Writes `data` into the copy item alone. `itemId` is only checked for being present; the caller
// has already taken the value from that item.
bool WriteMitItemValue(const std::string& mitPath, const std::string& mitMapPath, const std::string& copyId,
                       const std::string& itemId, const uint8_t* data, uint32_t dataLength)
{
    if (mitPath.empty() || mitMapPath.empty() || copyId.empty() || itemId.empty()) {
        MEDIA_FILE_LOG(0, "Invalid argument.");
        return false;
    }
    if (data == nullptr) {
        MEDIA_FILE_LOG(0, "Invalid argument : Write data is nullptr.");
        return false;
    }
    MitParamAttributes param;
    if (MitAccessResult result = GetMitParamById(copyId, mitMapPath, &param); result != MitAccessOk) {
        MEDIA_FILE_LOG(result, "failed to read value from '%s':mit-path(%s).", copyId.c_str(), mitPath.c_str());
        return false;
    }
    MitParamAttributes type;
    // The expected type is built from the copy param itself, so the data is written under whatever
    // served type the map declares for it.
    if (!ParamType(param, &type)) return false;
    if (WriteMitParam(copyId, mitPath, mitMapPath, type, data, dataLength) != MitAccessOk) {
        MEDIA_FILE_LOG(0, "failed to write to MitbinFile: mit-path(%s).", mitPath.c_str());
        return false;
    }
    return true;
}

bool IsMitMapExtendedModel(const std::string& usbProductId)
{
    // The match is exact and case matters: "9B08" is found, "9b08" is not. This fits the four
    // upper-case digits in which the archive's type text is decoded.
    return std::any_of(std::begin(kExtendedModels), std::end(kExtendedModels),
                       [&](const char* model) { return usbProductId == model; });
}

bool ReadLfMitValue(const std::string& mitPath, const std::string& mitMapPath, MIT_DATA* record)
{
    if (mitPath.empty() || mitMapPath.empty() || record == nullptr) {
        MEDIA_FILE_LOG(0, "Invalid argument.");
        return false;
    }
    LineFeedBlock block;
    if (!FindLineFeedBlock(mitPath, mitMapPath, block)) return false;
    // No LF data is a valid state: the call succeeds and the record's area stays as it was.
    if (block.length == 0) return true;
    // The length is a 16-bit number, so this buffer has at most 65535 bytes even for a damaged
    // file.
    std::vector<uint8_t> data(block.length, 0);
    if (ReadMitBytes(mitPath, block.start, block.length, data.data(), block.length) != MitAccessOk) {
        MEDIA_FILE_LOG(0, "failed to read LF_MitValue.MitFile-Path:[%s],OffsetNum:[%u].", mitPath.c_str(), block.start);
        return false;
    }
    // Data longer than the area is not cut, as it is for a write, but refused, with the area
    // cleared so that no earlier values remain in it.
    if (data.size() > sizeof record->engine_feedadj_all) {
        std::memset(record->engine_feedadj_all, 0, sizeof record->engine_feedadj_all);
        MEDIA_FILE_LOG(34, "failed to read LF_MitValue.");
        return false;
    }
    // Only the bytes read are replaced: with a length of 300, bytes 300 to 359 of the area keep
    // what the record held before.
    std::memcpy(record->engine_feedadj_all, data.data(), data.size());
    return true;
}

// The LF data is a row of params lying one behind another, so each is found by its offset and
// written under its own id and type. Every param is a write of its own to the file: when a later
// one fails, the earlier ones stay written, and WriteMitData answers the false result by deleting
// the file.
bool WriteLfMitValue(const std::string& mitPath, const std::string& mitMapPath, const MIT_DATA* record)
{
    if (mitPath.empty() || mitMapPath.empty() || record == nullptr) {
        MEDIA_FILE_LOG(0, "Invalid argument.");
        return false;
    }
    LineFeedBlock block;
    if (!FindLineFeedBlock(mitPath, mitMapPath, block)) return false;
    // The length word comes from the file: the items are written from the
    // 360-byte LF area only, however long the file says the data is.
    constexpr uint32_t kArea = sizeof record->engine_feedadj_all;
    const uint32_t limit = std::min<uint32_t>(block.length, kArea);
    uint64_t offset = block.start;
    // Each round moves on by the param's size. With data starting at 102, a length of 4 and params
    // of 2 bytes, it writes those at 102 and 104 and stops with `written` at 4. A gap between
    // params in the map ends the loop with a failure, as no param starts at the next offset.
    for (uint32_t written = 0; written < limit;) {
        MitParamAttributes param;
        if (offset > UINT32_MAX ||
            GetMitParamByOffset(static_cast<uint32_t>(offset), mitMapPath, &param) != MitAccessOk) {
            MEDIA_FILE_LOG(0, "cannnot get mit-map-element.[Mitmap offset-value:%d]", static_cast<int>(offset));
            return false;
        }
        const std::optional<uint32_t> size = NumberAttribute(param, "size");
        // A size of 0 would never advance the offset, and the loop would not end.
        if (!size || *size == 0) {
            MEDIA_FILE_LOG(0, "cannnot get mit-map-element.[Mitmap offset-value:%d]", static_cast<int>(offset));
            return false;
        }
        MitParamAttributes type;
        if (!ParamType(param, &type)) return false;
        // The last param may reach past the area: with 358 bytes written and a size of 4, only 2
        // bytes are taken from the record, and WriteMitBytes fills the other 2 with zeros.
        const uint32_t length = std::min(*size, kArea - written);
        if (WriteMitParam(Attribute(param, "id"), mitPath, mitMapPath, type, record->engine_feedadj_all + written,
                          length) != MitAccessOk) {
            MEDIA_FILE_LOG(0, "failed to write to MitbinFile: mit-path(%s).", mitPath.c_str());
            return false;
        }
        offset += *size;
        // Held at the size of the area, so that the subtraction above cannot go below zero and
        // wrap.
        written = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{written} + *size, kArea));
    }
    return true;
}

bool WriteScanDelayValue(uint16_t value, const std::string& mitPath, const std::string& mitMapPath)
{
    MitParamAttributes param;
    if (GetMitParamById(kMitScanDelayItem, mitMapPath, &param) != MitAccessOk) {
        MEDIA_FILE_LOG(0, "failed to read value from 'MIT_PROCESS_PRINT_MODE_SCANDELEY':mit-path(%s).",
                       mitPath.c_str());
        return false;
    }
    MitParamAttributes type;
    if (!ParamType(param, &type)) return false;
    // Low byte first, the order ReadTyped expects: 0x0123 is written as 23 01. Splitting the value
    // by hand makes this independent of the machine's byte order.
    const uint8_t bytes[2] = {static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>(value >> 8)};
    // The item needs at least two bytes in the map; a longer one gets zeros behind the value.
    if (WriteMitParam(kMitScanDelayItem, mitPath, mitMapPath, type, bytes, sizeof bytes) != MitAccessOk) {
        MEDIA_FILE_LOG(0, "failed to write to MitbinFile: mit-path(%s).", mitPath.c_str());
        return false;
    }
    return true;
}
