#pragma once

// Shared by the presenter's source files; not part of its interface.

#include <cstdint>
#include <string>

#include "common/foundation/app_log.h"

// The presenter's records carry the class name as their source.
#define PRESENTER_LOG(level, code, ...) \
    WriteAppLog((level), "CMediaPresenter.cpp", __LINE__, static_cast<unsigned>(code), nullptr, nullptr, __VA_ARGS__)

// The 16-bit wrapping sum of the file's bytes. 0, or 11 when the file
// cannot be opened or read to its end.
uint32_t SumArchiveBytes(const std::string& archivePath, uint16_t& sum);
