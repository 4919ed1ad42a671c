// What the text file destination ("Ascii" of the library QD32LIST) hands its properties
// window. The window belongs to the programs with windows, which register it under that
// library and destination name (destinations/MxDest.h, RegisterDestinationWindow), so
// that the library stays free of Qt and loads in batch runs and the automation library
// too. Included by the library and by its window alone.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "framework/MxPersistent.h"

namespace sorbelin {

inline constexpr const char* kTextFileLibrary = "QD32LIST";
inline constexpr const char* kTextFileDestination = "Ascii";

// The character set of a text file: code page 1252 (the files of earlier versions),
// UTF-8, or UTF-8 opened by a byte order mark (spreadsheet programs need it to read
// accented letters).
MX_ENUM(TTextEncoding, teCp1252, teUtf8, teUtf8Bom);

// What the window edits. Delimiter and separator are UTF-8 texts of one character as
// typed, empty while the box is empty.
struct TTextFileChoice {
  bool FixedWidth = false;
  std::string Delimiter = "\"";
  std::string Separator = ";";
  bool FieldNames = true;
  TTextEncoding Encoding = teCp1252;
};

// What the preview shows, in UTF-8. Delimited layout: the first lines as the file holds
// them, without line ends. Fixed layout: no lines, but each field's width and, row by
// row, the fields' values.
struct TTextFilePreviewRows {
  std::vector<std::string> Lines;
  std::vector<int> Widths;
  std::vector<std::vector<std::string>> Values;
};

// The preview of a text file with these choices, filling at most `lines` lines of a grid
// (under the fixed layout the widths take the first of them); raises EMxException with
// the reason when the rows cannot be written so. Written by the library's own code.
using TTextFilePreview =
    std::function<TTextFilePreviewRows(const TTextFileChoice& choice, size_t lines)>;

// The window's request: the choices it shows and gives back on OK, its preview, and
// whether the preview's rows are made up (the step has no result yet).
struct TTextFileWindowRequest {
  TTextFileChoice Choice;
  TTextFilePreview Preview;
  bool SampleRows = false;
};

}  // namespace sorbelin
