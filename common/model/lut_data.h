/*
 * Holds copyable records that remember file paths; nothing here opens the files. A path is set at
 * construction and changes only when the whole object is assigned.
 */
#pragma once

#include <string>
#include <vector>

// A media's image-processing parameter file (RADODA) and its LUT files.
class CLutData {
public:
    explicit CLutData(std::string path = {});
    CLutData(const CLutData&) = default;
    // Declared because the user-declared destructor would otherwise suppress the implicit moves.
    CLutData(CLutData&&) = default;
    CLutData& operator=(const CLutData&) = default;
    CLutData& operator=(CLutData&&) = default;
    virtual ~CLutData();

    const std::string& GetPath() const { return path_; }
    // Returns a copy, so edits take effect only through SetFileList.
    std::vector<std::string> GetFileList() const { return files_; }
    void SetFileList(const std::vector<std::string>& files) { files_ = files; }

private:
    std::string path_;
    std::vector<std::string> files_;
};

// One ICC profile of a media.
class CIccData {
public:
    explicit CIccData(std::string path = {});
    CIccData(const CIccData&) = default;
    CIccData(CIccData&&) = default;
    CIccData& operator=(const CIccData&) = default;
    CIccData& operator=(CIccData&&) = default;
    virtual ~CIccData();

    const std::string& GetPath() const { return path_; }

private:
    std::string path_;
};
