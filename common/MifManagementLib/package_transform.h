#pragma once

// The one seam between the package store and the package byte transform
// that turns a package or backup file back into its plain MiniPOP archive.
// The store uses the program's own transform (common/media_files), the one
// every other reader and writer of container files uses; a test may put a
// failing transform in its place to see that nothing is spread then.

#include <cstdint>
#include <functional>
#include <string>

#include "common/media_files/package_transform.h"

// Rewrites the file at the path in place, reading direction.
using PackageReadingTransform = std::function<PackageTransformOutcome(const std::string& path)>;

// Installs a replacement transform (null: the program's own again). Set by
// a test, not while store operations run.
void SetPackageReadingTransform(PackageReadingTransform transform);

inline constexpr int32_t kDecodePackageFailed = 14;

// Turns the container file at `path` back into its archive, in place: 0, or
// 14 when the transform stopped (the file is then as it was).
int32_t DecodeMediaPackageFile(const std::string& path);
