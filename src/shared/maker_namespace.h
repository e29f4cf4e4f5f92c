#pragma once

// Namespace URIs of the maker's ULVO vocabulary. Their host is a build
// setting (CMake cache variable TVL_MAKER_NAMESPACE_HOST); scheme and paths
// are fixed.

#include <string>
#include <string_view>

#ifndef TVL_MAKER_NAMESPACE_HOST
#error "TVL_MAKER_NAMESPACE_HOST is set by src/shared/CMakeLists.txt"
#endif

namespace core {

inline constexpr std::string_view kMakerNamespaceHost = TVL_MAKER_NAMESPACE_HOST;
inline constexpr std::string_view kVendorCommandPath = "/ns/cmd/2008/07/oxlen/";
inline constexpr std::string_view kCommonCommandPath = "/ns/cmd/2008/07/common/";

inline std::string MakerNamespaceUri(std::string_view path)
{
    std::string uri = "http://";
    uri += kMakerNamespaceHost;
    uri += path;
    return uri;
}

}  // namespace core
