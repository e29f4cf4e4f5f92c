#pragma once

// Seams of libmetrova4i.so for tests; the program never calls them.

#include "platform/export.h"

// A file of trusted certificates (PEM) for the posts of every endpoint that
// names none of its own; null: the system's store again. Takes effect for
// posts started afterwards.
TVL_C_EXPORT void Metrova_SetTrustedCertificatesForTesting(const char* caFile);
typedef void (*PFN_Metrova_SetTrustedCertificatesForTesting)(const char*);
