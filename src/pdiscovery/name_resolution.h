#pragma once

// PDResolveName and PDGetAdminUrl over the command core's address
// resolvers. The pauses between attempts go through the core's clock.

#include <cstdint>
#include <memory>

#include "src/iptracker/name_resolver.h"
#include "src/pdiscovery/qunbclPDiscovery.h"

namespace pdiscovery {

// By the text's address class: V4, V6 (no dot) or Bonjour resolver; none
// for a null text.
std::unique_ptr<iptracker::CNameResolver> generateResolver(const char* name);

int ResolveName(const char* name, uint32_t flags, ResolvedAddressRecord** addresses, int* count);
void ReleaseAddr(void* addresses);
int GetAdminUrl(const char* address, char* url, uint32_t urlSize);

}  // namespace pdiscovery
