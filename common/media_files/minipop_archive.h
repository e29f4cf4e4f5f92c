#pragma once

// The MiniPOP archive operations of the media library for the program: pack
// a folder into an archive, expand an archive together with its decoded
// type text, and list an archive's members. Each call loads the library
// from the program's folder and frees it again; failures are reported by
// the result alone (the library logs its own).

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "common/media_files/media_file_parser.h"

// Keys of the decoded type text.
enum MiniPopField : int32_t {
    MINIPOP_FIELD_TYPE = 0,             // decimal
    MINIPOP_FIELD_VERSION = 1,          // decimal
    MINIPOP_FIELD_USB_PRODUCT_ID = 2,   // four upper-case hexadecimal digits
    MINIPOP_FIELD_FORMAT_VERSION = 3,   // decimal
    MINIPOP_FIELD_CALIBRATION_LINK_GROUP = 4,  // decimal
    MINIPOP_FIELD_TYPE_TEXT = 5,        // the type text itself
};

// Packs every file of the folder into a new archive carrying the type text;
// with `sortMembers` the archive is then rewritten in the order the printer
// expects. 0 or 11 (an empty argument fails without loading the library).
int32_t ArchiveMiniPopFiles(const std::string& sourceFolder, const std::string& archivePath,
                            const std::string& typeText, bool sortMembers);
// Decodes the archive's type text into `fields` (replacing what they held)
// and expands the archive into the folder. 0 or 12; a failure before the
// type text was decoded leaves `fields` as they were.
int32_t SpreadMiniPopFiles(const std::string& archivePath, const std::string& targetFolder,
                           std::map<int32_t, std::string>& fields);
// Decodes the type text of an archive's bytes in memory into `fields` as
// SpreadMiniPopFiles does, without expanding anything. 0 or 12.
int32_t ReadMiniPopFieldsFromBytes(std::string_view archive, std::map<int32_t, std::string>& fields);
// The archive's member paths in archive order ('/' separators, folders
// ending in '/'). 0; 15 no path, library or listing; 16 no members; 12 a
// path that cannot be converted. `paths` changes only on 0.
int32_t GetArchivedPaths(const std::string& archivePath, std::vector<std::string>& paths);
