#include "platform/disk_space.h"

#include <sys/statvfs.h>

#include <system_error>

namespace platform {

std::optional<uint64_t> AvailableBytes(const std::filesystem::path& path)
{
    if (path.empty()) return std::nullopt;
    std::error_code error;
    std::filesystem::path probe = std::filesystem::absolute(path, error);
    if (error) return std::nullopt;
    for (;;) {
        struct statvfs info {};
        if (::statvfs(probe.c_str(), &info) == 0) {
            // f_bavail, not f_bfree: blocks kept back for the superuser are
            // no room for us.
            return static_cast<uint64_t>(info.f_bavail) * static_cast<uint64_t>(info.f_frsize);
        }
        if (!probe.has_relative_path()) return std::nullopt;
        probe = probe.parent_path();
    }
}

}  // namespace platform
