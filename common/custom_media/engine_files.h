#pragma once

// File steps the engine's operations share: not part of its interface.

#include <functional>
#include <string>
#include <vector>

#include "common/model/mini_pop.h"

namespace enginefiles {

// Replaces (or creates) `target` with a copy of `source` through a temporary
// file, so a failed copy leaves the old file whole.
bool CopyFileReplacing(const std::string& source, const std::string& target);

// Deletes the file; one that is gone already counts as deleted.
bool RemoveFileIfPresent(const std::string& path);

// Takes every ICC profile whose file name `keep` refuses out of the media
// record and appends its path to `dropped`; false when one cannot be taken
// out. The files themselves stay for the caller to delete once the record
// is stored.
bool DropProfiles(CMiniPOP& media, const std::function<bool(const std::string& fileName)>& keep,
                  std::vector<std::string>& dropped);

// True when the name equals one of the names without regard to the case
// of ASCII letters, as profile names are compared.
bool IsAmongProfileNames(const std::string& name, const std::vector<std::string>& names);

}  // namespace enginefiles
