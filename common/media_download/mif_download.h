#pragma once

// The lookup of a model's media-information package in the update list.

#include <cstdint>
#include <string>

class CMifDownload {
public:
    // Results of FindUpdateItem.
    static constexpr int kFound = 0;
    static constexpr int kConversionFailed = 2;
    static constexpr int kBadArgument = 3;
    static constexpr int kListNotRead = 6;
    // The entry's size is empty, or is no number of 32 bits: the entry
    // cannot be downloaded and checked.
    static constexpr int kSizeUnusable = 8;

    CMifDownload() = default;
    virtual ~CMifDownload() = default;

    // The "mif" entry of `model` in the list at `listPath`: its address,
    // size in bytes and version. The out values are written only on
    // success.
    int FindUpdateItem(const std::string& listPath, const std::string& model, std::string* url, uint32_t* size,
                       std::string* version);
};
