#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A folder that files named by outside data (archive members) are written
// into. Every path is taken relative to the folder and resolved one
// component at a time without following links, so neither a ".." nor a
// link, whether in the name or already lying in the folder, leads out of it.
// Paths use '/' as separator; empty and "." components are skipped; a ".."
// component or an absolute path is refused with EINVAL.
class ConfinedFolder {
public:
    ConfinedFolder() = default;
    ~ConfinedFolder();
    ConfinedFolder(const ConfinedFolder&) = delete;
    ConfinedFolder& operator=(const ConfinedFolder&) = delete;

    // Opens the folder itself (a link to it is followed: the caller chose
    // it). 0, or errno (ENOTDIR when it is no folder).
    int Open(const std::filesystem::path& root);

    // Creates the folder `relative`, whose parent must exist; an existing
    // folder is accepted. 0, or errno (EEXIST when something else is there,
    // ENOENT when the parent is missing, ELOOP or ENOTDIR for a link).
    int CreateFolder(std::string_view relative);

    // Creates the file `relative` empty and opens it for writing. A file of
    // that name is replaced, never written through (it may be a link or
    // have other names). 0 with *out set, or errno.
    int CreateFile(std::string_view relative, std::FILE** out);
    // The same, as a descriptor open for writing that the caller closes.
    int CreateFile(std::string_view relative, int* out);

    // Sets the last modification time to `seconds` since 1970 (UTC); the
    // access time stays. A link is not followed. 0 or errno.
    int SetModificationTime(std::string_view relative, int64_t seconds);

private:
    // Opens the folder that holds the last component of `relative`, which
    // goes to `name`. The descriptor belongs to the cache. 0 or errno.
    int OpenParent(std::string_view relative, int& parent, std::string& name);
    void DropCache();

    int root_ = -1;
    // The folders of the last parent path, outermost first, each open
    // within the one before: members of one folder follow each other, and
    // a folder's subfolders follow it, so most lookups end here or open
    // only the last component.
    struct OpenFolder {
        std::string name;
        int fd;
    };
    std::vector<OpenFolder> cached_;
};

// Removes `path` and, when it is a folder, everything below it; a link is
// removed itself, never followed. Nothing at `path` is no failure. 0, or
// errno of the first failure, where the removal stops. Each folder is read
// once and each entry removed by name within it: a working folder of many
// expanded archives goes with a fraction of the calls a walk that looks at
// every entry first would make.
int RemoveTree(const std::filesystem::path& path);

}  // namespace platform
