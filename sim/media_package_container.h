#pragma once

// The container form of media packages (".am1x") and backups (".amb"): the
// plain MiniPOP archive with its byte order reversed and every byte passed
// through a substitution table.
//
// The program's own pair of tables does not exist yet, so the demo media
// set writes and reads its package through these two functions only, with
// a stand-in table. Once the program has its transform, both become calls
// of it and the demo package opens in the program.

#include <filesystem>

namespace demomedia {

// Rewrites the plain archive in place as a container; false (file
// untouched) when it cannot be read or is empty, or when the rewrite fails.
bool WritePackageContainer(const std::filesystem::path& file);
// The inverse: a container back to its plain archive.
bool ReadPackageContainer(const std::filesystem::path& file);

}  // namespace demomedia
