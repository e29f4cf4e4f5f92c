#pragma once

#include <map>
#include <string>
#include <vector>

// The reference POP that a media package may carry: per media group and ink
// the calibration pattern id and the files of a calibration reference.
class CReferencePOP {
public:
    CReferencePOP(std::string sourcePath = {}, std::string archivePath = {}, std::string folder = {},
                  std::string packageFolderKey = {});
    CReferencePOP(const CReferencePOP&) = default;
    CReferencePOP(CReferencePOP&&) = default;
    CReferencePOP& operator=(const CReferencePOP&) = default;
    CReferencePOP& operator=(CReferencePOP&&) = default;
    virtual ~CReferencePOP();

    // The reference-POP file of the package it came from.
    const std::string& GetSourcePath() const { return sourcePath_; }
    // The copy of "ReferencePop.tar" in the media folder.
    const std::string& GetArchivePath() const { return archivePath_; }
    // The folder the archive was spread into ("ReferencePop").
    const std::string& GetFolderPath() const { return folder_; }
    // The USB product id text naming the model's package folder in the data
    // folder, when taken from the package store.
    const std::string& GetPackageFolderKey() const { return packageFolderKey_; }
    // The calibration-pattern-id table read last.
    const std::string& GetPatternIdFilePath() const { return patternIdFilePath_; }
    // Stored (substituted) ink folder name -> paths of the files under it.
    const std::map<std::string, std::vector<std::string>>& GetInkFiles() const { return inkFiles_; }
    // "med_gr" + group + "_ink_" + ink -> calibration pattern id.
    const std::map<std::string, std::string>& GetPatternIds() const { return patternIds_; }

    // Reads the comma-separated pattern-id table (first line: the ink
    // names; every further line: a media group and its ids per ink) and
    // the ink folders beside it. False when the table cannot be read, a
    // group/ink pair or an ink folder name occurs twice; what was stored
    // before stays.
    bool ReadCalibrationPatternIds(const std::string& patternIdFilePath);
    // False, `patternId` unchanged, when the pair has no id.
    bool GetCalibrationPatternId(const std::string& mediaGroup, const std::string& ink,
                                 std::string& patternId) const;
    // The reference files of the group, ink and kind suffix with their
    // plain names restored; false, `files` unchanged, when there are none.
    bool GetInkFileList(const std::string& mediaGroup, const std::string& ink, const std::string& kindSuffix,
                        std::vector<std::string>& files) const;
    // Full paths of all files under the folder, subfolders included, in
    // name order; empty when the folder cannot be listed.
    std::vector<std::string> CollectFiles(const std::string& folder) const;

private:
    std::string sourcePath_;
    std::string archivePath_;
    std::string folder_;
    std::string packageFolderKey_;
    std::string patternIdFilePath_;
    std::map<std::string, std::vector<std::string>> inkFiles_;
    std::map<std::string, std::string> patternIds_;
};

// Full paths of the folder's immediate subfolders, in name order; empty
// when the folder cannot be listed.
std::vector<std::string> ListSubfolders(const std::string& folder);
