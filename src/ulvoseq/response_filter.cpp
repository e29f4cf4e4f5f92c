/*
 * Reads a printer's answer and stores data in new files. A filter holds the documents of one
 * exchange together with the session whose library has to free them; searches return pointers into
 * those documents, so a result is valid only until they are released. The documents must therefore
 * go back to the library before their session is destroyed. When a filter holds no documents, it
 * can read those of another filter without owning them. The result, detail and data size queries
 * all rest on the same element search.
 */
#include "src/ulvoseq/response_filter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <new>

#include "platform/atomic_file.h"
#include "platform/profile.h"
#include "src/morlet/morlet_mng.h"
#include "src/shared/comlib_log.h"

namespace {

// Read by GetResponseResult and also the default name when a search is given none.
constexpr const char* kResponseName = "ulvo:response";

// Compares without case. Null matches nothing, not even another null.
bool NameEquals(const char* a, const char* b)
{
    return a != nullptr && b != nullptr && platform::EqualsNoCase(a, b);
}

// Within an element, matching attributes come first, then the element, then the matches among its
// children. The order matters because callers take the first entry: an attribute wins over its
// element of the same name.
void CollectByName(const transport_node_t* element, const char* name, NodeRefs& out)
{
    if (element->attributes == nullptr) return;
    for (uint32_t i = 0; i < element->attributeCount; ++i) {
        if (NameEquals(element->attributes[i].name, name)) out.push_back(&element->attributes[i]);
    }
    if (NameEquals(element->name, name)) out.push_back(element);
    if (element->children == nullptr) return;
    for (uint32_t i = 0; i < element->childCount; ++i) CollectByName(&element->children[i], name, out);
}

// Like CollectByName but without attributes. A parent precedes its descendants, and a match does
// not stop the descent.
void CollectNodes(const transport_node_t* node, const char* name, NodeRefs& out)
{
    if (NameEquals(node->name, name)) out.push_back(node);
    if (node->children == nullptr) return;
    for (uint32_t i = 0; i < node->childCount; ++i) CollectNodes(&node->children[i], name, out);
}

// Records the parent of each element below `element` by address. Attributes get no entry, nor does
// `element` itself, which BuildParentMap adds.
void MapChildren(const transport_node_t* element, std::map<const transport_node_t*, const transport_node_t*>& map)
{
    if (element->children == nullptr) return;
    for (uint32_t i = 0; i < element->childCount; ++i) {
        map[&element->children[i]] = element;
        MapChildren(&element->children[i], map);
    }
}

// A string_view must not be built from null. As a result, null and empty texts compare as equal.
std::string_view TextOrEmpty(const char* text)
{
    return text != nullptr ? std::string_view(text) : std::string_view();
}

}  // namespace

// Checks for null once, so that the recursion need not. The entries point into the searched tree
// and own nothing.
NodeRefs CollectElementsByName(const transport_node_t* element, const char* name)
{
    NodeRefs out;
    if (element != nullptr && name != nullptr) CollectByName(element, name, out);
    return out;
}

NodeRefs CollectElementNodesByName(const transport_node_t* node, const char* name)
{
    NodeRefs out;
    if (node != nullptr && name != nullptr) CollectNodes(node, name, out);
    return out;
}

// Compares without case, so "outofrange" gives kNgOutOfRange. Null and the empty text both mean
// that no detail was given; an unknown text gives kFailure, the code that "NotStart" and a few
// other rows share.
uint32_t ResponseDetailCode(const char* detail)
{
    struct Entry {
        const char* text;
        uint32_t code;
    };
    static const Entry kDetails[] = {
        {"", resultcode::kNgNoDetail},
        {"ParameterError", resultcode::kNgParameterError},
        {"NotSupportService", resultcode::kNgNotSupported},
        {"NotSupportOperation", resultcode::kNgNotSupported},
        {"NotStart", resultcode::kFailure},
        {"IllegalJobID", resultcode::kNgIllegalJobId},
        {"IllegalOperation", resultcode::kFailure},
        {"AuthenticationError", resultcode::kNgAuthenticationError},
        {"AuthenticationSettingRequired", resultcode::kNgAuthenticationSettingRequired},
        {"OutOfRange", resultcode::kNgOutOfRange},
        {"Suspended", resultcode::kNgSuspended},
        {"DeviceUseOtherJob", resultcode::kNgDeviceUseOtherJob},
        {"AlreadyStart", resultcode::kFailure},
        {"Wakeup", resultcode::kNgWakeup},
        {"Initializing", resultcode::kNgInitializing},
        {"ShuttingDown", resultcode::kNgShuttingDown},
    };
    if (detail == nullptr) return resultcode::kNgNoDetail;
    for (const Entry& entry : kDetails) {
        if (platform::EqualsNoCase(detail, entry.text)) return entry.code;
    }
    return resultcode::kFailure;
}

// ---- CResponseFilter ----

CResponseFilter::CResponseFilter() = default;

CResponseFilter::~CResponseFilter()
{
    // Documents first: destroying the session may unload the library that
    // frees them.
    FreeResponse();
    pairs_.reset();
    if (ownsSession_) DestroySession();
}

// Clears the pointer but not ownsSession_, so a session attached afterwards is owned as well.
void CResponseFilter::DestroySession()
{
    delete session_;
    session_ = nullptr;
}

uint32_t CResponseFilter::ExtractValueText(std::string&)
{
    return 0;
}

int CResponseFilter::ExtractValueNumber(const char*)
{
    return 0;
}

// An element without a value counts as absent, the same as no element at all. "OK" and "NG" are
// accepted in either case.
int CResponseFilter::GetResponseResult()
{
    const char* value = GetElementValue(kResponseName);
    if (value == nullptr) return kResponseAbsent;
    if (platform::EqualsNoCase(value, "OK")) return kResponseOk;
    if (platform::EqualsNoCase(value, "NG")) return kResponseNg;
    return kResponseOther;
}

// A missing detail arrives as null and gives kNgNoDetail.
uint32_t CResponseFilter::GetResponseDetailCode()
{
    return ResponseDetailCode(GetResponseDetail());
}

const char* CResponseFilter::GetResponseDetail()
{
    return GetElementValue("ulvo:response_detail");
}

const char* CResponseFilter::GetJobId()
{
    return GetElementValue("ulvo:jobID");
}

// Null means either that no element matched or that the match has no value. With a child criterion
// the text is still that of the outer element. It belongs to the documents and must be copied to
// outlive them.
const char* CResponseFilter::GetElementValue(const char* name, const char* childName, const char* childValue)
{
    const transport_node_t* element = nullptr;
    if (FindElement(&element, name, childName, childValue) != kElementFound || element == nullptr) return nullptr;
    return element->value;
}

const char* CResponseFilter::GetResultElementName()
{
    return kResponseName;
}

// Hands the documents to the library of the session, which has to free what it allocated. The
// pointers are cleared on each path, so a second call cannot release the same documents again.
// Borrowed secondary documents are left alone.
void CResponseFilter::FreeResponse()
{
    if (session_ != nullptr) {
        platform::DynamicLibrary* library = session_->Library();
        if (library == nullptr) {
            if (documents_ != nullptr) COMLIB_LOG('e', 0, "dll handle is lost.");
        } else {
            // The library is loaded at run time, so its function is looked up by name.
            auto* release = reinterpret_cast<PFN_freeCommandResponse>(library->Symbol("freeCommandResponse"));
            if (release == nullptr) {
                COMLIB_LOG('e', static_cast<uint32_t>(errno), "failed to get procaddress for freeCommandResponse.");
            } else {
                release(documents_, documentCount_);
            }
        }
    }
    documents_ = nullptr;
    documentCount_ = 0;
}

void CResponseFilter::AttachResponse(cmdspec_t* documents, uint32_t count, CMorletMng* session)
{
    // The held documents go back to the library they came from, while it is
    // still loaded.
    FreeResponse();
    // A session passed in again must not be deleted. If the old one was owned, the flag stays set
    // and the new one is owned too.
    if (session != session_ && ownsSession_) DestroySession();
    session_ = session;
    documents_ = documents;
    documentCount_ = count;
}

// Unlike FreeResponse, this forgets the documents without handing them to the library. A session
// that is not owned stays attached.
void CResponseFilter::Detach()
{
    if (ownsSession_) DestroySession();
    documents_ = nullptr;
    documentCount_ = 0;
}

// Ownership can be claimed only while a session is attached, but given up at any time. Once owned,
// the session is deleted by the filter, so nobody else may delete it.
bool CResponseFilter::SetOwnsSession(bool owns)
{
    if (owns && session_ == nullptr) return false;
    ownsSession_ = owns;
    return true;
}

int CResponseFilter::ReservedHook()
{
    return 0;
}

void CResponseFilter::ClearNodeList()
{
    pairs_.reset();
}

void CResponseFilter::SetNodeList(std::unique_ptr<PairList> list)
{
    pairs_ = std::move(list);
}

// Fills a new list and swaps it in at the end, so a failure leaves the former list in place.
// Without documents the result is an empty list and success.
uint32_t CResponseFilter::BuildNodeList()
{
    auto list = std::unique_ptr<PairList>(new (std::nothrow) PairList);
    if (!list) return resultcode::kNoMemory;
    try {
        // Only the first document goes into the list.
        CollectTopLevelPairs(list.get(), 0);
    } catch (const std::bad_alloc&) {
        return resultcode::kNoMemory;
    }
    pairs_ = std::move(list);
    return 0;
}

const PairList* CResponseFilter::GetNodeList() const
{
    return pairs_.get();
}

// Appends the direct parameters of one held document, without their children or attributes;
// missing texts become empty. Borrowed documents are not consulted.
void CResponseFilter::CollectTopLevelPairs(PairList* list, uint32_t documentIndex)
{
    if (list == nullptr || documents_ == nullptr || documentIndex >= documentCount_) return;
    const cmdspec_t& document = documents_[documentIndex];
    if (document.params == nullptr) return;
    for (uint32_t i = 0; i < document.paramCount; ++i) {
        const transport_node_t& element = document.params[i];
        list->emplace_back(std::string(TextOrEmpty(element.name)), std::string(TextOrEmpty(element.value)));
    }
}

// Joins the data of the documents in two passes, first the sum, then the copy. Blocks of 100, 0
// and 50 bytes give a size of 150, with copies at offsets 0 and 100. On failure `size` is left as
// it was.
std::unique_ptr<uint8_t[]> CResponseFilter::GetApplicationData(uint32_t* size)
{
    if (size == nullptr) return nullptr;
    // 64 bits, because the sum of several 32-bit sizes could wrap and make the buffer too small.
    uint64_t total = 0;
    const uint32_t count = GetResponseCount();
    for (uint32_t i = 0; i < count; ++i) {
        const cmdspec_t* document = GetResponseNode(i);
        if (document != nullptr && document->appData != nullptr) total += document->appDataSize;
    }
    // Sizes come from the printer; a sum beyond 32 bits cannot be handed out.
    if (total > UINT32_MAX) return nullptr;
    // At least one byte is allocated, so an answer without data gives a buffer and size 0, while
    // null stays the sign of failure.
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[total == 0 ? 1 : total]);
    if (!buffer) return nullptr;
    size_t offset = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const cmdspec_t* document = GetResponseNode(i);
        // Apart from size 0, which adds nothing, this has to skip the same documents as the first
        // pass; otherwise the copies would run past the buffer.
        if (document == nullptr || document->appData == nullptr || document->appDataSize == 0) continue;
        std::memcpy(buffer.get() + offset, document->appData, document->appDataSize);
        offset += document->appDataSize;
    }
    *size = static_cast<uint32_t>(total);
    return buffer;
}

// Takes over the other filter's pointer and count as they are now, without ownership. The other
// filter has to keep its documents for as long as this one reads them. Null ends the borrowing.
void CResponseFilter::SetExtraResponse(CResponseFilter* other)
{
    secondaryDocuments_ = other != nullptr ? other->documents_ : nullptr;
    secondaryCount_ = other != nullptr ? other->documentCount_ : 0;
}

// Goes through the documents in order and stops at the first match. kNoResponse means there was
// nothing to search, kElementNotFound that the search found nothing; in both cases `out` keeps its
// value.
int CResponseFilter::FindElement(const transport_node_t** out, const char* name, const char* childName,
                                 const char* childValue)
{
    if (GetResponseNode(0) == nullptr) return kNoResponse;
    const uint32_t count = GetResponseCount();
    for (uint32_t i = 0; i < count; ++i) {
        const cmdspec_t* document = GetResponseNode(i);
        if (document == nullptr || document->params == nullptr) continue;
        for (uint32_t j = 0; j < document->paramCount; ++j) {
            if (FindMatchingElement(&document->params[j], out, name, childName, childValue) == kElementFound)
                return kElementFound;
        }
    }
    return kElementNotFound;
}

// Despite the name, the element itself and its attributes can match as well. Null means no match
// or a match without a value.
const char* CResponseFilter::FindDescendantValue(const transport_node_t* element, const char* name)
{
    NodeRefs matches = CollectElementsByName(element, name);
    return matches.empty() ? nullptr : matches.front()->value;
}

const cmdspec_t* CResponseFilter::GetResponseNode(uint32_t index)
{
    if (documents_ != nullptr && index < documentCount_) return &documents_[index];
    if (secondaryDocuments_ != nullptr && index < secondaryCount_) return &secondaryDocuments_[index];
    return nullptr;
}

// The size of one set, not the sum: with two held and three borrowed documents it is 2. Loops over
// this count reach the borrowed ones only when none are held.
uint32_t CResponseFilter::GetResponseCount()
{
    if (documents_ != nullptr) return documentCount_;
    if (secondaryDocuments_ != nullptr) return secondaryCount_;
    return 0;
}

int CResponseFilter::FindMatchingElement(const transport_node_t* element, const transport_node_t** out,
                                         const char* name, const char* childName, const char* childValue)
{
    if (element == nullptr) return kElementNotFound;
    if (name == nullptr) name = GetResultElementName();
    NodeRefs candidates = CollectElementsByName(element, name);
    // Without a child criterion the first candidate is enough.
    if (childName == nullptr && childValue == nullptr) {
        if (candidates.empty()) return kElementNotFound;
        if (out != nullptr) *out = candidates.front();
        return kElementFound;
    }
    // A missing value is compared as an empty text, so a child name alone matches only a child
    // whose value is empty. A child value alone finds nothing, as the search for a null name
    // returns no elements.
    const std::string_view wanted = TextOrEmpty(childValue);
    for (const transport_node_t* candidate : candidates) {
        // The candidate itself and its attributes are searched too. Names are compared without
        // case, values exactly.
        for (const transport_node_t* child : CollectElementsByName(candidate, childName)) {
            if (TextOrEmpty(child->value) == wanted) {
                // Gives the candidate, not the child that met the condition.
                if (out != nullptr) *out = candidate;
                return kElementFound;
            }
        }
    }
    return kElementNotFound;
}

// Top-level elements map to null, so a key with null is a root and a missing key is not a known
// element. Attributes returned by CollectElementsByName have no key. The map holds addresses and
// is void once the documents are released.
std::map<const transport_node_t*, const transport_node_t*> CResponseFilter::BuildParentMap()
{
    std::map<const transport_node_t*, const transport_node_t*> map;
    const uint32_t count = GetResponseCount();
    for (uint32_t i = 0; i < count; ++i) {
        const cmdspec_t* document = GetResponseNode(i);
        if (document == nullptr || document->params == nullptr) continue;
        for (uint32_t j = 0; j < document->paramCount; ++j) {
            map[&document->params[j]] = nullptr;
            MapChildren(&document->params[j], map);
        }
    }
    return map;
}

// ---- CDataSizeFilter ----

CDataSizeFilter::~CDataSizeFilter() = default;

// Separates a missing value from an empty one by code, and changes `out` only on success. The text
// is not checked for being a number.
uint32_t CDataSizeFilter::ExtractValueText(std::string& out)
{
    const char* value = GetElementValue("ulvo:datasize");
    if (value == nullptr) return resultcode::kValueMissing;
    if (value[0] == '\0') return resultcode::kValueEmpty;
    out = value;
    return 0;
}

// ---- CResponseWriter ----

namespace {

// Groups errno values into result codes: a read-only file system counts as denied access, an
// exhausted quota as a full disk. Only errors without a group are logged here.
uint32_t MapWriteError(int error)
{
    switch (error) {
    case 0: return 0;
    case ENOMEM: return resultcode::kNoMemory;
    case EACCES:
    case EPERM:
    case EROFS: return resultcode::kWriteAccessDenied;
    case ENOSPC:
    case EDQUOT: return resultcode::kWriteDiskFull;
    default:
        COMLIB_LOG('e', static_cast<uint32_t>(error), "unexpected error in CResponseWriter::write.");
        return resultcode::kFailure;
    }
}

}  // namespace

// Creates a new file or leaves none behind: an error after the open removes it again. Size 0 is
// allowed and gives an empty file.
uint32_t CResponseWriter::write(const char* path, const void* data, uint32_t size)
{
    if (path == nullptr) {
        COMLIB_LOG('e', 0, "path is null in CResponseWriter::write.");
        return resultcode::kNullArgument;
    }
    if (data == nullptr) {
        COMLIB_LOG('e', 0, "data is null in CResponseWriter::write.");
        return resultcode::kNullArgument;
    }
    struct stat existing {};
    // lstat does not follow links, so a symbolic link counts as an existing file even if its
    // target is missing.
    if (::lstat(path, &existing) == 0) return resultcode::kWriteFileExists;

    const std::filesystem::path target(path);
    // A path such as "out/" has no file name and is refused here.
    if (target.native().size() >= 4096 || !target.has_filename()) {
        COMLIB_LOG('e', 0, "admbase::extractDirectory(%s) failed.", path);
        return resultcode::kFailure;
    }
    std::filesystem::path folder = target.parent_path();
    // A bare name such as "a.bin" has an empty parent path, which is_directory would not accept;
    // it means the current folder.
    if (folder.empty()) folder = ".";
    std::error_code folderError;
    // The overload with an error code does not throw; a folder that cannot be examined is reported
    // as missing.
    if (!std::filesystem::is_directory(folder, folderError)) return resultcode::kWriteNoFolder;

    // O_EXCL: a file that appears meanwhile is not overwritten either.
    int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        // Saved at once, because later calls such as the logging may change errno.
        int error = errno;
        COMLIB_LOG('e', static_cast<uint32_t>(error), "fopen error in CResponseWriter::write.");
        return MapWriteError(error);
    }

    // A non-zero result skips the write loop and then takes the same path as a real write error:
    // close, map, remove.
    int error = platform::InjectedWriteFault(target, 0, size);
    const auto* bytes = static_cast<const uint8_t*>(data);
    size_t left = size;
    // write may accept fewer bytes than asked: if 4 of 10 are taken, the next round sends the
    // remaining 6 from offset 4. An interrupted call is simply repeated.
    while (error == 0 && left > 0) {
        ssize_t written = ::write(fd, bytes, left);
        if (written < 0) {
            if (errno == EINTR) continue;
            error = errno;
        } else {
            bytes += written;
            left -= static_cast<size_t>(written);
        }
    }
    if (error != 0) COMLIB_LOG('e', static_cast<uint32_t>(error), "fwrite error in CResponseWriter::write.");
    // close can be the first to report a failed write, so its error counts, but it does not
    // replace an earlier one.
    if (::close(fd) != 0) {
        if (error == 0) error = errno;
        COMLIB_LOG('e', static_cast<uint32_t>(errno), "fclose error in CResponseWriter::write.");
    }
    uint32_t result = MapWriteError(error);
    // Removes only what this call created, since O_EXCL ruled out an existing file. A remaining
    // partial file would also make the next try end with kWriteFileExists.
    if (result != 0) ::unlink(path);
    return result;
}
