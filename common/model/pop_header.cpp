/*
 * Keeps a printer's media list in memory: the ordered keys in one container, the hidden flags and
 * checksums in two maps under the same keys. Changing one container leaves the other two alone, so
 * a caller that adds or drops a medium calls the matching method for each. The free functions at
 * the end build the changed order or header in a copy and store it back once the edit is known to
 * be possible.
 */
#include "common/model/pop_header.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <utility>

#include "common/model/model_log.h"

CPopHeader::CPopHeader(std::string path) : path_(std::move(path)) {}

CPopHeader::~CPopHeader() = default;

bool CPopHeader::SetUsbProductId(const std::string& text) {
    // strtol semantics: leading blanks, a sign and "0x" are accepted, the
    // parse stops at the first character that is no hexadecimal digit.
    const char* begin = text.c_str();
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would make
    // good text fail.
    errno = 0;
    const long long value = std::strtoll(begin, &end, 16);
    // The wide type lets the range check see the real number: "80000000" parses to 2147483648,
    // above INT32_MAX, and is refused instead of turning negative.
    if (end == begin || errno == ERANGE || value < INT32_MIN || value > INT32_MAX) {
        WriteModelLog(0, __FILE__, __LINE__, 0, "Failed to convert string(" + text + ") to long type.");
        return false;
    }
    productId_ = static_cast<int32_t>(value);
    return true;
}

bool CPopHeader::AddMediaKey(const std::string& key) {
    // A listed key is refused before the room is looked at. With a maximum of 2 and two keys
    // listed, 2 >= 2 refuses the third.
    if (std::find(mediaOrder_.begin(), mediaOrder_.end(), key) != mediaOrder_.end()) {
        return false;
    }
    // Compared as unsigned 32-bit numbers: a negative maximum admits
    // (practically) everything, a maximum of 0 nothing.
    if (static_cast<uint32_t>(mediaOrder_.size()) >= static_cast<uint32_t>(maxMediumNum_)) {
        return false;
    }
    mediaOrder_.push_back(key);
    return true;
}

bool CPopHeader::RemoveMediaKey(const std::string& key) {
    auto it = std::find(mediaOrder_.begin(), mediaOrder_.end(), key);
    if (it == mediaOrder_.end()) {
        return false;
    }
    // Erases the first match; a duplicate brought in by SetMediaOrder stays.
    mediaOrder_.erase(it);
    return true;
}

bool CPopHeader::AddHiddenFlag(int32_t flag, const std::string& key) {
    return hiddenFlags_.emplace(key, flag).second;
}

bool CPopHeader::RemoveHiddenFlag(const std::string& key) {
    return hiddenFlags_.erase(key) != 0;
}

bool CPopHeader::AddChecksum(const std::string& key, const std::string& checksum) {
    return checksums_.emplace(key, checksum).second;
}

bool CPopHeader::RemoveChecksum(const std::string& key) {
    return checksums_.erase(key) != 0;
}

bool MoveMediaUp(CPopHeader& header, const std::string& key) {
    std::vector<std::string> order = header.GetMediaOrder();
    auto it = std::find(order.begin(), order.end(), key);
    if (it == order.end() || it == order.begin()) {
        return false;
    }
    std::iter_swap(it - 1, it);
    header.SetMediaOrder(order);
    return true;
}

bool MoveMediaDown(CPopHeader& header, const std::string& key) {
    std::vector<std::string> order = header.GetMediaOrder();
    auto it = std::find(order.begin(), order.end(), key);
    if (it == order.end() || it + 1 == order.end()) {
        return false;
    }
    std::iter_swap(it, it + 1);
    header.SetMediaOrder(order);
    return true;
}

bool ToggleMediaVisible(CPopHeader& header, const std::string& key) {
    auto it = header.GetHiddenFlags().find(key);
    if (it == header.GetHiddenFlags().end()) {
        return false;
    }
    const int32_t flag = it->second;
    if (flag != CPopHeader::kShown && flag != CPopHeader::kHidden) {
        return false;
    }
    CPopHeader copy = header;
    copy.RemoveHiddenFlag(key);
    // The old flag has to be removed first, because AddHiddenFlag keeps an existing one and the
    // flip would be lost.
    copy.AddHiddenFlag(flag == CPopHeader::kShown ? CPopHeader::kHidden : CPopHeader::kShown, key);
    header = std::move(copy);
    return true;
}
