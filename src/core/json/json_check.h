// Whether a text is one whole JSON value as RFC 8259 writes it: valid
// UTF-8, one value with nothing but white space around it, strings without
// raw control characters (a NUL among them) and with valid escapes,
// numbers and literals spelled in full, and no array or object nested
// deeper than kJSONMaxDepth. The program's reader (json.h) is lenient and
// reads what it can of any text; this check is for input that must be
// whole or not used at all, such as one event of a live stream, where a
// cut or damaged event must not pass for a status.
#pragma once

#include <string_view>

bool IsWholeJsonText(std::string_view text);
