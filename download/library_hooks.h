#pragma once

// What every part of the downloader shares: its diagnostic output, its clock
// and the trust store that tests may replace.

#include <string>
#include <string_view>

namespace platform {
class Clock;
}

namespace qunhdl {

// One diagnostic line (the text carries its own line feed where it has
// one). Never pass a credential or a URL's user part. Throws nothing.
void DebugOutput(std::string_view text) noexcept;

platform::Clock& LibraryClock();

// The certificate file that replaces the system's store; empty: none.
std::string TrustedCertificatesFile();

}  // namespace qunhdl
