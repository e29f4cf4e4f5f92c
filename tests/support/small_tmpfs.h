#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace testsupport {

// A small memory file system mounted on a fresh folder for the life of the
// object, to see how writers behave when a disk fills up. Mounting needs
// root; without it Mounted() is false and Reason() says why, for a skip.
class SmallTmpfs {
public:
    explicit SmallTmpfs(size_t bytes = 256 * 1024);
    ~SmallTmpfs();
    SmallTmpfs(const SmallTmpfs&) = delete;
    SmallTmpfs& operator=(const SmallTmpfs&) = delete;

    bool Mounted() const { return mounted_; }
    const std::string& Reason() const { return reason_; }
    const std::filesystem::path& Path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

    // Takes every free byte with a filler file; true when the disk is full.
    bool FillUp();
    // Gives the filler's bytes back.
    void Free();

private:
    std::filesystem::path path_;
    bool mounted_ = false;
    std::string reason_;
};

}  // namespace testsupport
