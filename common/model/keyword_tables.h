#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// The key words of the program's files, protocols and logs. Code names an
// entry by number and looks its text up; the tables never change.

struct KeywordRow {
    int32_t id;
    std::string_view name;
};

// The text of the first row with `id`; the empty text when no row has it.
std::string LookupKeyword(std::span<const KeywordRow> table, int32_t id);

// Element names of an entry of the server's media-package update list.
extern const std::array<KeywordRow, 6> MediaPackageKeyTable;
// Keys of a printer-connection entry ("updata_time" is the stored spelling).
extern const std::array<KeywordRow, 11> PrinterInfoKeyTable;
// Print purpose id -> purpose word of a test print.
extern const std::array<KeywordRow, 4> TestPrintPurposeTable;
extern const std::array<KeywordRow, 3> DriverInfoKeyTable;
// Language id -> three-letter code of the user-interface language resources.
extern const std::array<KeywordRow, 10> UiLanguageCodeTable;

// The print purposes of the HMI settings tree. A mask of -1 ("all") is
// matched by code only and never takes part in bit tests.
struct PrintPurposeMaskRow {
    int16_t mask;
    std::string_view name;
    int32_t id;
};
extern const std::array<PrintPurposeMaskRow, 5> PrintPurposeMaskTable;

// Labels of the custom-media setting log, blank-padded to the log's label
// column; the row order is the line order of the log.
inline constexpr size_t kCctLogLabelWidth = 28;

class CctLogLabel {
public:
    // Labels longer than the column do not compile.
    template <size_t N>
    consteval CctLogLabel(const char (&label)[N]) : text_{} {
        static_assert(N - 1 <= kCctLogLabelWidth, "label wider than the log's label column");
        for (size_t i = 0; i < kCctLogLabelWidth; ++i) {
            text_[i] = i < N - 1 ? label[i] : ' ';
        }
    }
    constexpr std::string_view View() const { return {text_.data(), kCctLogLabelWidth}; }

private:
    std::array<char, kCctLogLabelWidth> text_;
};

struct CctSettingLogKeyRow {
    int32_t id;
    CctLogLabel label;
};
extern const std::array<CctSettingLogKeyRow, 30> CctSettingLogKeyTable;

// A text file of this name in a given folder, when readable, holds the
// address of the media-package list.
inline constexpr std::string_view MediaPackageUrlFileName = "tmrq_url.txt";
// Used when that file is missing or unreadable: the list's path on the
// download service's host, which is a setting (DownloadServiceUrl); the
// built-in address is the one with the default host.
inline constexpr std::string_view MediaPackageListPath = "/tmrq/wq/wqs/lfp/tvl/pxml_tvl.xml";
extern const std::string_view DefaultDownloadHost;
extern const std::string_view DefaultMediaPackageListUrl;

// Usage-reporting consent file and its keys and values.
inline constexpr std::string_view ConsentFileName = "Metrova.ini";
inline constexpr std::string_view ConsentLicenseAgreementKey = "LicenseAgreement";
inline constexpr std::string_view ConsentAgreementVersionKey = "AgreementVersion";
inline constexpr std::string_view ConsentAgreed = "1";
inline constexpr std::string_view ConsentNotAgreed = "0";
