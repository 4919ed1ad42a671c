// What the readers and writers of the formats share: dates, logicals, numbers and texts
// as the files hold them.
#pragma once

#include <string>
#include <string_view>

#include "drivers/tablefiles/TableFiles.h"

namespace sorbelin {

// Code page 1252 bytes of a text of the column: the text itself when it is ASCII, else
// its conversion held in `buffer`. Raises naming the column.
std::string_view EncodeCp1252(std::string_view utf8, const std::string& column,
                              std::string& buffer);
// "YYYY-MM-DD" at the start of `text`: true with its parts.
bool ParseIsoDate(std::string_view text, int& year, int& month, int& day);
// A logical value of a column: integers (0 is false), "T"/"F", "Y"/"N", "true"/"false".
bool LogicalOf(const TDumpRows& rows, int column, bool& value);
// The fixed-point text of a number with `decimals` fraction digits.
void NumberText(const TDumpRows& rows, int column, int decimals, std::string& out);
// The date of the file header: today, local time.
void Today(int& year, int& month, int& day);

}  // namespace sorbelin
