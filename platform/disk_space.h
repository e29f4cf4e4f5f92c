#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace platform {

// Bytes that the calling user may still write on the file system that holds
// `path`. A path that does not exist yet is answered for its nearest
// existing parent folder, so a caller may ask before it creates the folder
// it will write into. nullopt when no part of the path can be queried.
std::optional<uint64_t> AvailableBytes(const std::filesystem::path& path);

}  // namespace platform
