#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The header of a printer's media database: which media the printer holds,
// in which order, which are hidden and the checksum of each. A plain value:
// copies share nothing.
//
// The order, the flags and the checksums are independent containers; the
// operations keep them consistent only where they touch them.
class CPopHeader {
public:
    static constexpr int32_t kShown = 0;
    static constexpr int32_t kHidden = 1;

    // The path of the POP header file the header is read from or written to.
    explicit CPopHeader(std::string path = {});
    CPopHeader(const CPopHeader&) = default;
    CPopHeader(CPopHeader&&) = default;
    CPopHeader& operator=(const CPopHeader&) = default;
    CPopHeader& operator=(CPopHeader&&) = default;
    virtual ~CPopHeader();

    const std::string& GetPath() const { return path_; }

    const std::string& GetDbFormatVer() const { return dbFormatVer_; }
    void SetDbFormatVer(const std::string& version) { dbFormatVer_ = version; }
    int32_t GetPopDbTime() const { return popDbTime_; }
    void SetPopDbTime(int32_t time) { popDbTime_ = time; }
    int32_t GetProductId() const { return productId_; }
    void SetProductId(int32_t productId) { productId_ = productId; }
    // Parses hexadecimal text ("9B01", "0x9b01", " -1A"); false, logged and
    // the id unchanged when the text has no digit or leaves the signed
    // 32-bit range.
    bool SetUsbProductId(const std::string& text);
    int32_t GetMaxMediumNum() const { return maxMediumNum_; }
    void SetMaxMediumNum(int32_t maximum) { maxMediumNum_ = maximum; }

    const std::vector<std::string>& GetMediaOrder() const { return mediaOrder_; }
    // Replaces the order as given (duplicates are not checked).
    void SetMediaOrder(const std::vector<std::string>& order) { mediaOrder_ = order; }
    // Appends a key that is not yet listed while there is room below the
    // maximum; a maximum of 0 admits nothing.
    bool AddMediaKey(const std::string& key);
    bool RemoveMediaKey(const std::string& key);

    // media key -> kShown / kHidden
    const std::map<std::string, int32_t>& GetHiddenFlags() const { return hiddenFlags_; }
    // Inserts unless the key already has a flag (the old flag is kept).
    bool AddHiddenFlag(int32_t flag, const std::string& key);
    bool RemoveHiddenFlag(const std::string& key);

    // media key -> checksum as "%04X" text
    const std::map<std::string, std::string>& GetChecksums() const { return checksums_; }
    // Inserts unless the key already has a checksum.
    bool AddChecksum(const std::string& key, const std::string& checksum);
    bool RemoveChecksum(const std::string& key);

private:
    std::string path_;
    std::string dbFormatVer_;
    int32_t popDbTime_ = 0;
    int32_t productId_ = 0;
    int32_t maxMediumNum_ = 0;
    std::vector<std::string> mediaOrder_;
    std::map<std::string, int32_t> hiddenFlags_;
    std::map<std::string, std::string> checksums_;
};

// Edits of a header; each changes the header only when it succeeds.

// Swaps the key with its predecessor; false when absent or already first.
bool MoveMediaUp(CPopHeader& header, const std::string& key);
// Swaps the key with its successor; false when absent or already last.
bool MoveMediaDown(CPopHeader& header, const std::string& key);
// Flips the key's hidden flag 0 <-> 1; false when it has no flag (or a flag
// that is neither).
bool ToggleMediaVisible(CPopHeader& header, const std::string& key);
