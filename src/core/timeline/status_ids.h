// Status ids as the API writes them ("id_str"): decimal digits, compared and
// lowered as text so that ids of any length work without overflow.
#pragma once

#include <string>
#include <string_view>

// True for one or more decimal digits and nothing else.
bool IsDecimalId(std::u16string_view id);

// The id lowered by one, digit by digit from the right: each "0" becomes "9"
// and the first other digit is lowered by one. The length never changes, so
// "1000" gives "0999" and "0" gives "9" (nothing is below zero; a caller
// never asks for that: ids start at 1). `id` must be a decimal id.
std::u16string LowerDecimalId(std::u16string_view id);

// Numeric comparison of two decimal ids (leading zeros ignored): negative,
// zero or positive like std::u16string_view::compare.
int CompareDecimalIds(std::u16string_view a, std::u16string_view b);

// The id as ASCII bytes for a request line. `id` must be a decimal id.
std::string DecimalIdBytes(std::u16string_view id);
