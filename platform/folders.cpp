/*
 * Works out the folders the program reads and writes, from environment variables first and fixed
 * defaults after them. An override variable starting with TVL_ is taken as it stands, even when
 * relative, while an XDG variable or TMPDIR counts only when absolute. Nothing is cached, so a
 * changed environment shows at the next call. Of these lookups only RuntimeFolder creates what it
 * returns; the others may name a folder that does not exist yet. The remaining functions make
 * private folders and temporary entries, list a folder, and check names that come from outside.
 */
#include "platform/folders.h"

#include <dirent.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>
#include <system_error>

#include "tvl_version.h"

namespace platform {

namespace {

std::optional<std::filesystem::path> FromEnvironment(const char* name)
{
    const char* value = std::getenv(name);
    // A variable set to nothing counts as unset, so callers fall through to their default instead
    // of getting an empty path.
    if (value == nullptr || value[0] == '\0') return std::nullopt;
    return std::filesystem::path(value);
}

std::filesystem::path HomeFolder()
{
    if (auto home = FromEnvironment("HOME")) return *home;
    // The entry lies in storage that a later getpwuid call may overwrite; the return copies the
    // text into a path at once.
    if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr)
        return entry->pw_dir;
    return TempFolder();
}

std::filesystem::path XdgFolder(const char* variable, const char* fallbackBelowHome)
{
    // A relative value is ignored like a missing one, since its meaning would change with the
    // current folder.
    if (auto value = FromEnvironment(variable); value && value->is_absolute()) return *value;
    return HomeFolder() / fallbackBelowHome;
}

// The value of `name` in "user-dirs.dirs": "$HOME/..." or an absolute path,
// in double quotes.
std::optional<std::filesystem::path> UserDirectory(const std::string& name)
{
    std::ifstream file(XdgFolder("XDG_CONFIG_HOME", ".config") / "user-dirs.dirs");
    std::string line;
    const std::string prefix = name + "=\"";
    while (std::getline(file, line)) {
        // The prefix ends in the opening quote. Without the size check, a line that stops there
        // would pass that quote off as the closing one, and the length computed below would wrap
        // around.
        if (!line.starts_with(prefix) || line.size() < prefix.size() + 1 || line.back() != '"') continue;
        std::string value = line.substr(prefix.size(), line.size() - prefix.size() - 1);
        const std::string home = "$HOME";
        if (value == home) return HomeFolder();
        // "$HOME/Papers" becomes "Papers" below home. The slash must go too: joining a path that
        // starts with one would replace the home folder.
        if (value.starts_with(home + "/")) return HomeFolder() / value.substr(home.size() + 1);
        if (!value.empty() && value.front() == '/') return std::filesystem::path(value);
        // The first well-formed line for the name decides; a relative value ends the search.
        return std::nullopt;
    }
    return std::nullopt;
}

bool IsFolder(const std::filesystem::path& path)
{
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

}  // namespace

std::filesystem::path DocumentsFolder()
{
    if (auto configured = UserDirectory("XDG_DOCUMENTS_DIR"); configured && IsFolder(*configured)) return *configured;
    if (const auto usual = HomeFolder() / "Documents"; IsFolder(usual)) return usual;
    return HomeFolder();
}

std::filesystem::path UserDataFolder()
{
    if (auto override = FromEnvironment("TVL_USER_DATA_DIR")) return *override;
    return XdgFolder("XDG_DATA_HOME", ".local/share") / "oxlen" / "tavolin";
}

std::filesystem::path CommonDataFolder()
{
    if (auto override = FromEnvironment("TVL_COMMON_DATA_DIR")) return *override;
    const std::filesystem::path installed = "/var/lib/oxlen/tavolin";
    // Fails for a missing folder as well as for one this user cannot write to, so two users of one
    // machine can get different answers.
    if (::access(installed.c_str(), W_OK | X_OK) == 0) return installed;
    return UserDataFolder() / "common";
}

std::filesystem::path UserConfigFolder()
{
    if (auto override = FromEnvironment("TVL_CONFIG_HOME")) return *override;
    return XdgFolder("XDG_CONFIG_HOME", ".config") / "oxlen" / "tavolin";
}

std::filesystem::path UserStateFolder()
{
    if (auto override = FromEnvironment("TVL_STATE_DIR")) return *override;
    return XdgFolder("XDG_STATE_HOME", ".local/state") / "oxlen" / "tavolin";
}

std::filesystem::path MachineConfigFolder()
{
    if (auto override = FromEnvironment("TVL_MACHINE_CONFIG_DIR")) return *override;
    return TVL_MACHINE_CONFIG_FOLDER;
}

std::filesystem::path TempFolder()
{
    if (auto value = FromEnvironment("TMPDIR"); value && value->is_absolute()) return *value;
    return "/tmp";
}

std::filesystem::path RuntimeFolder()
{
    if (auto value = FromEnvironment("XDG_RUNTIME_DIR");
        value && value->is_absolute() && ::access(value->c_str(), W_OK | X_OK) == 0)
        return *value;
    // The temporary folder is shared: another user could take or plant the
    // fixed names of this user's lock files there.
    const std::filesystem::path state = UserStateFolder();
    MakePrivateFolders(state);
    return state;
}

std::filesystem::path GlobalLockFolder()
{
    if (auto override = FromEnvironment("TVL_LOCK_DIR")) return *override;
    const std::filesystem::path shared = "/run/lock";
    if (::access(shared.c_str(), W_OK | X_OK) == 0) return shared;
    return TempFolder();
}

bool MakePrivateFolders(const std::filesystem::path& folder)
{
    std::error_code error;
    if (folder.empty()) return false;
    if (std::filesystem::is_directory(folder, error)) return true;
    std::filesystem::path partial;
    // For "/a/b" this tries "/", "/a" and "/a/b" in turn.
    for (const auto& element : folder) {
        partial /= element;
        if (std::filesystem::is_directory(partial, error)) continue;
        // EEXIST is tolerated because another process may have made the folder since the check
        // above. If a plain file holds the name instead, the next mkdir or the final check fails.
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return std::filesystem::is_directory(folder, error);
}

std::optional<std::filesystem::path> MakeUniqueTempFolder(std::string_view prefix,
                                                          const std::filesystem::path& parent)
{
    // The "X" stands for the random tail, so an empty prefix or "." passes, while one holding a
    // separator or NUL is refused.
    if (!IsPlainFileName(std::string(prefix) + "X")) return std::nullopt;
    std::string pattern = (parent / (std::string(prefix) + "XXXXXX")).string();
    // Overwrites the six X in place, which leaves the name really made in the pattern.
    if (::mkdtemp(pattern.data()) == nullptr) return std::nullopt;
    return std::filesystem::path(pattern);
}

std::optional<std::filesystem::path> MakeUniqueTempFile(std::string_view prefix, const std::filesystem::path& parent)
{
    if (!IsPlainFileName(std::string(prefix) + "X")) return std::nullopt;
    std::string pattern = (parent / (std::string(prefix) + "XXXXXX")).string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) return std::nullopt;
    ::close(fd);
    // The file stays on disk after the close, which keeps its name taken; removing it is up to the
    // caller.
    return std::filesystem::path(pattern);
}

std::optional<std::vector<std::string>> EntryNames(const std::filesystem::path& folder)
{
    DIR* directory = ::opendir(folder.c_str());
    if (directory == nullptr) return std::nullopt;
    std::vector<std::string> names;
    errno = 0;
    while (const dirent* entry = ::readdir(directory)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
        // readdir returns null both at the end and on failure, and only errno tells them apart. It
        // is cleared again here because storing the name may have set it.
        errno = 0;
    }
    // Taken before closedir, which may change errno.
    const bool complete = errno == 0;
    ::closedir(directory);
    if (!complete) return std::nullopt;
    return names;
}

bool IsPlainFileName(std::string_view name)
{
    if (name.empty() || name == "." || name == "..") return false;
    // The length is given because the set contains a NUL, at which a plain C string would end.
    return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

bool IsSafeRelativePath(std::string_view path)
{
    if (path.empty() || path.find('\0') != std::string_view::npos) return false;
    if (path.front() == '/' || path.front() == '\\') return false;
    // A drive letter ("C:") makes a Windows path absolute.
    if (path.size() >= 2 && path[1] == ':') return false;
    bool named = false;
    size_t start = 0;
    // "a/b" gives "a", then "b", and stops at start 4. Parts are compared whole, so "..a" passes
    // where ".." is refused, and "./" fails because it names nothing.
    while (start <= path.size()) {
        size_t end = path.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = path.size();
        std::string_view part = path.substr(start, end - start);
        if (part == "..") return false;
        named = named || (!part.empty() && part != ".");
        start = end + 1;
    }
    return named;
}

}  // namespace platform
