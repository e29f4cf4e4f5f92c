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
    if (path.empty()) return kDecodePackageFailed;
    const PackageTransformOutcome outcome = transform ? transform(path) : TransformPackageForReading(path);
    return outcome == PackageTransformOutcome::Done ? 0 : kDecodePackageFailed;
}
