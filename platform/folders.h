#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Where the system keeps its data. Each root can be replaced by an
// environment variable, which is how tests get a private tree:
//   TVL_USER_DATA_DIR      per-user data      ($XDG_DATA_HOME/oxlen/tavolin)
//   TVL_COMMON_DATA_DIR    "all users" data   (/var/lib/oxlen/tavolin when
//                          writable, else the per-user folder + "/common")
//   TVL_CONFIG_HOME        per-user settings  ($XDG_CONFIG_HOME/oxlen/tavolin)
//   TVL_STATE_DIR          per-user state: the trace log, and the locks of
//                          the user's own processes when there is no
//                          runtime folder ($XDG_STATE_HOME/oxlen/tavolin)
//   TVL_MACHINE_CONFIG_DIR machine settings   (<sysconfdir>/oxlen/tavolin: /etc for
//                          the prefix /usr)
//   TVL_LOCK_DIR           machine-wide locks (/run/lock, else the temp folder)
//   TMPDIR                 temporary files    (/tmp)
std::filesystem::path UserDataFolder();
std::filesystem::path CommonDataFolder();
std::filesystem::path UserConfigFolder();
std::filesystem::path UserStateFolder();
std::filesystem::path MachineConfigFolder();
std::filesystem::path TempFolder();
// $XDG_RUNTIME_DIR when usable, else the user's state folder (made when
// missing): never a folder that other users share.
std::filesystem::path RuntimeFolder();
std::filesystem::path GlobalLockFolder();
// The user's documents folder: XDG_DOCUMENTS_DIR of the desktop's
// "user-dirs.dirs" when that folder exists, else "~/Documents" when it
// exists, else the home folder.
std::filesystem::path DocumentsFolder();

// Makes `folder` and its missing parents; those it makes are private to the
// user (0700), those that exist stay as they are. True when `folder` is a
// folder afterwards.
bool MakePrivateFolders(const std::filesystem::path& folder);

// A new folder "<prefix>XXXXXX" below `parent`, private to the user (0700).
std::optional<std::filesystem::path> MakeUniqueTempFolder(std::string_view prefix,
                                                          const std::filesystem::path& parent = TempFolder());

// A new empty file "<prefix>XXXXXX" below `parent`, readable and writable
// by the user only.
std::optional<std::filesystem::path> MakeUniqueTempFile(std::string_view prefix,
                                                        const std::filesystem::path& parent = TempFolder());

// The names of the entries of `folder` but "." and "..", in the order the
// file system gives them; nullopt when the folder cannot be read. Plain
// names, not paths: a folder of hundreds read after every change costs a
// path built and split per entry otherwise.
std::optional<std::vector<std::string>> EntryNames(const std::filesystem::path& folder);

// True for one plain file-name component: not empty, not "." or "..", no
// "/" or "\", no NUL. Names built from outside data must pass this.
bool IsPlainFileName(std::string_view name);

// True for a relative path that stays below the folder it is joined to, with
// "/" and "\" both taken as separators: not absolute, no drive letter, no
// ".." component, no NUL, at least one named component. Archive members must
// pass this.
bool IsSafeRelativePath(std::string_view path);

}  // namespace platform
