#pragma once

#include <kp/Export.h>

#include <string_view>

namespace kpString {

/// Reading numbers from text, the same in every locale: always a decimal point, never a thousands separator.
///
/// Each reader takes the longest number at the start of `text`, after no white space, and returns how many
/// characters it used, or 0 when `text` does not start with a number (then `value` is unchanged). A leading '+'
/// is accepted. Nothing is allocated and no state outside the call is kept, so readers may run at the same time.

/// A floating-point number as the C runtime's `strtod` reads it in the C locale: decimal or scientific, hexadecimal
/// ("0x10" is 16, "0x1.8p1" is 3), and "inf", "infinity" and "nan" in any case. A value beyond the range of double
/// reads as infinity of its sign, and one below it as zero of its sign.
KPGEOM_API int readDouble(std::string_view text, double& value);

/// A decimal integer. A number outside the range of int is no number: 0 is returned.
KPGEOM_API int readInt(std::string_view text, int& value);

} // namespace kpString
