// How the datasets of every engine show their values: the display texts of reals, dates
// and times, and the display width of a column. One place, so that a result reads the
// same whichever engine ran it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "drivers/DataIntf.h"

namespace sorbelin {

// Text columns without a declared length hold up to this many characters as far as
// the system's fields are concerned (the exchange format carries 255 at most).
inline constexpr int kDefaultStringSize = 255;

// What a binary value shows: its bytes never are.
inline constexpr const char* kBlobText = "(BLOB)";

// Whether the field type code is a date, a time or a date and time.
bool IsDateTimeType(int dataType);

// Display text of a real: the shortest text that reads back as the same number, "." as
// decimal point, no thousands separators and no trailing zeros (2.50 shows 2.5, 0.1 + 0.2
// shows 0.30000000000000004: a column that wants fewer digits declares its decimals);
// without an exponent from 1e-4 up to 1e15.
std::string RealText(double value);

// A number's display text at a column's declared decimals: exactly `decimals` digits after
// the point (0: a whole number, without point), the decimal digits of the text rounded
// half away from zero (303.96000000000095 shows 303.96, 2.675 2.68, 12 12.00 at 2
// decimals); a result of zero loses its sign. Any text that is not a decimal number
// (empty for NULL, a date) comes back as it is, and so does every text when `decimals` is
// negative or more than kMaxScaledDecimals.
std::string ScaledNumberText(std::string_view text, int decimals);
// Columns declaring more decimals than this (numeric(60,40)) show their values as they
// are: no value of such a column is worth as many digits written out.
inline constexpr int kMaxScaledDecimals = 30;

// Display text of an exact number (NUMERIC, DECIMAL) as its database writes it: no
// trailing zeros after the point ("12.50" shows 12.5, "100.00" 100), "-0" shows 0; a
// text with an exponent stays as it is.
void ExactNumberText(const char* text, size_t length, std::string& out);

// Display text of an ISO date, time or date and time ("2024-03-15", "10:30:00",
// "2024-03-15 10:30:00") in the process-wide format settings, for a column of that type
// code; any other text comes back as it is.
std::string DateTimeText(int dataType, const char* text, size_t length);

// Display text of a value as an engine gave it, for a column of type code `dataType`:
// nothing for NULL, an integer in digits, a real by RealText, the text of a date or time
// column by DateTimeText, any other text (and a text already shown, kShown) as it is.
std::string RawDisplayText(TEngineValue::TKind kind, long long integer, double real,
                           std::string_view text, int dataType);
inline std::string RawDisplayText(const TEngineValue& value, int dataType) {
  return RawDisplayText(value.Kind, value.Integer, value.Real, value.Text, dataType);
}

// Display width of a column of that type and declared size.
int DisplayWidthOf(const TDataCursor::FieldDef& def);

}  // namespace sorbelin
