#pragma once

// The files a fuzz target hands to a reader that takes only a path. They
// live in a folder of the target's own (mkdtemp: mode 0700, a new name per
// run), so that two targets or two runs never share or overwrite a file, no
// other user can place one there, and nothing stays behind when the target
// exits. In memory where there is a tmpfs: every run rewrites the files.
// (A crash ends the process without cleaning up; its folder then stays
// with the input that caused it.)

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace fuzzscratch {

class Folder {
public:
    Folder()
    {
        std::error_code error;
        const std::filesystem::path base = std::filesystem::is_directory("/dev/shm", error)
                                               ? std::filesystem::path("/dev/shm")
                                               : std::filesystem::temp_directory_path();
        std::string name = (base / "tvl-fuzz-XXXXXX").string();
        if (::mkdtemp(name.data()) == nullptr) std::abort();
        path_ = name;
    }
    ~Folder()
    {
        std::error_code error;
        std::filesystem::remove_all(path_, error);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

// The target's folder, made on first use and removed at exit.
inline const std::filesystem::path& Path()
{
    static const Folder folder;
    return folder.Path();
}

// A file of that name in the target's folder.
inline std::string File(const std::string& name)
{
    return (Path() / name).string();
}

}  // namespace fuzzscratch
