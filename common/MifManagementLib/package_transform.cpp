/*
 * Keeps the installed package transform behind a mutex and runs a copy of it on the given file, so
 * the lock is not held while the file is rewritten; each unsuccessful outcome becomes one code.
 */
#include "common/MifManagementLib/package_transform.h"

#include <mutex>
#include <utility>

namespace {

std::mutex g_transformMutex;
PackageReadingTransform g_transform;

}  // namespace

void SetPackageReadingTransform(PackageReadingTransform transform)
{
    std::lock_guard lock(g_transformMutex);
    g_transform = std::move(transform);
}

int32_t DecodeMediaPackageFile(const std::string& path)
{
    PackageReadingTransform transform;
    {
        std::lock_guard lock(g_transformMutex);
        transform = g_transform;
    }
    if (!transform || path.empty()) return kDecodePackageFailed;
    return transform(path) == PackageTransformOutcome::Done ? 0 : kDecodePackageFailed;
}
