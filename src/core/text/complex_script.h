// Whether a text holds characters of scripts that the card's fixed-advance
// layout cannot draw: scripts whose letters join or change shape with their
// neighbours, reorder, stack marks or run right to left (Hebrew, Arabic,
// Syriac, Thaana, N'Ko, the Indic scripts, Thai, Lao, Tibetan, Myanmar,
// Khmer, and the Hebrew and Arabic presentation forms). Such a text is laid
// out and drawn by a shaping engine instead.
#pragma once

#include <string_view>

bool HasComplexScript(std::u16string_view text);
