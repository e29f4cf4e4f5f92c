#pragma once

// The base-media assistant without widgets: the check of the weight or
// thickness the user typed, the unit list and the range texts.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

inline constexpr int kAssistThickness = 0;
inline constexpr int kAssistWeight = 1;
// Thickness units by index.
inline constexpr int kAssistUnitMil = 0;
inline constexpr int kAssistUnitMicrometre = 1;
inline constexpr int kAssistUnitMillimetre = 2;
inline constexpr uint32_t kAssistMsgInvalidValue = 1620;

// The value to search by: the weight as typed or the thickness in µm;
// nothing when the text is refused (not a number in the UI language's
// separators, 0 written any other way than "0", or out of the printer's
// range).
std::optional<double> ValidateBaseMediaInput(const std::string& text, int32_t uiLanguage, int quantity,
                                             int unitIndex, bool rollPrinter);
// The unit strings in list order: English starts with mil, others with mm.
std::vector<uint32_t> AssistUnitOrder(int32_t uiLanguage);
int AssistUnitIndexOfString(uint32_t stringId);
std::string AssistWeightRangeText(bool rollPrinter);
std::string AssistThicknessRangeText(bool rollPrinter, int unitIndex);
