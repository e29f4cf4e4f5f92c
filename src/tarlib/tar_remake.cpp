// Rewriting an archive with its members in a prescribed order and the remake
// info in the first header.
#include <cerrno>

#include "platform/atomic_file.h"
#include "src/shared/comlib_log.h"
#include "src/tarlib/tar_archive.h"
#include "src/tarlib/tar_header.h"
#include "src/tarlib/tar_io.h"

namespace tarlib {

namespace {

// For each pattern in turn: first the remaining folders whose whole name
// holds it, then the remaining members whose last path element holds it.
// The members no pattern placed follow in their old order.
int sortArchivedFileInfoList(const std::vector<std::string>& patterns, const TargetFileInfoList& list,
                             TargetFileInfoList* sorted, size_t* numSortedItem)
{
    // Refusing an empty list also protects remakeTarFile, which takes sorted.front() after this
    // succeeds.
    if (list.empty() || sorted == nullptr || numSortedItem == nullptr) {
        COMLIB_LOG(L'e', static_cast<uint32_t>(kTarFailure),
                   "parameter is empty or NULL. size of archivedFileInfoList[%zu], pSortedArchivedFileInfoList[%p], "
                   "pNumSortedItem[%p]",
                   list.size(), static_cast<void*>(sorted), static_cast<void*>(numSortedItem));
        return kTarFailure;
    }
    // Marks the members already placed, so each goes out exactly once, under the first pattern
    // that matches it.
    std::vector<bool> placed(list.size(), false);
    // Each pass scans the whole list from the start, so members placed by the same pass keep their
    // archive order.
    auto take = [&](auto&& matches) {
        for (size_t i = 0; i < list.size(); ++i) {
            if (!placed[i] && matches(list[i])) {
                placed[i] = true;
                sorted->push_back(list[i]);
            }
        }
    };
    // With the pattern "icon" and the members "app/", "app/main", "app/icons/", "app/icons/a.png"
    // and "app/icon.png", the first pass places "app/icons/" and the second "app/icon.png".
    // "a.png" doesn't match, since only its last element is compared. An empty pattern matches
    // everything.
    for (const std::string& pattern : patterns) {
        take([&](const TargetFileInfo& entry) {
            return entry.archiveInfo.isDirectory && entry.archiveInfo.pathForHeader.find(pattern) != std::string::npos;
        });
        take([&](const TargetFileInfo& entry) {
            return GetLastPathElement(entry.archiveInfo.pathForHeader).find(pattern) != std::string::npos;
        });
    }
    *numSortedItem = sorted->size();
    // Runs after the count is taken, so that numSortedItem covers only what the patterns placed.
    // That count is the size of `sorted`, which must therefore come in empty.
    take([](const TargetFileInfo&) { return true; });
    return kTarOk;
}

// Length of the first `count` members: headers and padded data.
uint64_t getTargetOffsetInTar(const TargetFileInfoList& list, size_t count)
{
    // With 512-byte blocks, a folder and a file of 700 bytes give 512 + (512 + 1024) = 2048. A
    // count of 0, when no pattern matched, gives 0.
    uint64_t offset = 0;
    for (size_t i = 0; i < count && i < list.size(); ++i) offset += kBlockSize + header::PaddedSize(list[i].size);
    return offset;
}

// Writes the members in the order of `sorted`, taking each header from the list and the data from
// the source. Changes made to a header in the list thus reach the output.
int copySortedTarFile(const std::string& sourcePath, const TargetFileInfoList& sorted, const std::string& destPath)
{
    if (sourcePath.empty() || sorted.empty()) {
        COMLIB_LOG(L'e', static_cast<uint32_t>(kTarFailure),
                   "parameter is empty. sourcePath[%s], size of archivedFileInfoList[%zu], size of "
                   "sortedArchivedFileInfoList[%zu]",
                   sourcePath.c_str(), sorted.size(), sorted.size());
        return kTarFailure;
    }
    io::FilePtr source = io::OpenFile(sourcePath, "rb");
    if (!source) {
        COMLIB_LOG(L'e', static_cast<uint32_t>(kTarFailure), "_wfopen_s() failed. sourcePath[%s]", sourcePath.c_str());
        return kTarFailure;
    }
    // Must come before the first read or seek on the stream. The copy jumps between members, and a
    // stream buffer would read ahead only to throw the bytes away.
    std::setvbuf(source.get(), nullptr, _IONBF, 0);
    // The output replaces the destination only when it is complete, so the
    // destination may be the source itself.
    platform::AtomicFileWriter output(destPath);
    if (!output.Open()) {
        const int result = io::LookupResult(output.Error(), kTarFailure);
        COMLIB_LOG(L'e', static_cast<uint32_t>(result), "_wfopen_s() failed. destPath[%s]", destPath.c_str());
        return result;
    }
    auto write = [&output](const unsigned char* bytes, size_t count) { return output.Write(bytes, count); };
    io::CopyBuffer buffer = io::NewCopyBuffer();
    for (const TargetFileInfo& entry : sorted) {
        if (!write(entry.header.data(), kBlockSize)) {
            COMLIB_LOG(L'e', static_cast<uint32_t>(kTarFailure), "fwrite() failed. returned %zu", size_t{0});
            return kTarFailure;
        }
        // A member without data has no data blocks either, so the next header follows at once.
        if (entry.size == 0) continue;
        // dataOffset still refers to the source archive, where the members lie in their old order,
        // so each copy needs its own seek.
        if (fseeko(source.get(), static_cast<off_t>(entry.dataOffset), SEEK_SET) != 0) {
            COMLIB_LOG(L'e', static_cast<uint32_t>(kTarFailure), "fseek() failed.");
            return kTarFailure;
        }
        if (int result = io::CopyData(source.get(), entry.size, true, buffer.get(), write); result != kTarOk) {
            return result;
        }
    }
    // Two zero blocks end the archive; ReadHeaders returns kTarOk only at the second one. The copy
    // buffer is reused for them and must hold at least that much. Commit() is reached only if this
    // last write succeeded.
    std::fill(buffer.get(), buffer.get() + 2 * kBlockSize, 0);
    if (!write(buffer.get(), 2 * kBlockSize) || !output.Commit()) {
        COMLIB_LOG(L'e', static_cast<uint32_t>(kTarFailure), "fwrite() failed. returned %zu", size_t{0});
        return kTarFailure;
    }
    return kTarOk;
}

}  // namespace

// The source is read twice: once for all headers, which give the new order and the remake info,
// and once for the data. Nothing is written before the order and the info are settled.
int remakeTarFile(const std::string& sourcePath, const std::string& destPath, const std::vector<std::string>& patterns,
                  unsigned tarFormatVer)
{
    COMLIB_LOG(L'd', 0, "remakeTarFile() start.");
    if (int result = io::checkTarFile(sourcePath); result != kTarOk) {
        COMLIB_LOG(L'e', static_cast<uint32_t>(result), "checkTarFile() failed. sourcePath[%s]", sourcePath.c_str());
        return result;
    }
    TargetFileInfoList list;
    if (int result = io::getTarHeader(sourcePath, &list); result != kTarOk) {
        COMLIB_LOG(L'e', static_cast<uint32_t>(result), "getTarHeader() failed. sourcePath[%s]", sourcePath.c_str());
        return result;
    }
    TargetFileInfoList sorted;
    size_t numSorted = 0;
    if (int result = sortArchivedFileInfoList(patterns, list, &sorted, &numSorted); result != kTarOk) {
        COMLIB_LOG(L'e', static_cast<uint32_t>(result), "sortArchivedFileInfoList() failed.");
        return result;
    }
    // The length of the members placed by patterns, which lie together at the front of the new
    // archive. It is also the offset of the first member that no pattern placed.
    const uint64_t sortedSize = getTargetOffsetInTar(sorted, numSorted);
    // Passes the header inside `sorted` itself, and must run before the copy, which writes the
    // headers from that list. The member now in front may not have been first in the source.
    if (int result = header::setRemakeInfo(sortedSize, tarFormatVer, sorted.front().header); result != kTarOk) {
        COMLIB_LOG(L'e', static_cast<uint32_t>(result), "setRemakeInfo() failed. sortedSize[%llu] tarFormatVer[%u]",
                   static_cast<unsigned long long>(sortedSize), tarFormatVer);
        return result;
    }
    if (int result = copySortedTarFile(sourcePath, sorted, destPath); result != kTarOk) {
        COMLIB_LOG(L'e', static_cast<uint32_t>(result), "copySortedTarFile() failed. destPath[%s]", destPath.c_str());
        return result;
    }
    COMLIB_LOG(L'd', 0, "remakeTarFile() end.");
    return kTarOk;
}

}  // namespace tarlib
