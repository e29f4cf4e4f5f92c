#pragma once

// What the wizard's pages share: a message given as a string id or as a
// composed text, the results with which a page ends, and the modal showing.

#include <cstdint>
#include <string>
#include <variant>

using CctMessageText = std::variant<uint32_t, std::string>;

inline constexpr int kCctResultNext = 1;      // IDOK
inline constexpr int kCctResultCancel = 2;    // IDCANCEL
inline constexpr int kCctResultRefused = 3;   // step 4: the media refused the table
inline constexpr int kCctResultBack = 20;

inline constexpr uint32_t TotalGridPoints = 729;

class ICctModalPage {
public:
    virtual ~ICctModalPage() = default;
    // Shows the page until it ends; returns how it ended.
    virtual int DoModal() = 0;
};
