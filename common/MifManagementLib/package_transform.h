#pragma once

// The one seam between the package store and the package byte transform
// that turns a package or backup file back into its plain MiniPOP archive
// (the reversed byte order and the substitution table shared by every
// reader and writer of container files). The transform itself belongs to
// the program's package container code; until a build installs it here,
// every file is refused, so the store never spreads bytes it has not
// turned back.

#include <cstdint>
#include <functional>
#include <string>

// Which step of the reading direction stopped it.
enum class PackageTransformOutcome {
    Done,
    CannotOpen,
    NoFirstBuffer,
    EmptyOrNoSecondBuffer,
};

// Rewrites the file at the path in place, reading direction.
using PackageReadingTransform = std::function<PackageTransformOutcome(const std::string& path)>;

// Installs the transform (null: none again). Set once at start-up or by a
// test, not while store operations run.
void SetPackageReadingTransform(PackageReadingTransform transform);

inline constexpr int32_t kDecodePackageFailed = 14;

// Turns the container file at `path` back into its archive, in place: 0, or
// 14 when the transform is missing or stopped (the file is then as it was).
int32_t DecodeMediaPackageFile(const std::string& path);
