#include "DestAsci.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "drivers/PipedRows.h"
#include "framework/F_Errors.h"
#include "framework/MxExceptions.h"
#include "framework/MxInterrupt.h"
#include "framework/MxProcess.h"
#include "framework/MxPublish.h"
#include "framework/MxSafeWrite.h"
#include "framework/MxServices.h"
#include "framework/MxText.h"
#include "framework/MxTranslate.h"

#ifndef SORBELIN_VERSION
#error "SORBELIN_VERSION must be given by the build"
#endif

namespace sorbelin {

// ================================================================ properties

MX_PUBLISH(TMxAsciiProperties) {
  p.Property("AsciiFormat", &TMxAsciiProperties::AsciiFormat);
  p.Property("Delimitor", &TMxAsciiProperties::Delimitor);
  p.Property("Separator", &TMxAsciiProperties::Separator);
  p.Property("FieldsTitle", &TMxAsciiProperties::FieldsTitle);
  p.Property("Encoding", &TMxAsciiProperties::Encoding).DefaultValue(teCp1252);
}

TIMxDestProperties* TMxAsciiProperties::Clone() const {
  auto copy = std::make_unique<TMxAsciiProperties>(nullptr);
  copy->Assign(this);
  return copy.release();
}

void RegisterAsciiClasses() { TMxAsciiProperties::StaticClass(); }

namespace {

// Query files name the class of their "BinProp" records: the class must be known before
// the first query file is read, which may come before any driver is asked for.
[[maybe_unused]] const bool kClassesRegistered = (RegisterAsciiClasses(), true);

// ================================================================ the rows

// A column as the lines need it, read once before the rows.
struct TAsciiColumn {
  std::string Name;
  size_t Width = 0;
  bool LeftAligned = false;
};

// The settings as the lines are built from them: delimiter and separator as UTF-8 texts.
struct TAsciiLayout {
  bool Delimited = true;
  std::string Delimiter;
  std::string Separator;
  bool FieldsTitle = true;
  TTextEncoding Encoding = teCp1252;
};

std::string Cp1252Char(char byte) { return Cp1252ToUtf8(std::string_view(&byte, 1)); }

TAsciiLayout LayoutOf(const TMxAsciiProperties& settings) {
  return {settings.AsciiFormat == afDelimited, Cp1252Char(settings.Delimitor),
          Cp1252Char(settings.Separator), settings.FieldsTitle, settings.Encoding};
}

// The preview draws an empty box as a space, as the window shows it.
TAsciiLayout LayoutOf(const TTextFileChoice& choice) {
  auto firstChar = [](const std::string& text) {
    return text.empty() ? std::string(" ") : text.substr(0, Utf8CharLength(text, 0));
  };
  return {!choice.FixedWidth, firstChar(choice.Delimiter), firstChar(choice.Separator),
          choice.FieldNames, choice.Encoding};
}

// Builds the lines of a file in the file's own bytes (code page 1252 or UTF-8), one value
// after the other; the dump and the properties window's preview share it, so that the
// preview is what the file holds. Values are converted one by one as they come, so that
// the usual code page 1252 file costs no second pass over its lines.
class TAsciiLines {
 public:
  // `lineEnd` closes every line the dump writes; the preview's lines have none.
  TAsciiLines(const TAsciiLayout& layout, std::vector<TAsciiColumn> columns,
              std::string lineEnd = {})
      : delimited_(layout.Delimited),
        fieldsTitle_(layout.FieldsTitle),
        cp1252_(layout.Encoding == teCp1252),
        delimiter_(FileBytes(layout.Delimiter)),
        separator_(FileBytes(layout.Separator)),
        lineEnd_(std::move(lineEnd)),
        columns_(std::move(columns)) {}

  bool HasTitles() const { return delimited_ && fieldsTitle_; }
  bool Cp1252() const { return cp1252_; }

  const std::string& Titles() {
    line_.clear();
    for (size_t i = 0; i < columns_.size(); ++i) {
      const std::string& name = columns_[i].Name;
      if (!ToFileBytes(name)) {
        throw EMxException(
            TranslateFormat("Le nom de la colonne %s contient un caractère que la page de code "
                            "1252 ne peut pas enregistrer (U+%04X)",
                            name, static_cast<long long>(Offending(name))));
      }
      AddDelimited(*text_, i + 1 == columns_.size());
    }
    line_ += lineEnd_;
    return line_;
  }

  void BeginRow() { line_.clear(); }

  void AddValue(size_t column, const std::string& value, long long row) {
    if (!ToFileBytes(value)) {
      throw EMxException(
          TranslateFormat("La colonne %s contient un caractère que la page de code 1252 ne peut "
                          "pas enregistrer (U+%04X, ligne %d)",
                          columns_[column].Name, static_cast<long long>(Offending(value)), row));
    }
    if (delimited_)
      AddDelimited(*text_, column + 1 == columns_.size());
    else
      AddFixed(*text_, columns_[column]);
  }

  const std::string& EndRow() {
    line_ += lineEnd_;
    return line_;
  }

 private:
  // The delimiter and the separator in the file's bytes; the properties keep code page
  // 1252 characters and the window refuses others, so the conversion holds.
  std::string FileBytes(const std::string& utf8) const {
    if (!cp1252_) return utf8;
    std::string bytes;
    if (!Utf8ToCp1252(utf8, bytes)) throw EMxException(Translate("Erreur inconnue"));
    return bytes;
  }

  // Points text_ at the value in the file's bytes: the value itself when it needs no
  // conversion (UTF-8 files, ASCII values), else its code page 1252 copy.
  bool ToFileBytes(const std::string& utf8) {
    text_ = &utf8;
    if (!cp1252_) return true;
    for (char c : utf8)
      if (static_cast<unsigned char>(c) >= 0x80) {
        text_ = &converted_;
        return Utf8ToCp1252(utf8, converted_);
      }
    return true;
  }

  static char32_t Offending(std::string_view utf8) {
    char32_t code = 0;
    FirstNonCp1252Char(utf8, &code);
    return code;
  }

  // The delimiter inside a value is doubled, so that a reader takes the value back whole
  // instead of ending it there.
  void AddDelimited(const std::string& text, bool last) {
    line_ += delimiter_;
    size_t from = 0;
    if (!delimiter_.empty()) {
      for (size_t at = text.find(delimiter_); at != std::string::npos;
           at = text.find(delimiter_, from)) {
        line_.append(text, from, at + delimiter_.size() - from);
        line_ += delimiter_;
        from = at + delimiter_.size();
      }
    }
    line_.append(text, from);
    line_ += delimiter_;
    if (!last) line_ += separator_;
  }

  // Widths count characters, not bytes, so that UTF-8 files line up as code page 1252
  // files do. A value longer than its width is written whole: cutting it would lose data
  // silently.
  void AddFixed(const std::string& text, const TAsciiColumn& column) {
    size_t length = cp1252_ ? text.size() : Utf8Length(text);
    size_t padding = column.Width > length ? column.Width - length : 0;
    if (column.LeftAligned) {
      line_ += text;
      line_.append(padding, ' ');
    } else {
      line_.append(padding, ' ');
      line_ += text;
    }
  }

  bool delimited_;
  bool fieldsTitle_;
  bool cp1252_;
  std::string delimiter_;
  std::string separator_;
  std::string lineEnd_;
  std::vector<TAsciiColumn> columns_;
  const std::string* text_ = nullptr;  // the value being added, in the file's bytes
  std::string converted_;              // storage of converted values, reused
  std::string line_;                   // the line being built, written whole
};

// A preview line as the window shows it: in UTF-8 whatever the file's encoding.
std::string ShownLine(const TAsciiLines& lines, const std::string& line) {
  return lines.Cp1252() ? Cp1252ToUtf8(line) : line;
}

std::vector<TAsciiColumn> ReadColumns(TIMxDataset& dataset) {
  int count = dataset.FieldCount();
  std::vector<TAsciiColumn> columns(count > 0 ? static_cast<size_t>(count) : 0);
  for (size_t i = 0; i < columns.size(); ++i) {
    int index = static_cast<int>(i);
    columns[i].Name = dataset.FieldName(index);
    int width = dataset.FieldDisplayWidth(index);
    columns[i].Width = width > 0 ? static_cast<size_t>(width) : 0;
    columns[i].LeftAligned = dataset.FieldTypeName(index) == "ALPHA";
  }
  return columns;
}

// Walks the dataset from its first row to its end, handing every line to `line`.
template <typename LineSink>
void WriteLines(TAsciiLines& lines, TIMxDataset& dataset, size_t columnCount, LineSink&& line) {
  dataset.First();
  if (lines.HasTitles()) line(lines.Titles());
  // Rows are read one by one to the end: the result may be far larger than memory, and
  // not every engine knows its count before reaching the end.
  for (long long row = 1; !dataset.Eof(); ++row) {
    lines.BeginRow();
    for (size_t i = 0; i < columnCount; ++i)
      lines.AddValue(i, dataset.FieldValue(static_cast<int>(i)), row);
    line(lines.EndRow());
    dataset.Next();
  }
}

void DumpFile(const TMxAsciiProperties& settings, TIMxDataset& dataset, TReplacingFile& file) {
  std::vector<TAsciiColumn> columns = ReadColumns(dataset);
  size_t count = columns.size();
  TAsciiLines lines(LayoutOf(settings), std::move(columns), "\r\n");
  if (settings.Encoding == teUtf8Bom) file.Append("\xEF\xBB\xBF");
  TRowsWritten written;
  bool titles = lines.HasTitles();
  WriteLines(lines, dataset, count, [&](const std::string& line) {
    file.Append(line);
    if (titles)
      titles = false;
    else
      written.Add();
  });
  written.Done();
}

// The next row's values; false at the end.
using TRowReader = std::function<bool(std::vector<std::string>& values)>;

// The preview through the dump's own line builder, so that it refuses what the dump
// refuses: the delimited layout's lines, or the fixed layout's widths and values.
TTextFilePreviewRows PreviewRows(const TAsciiLayout& layout, std::vector<TAsciiColumn> columns,
                                 const TRowReader& nextRow, size_t maxLines) {
  TTextFilePreviewRows preview;
  if (!layout.Delimited)
    for (const TAsciiColumn& column : columns)
      preview.Widths.push_back(static_cast<int>(column.Width));
  size_t count = columns.size();
  TAsciiLines lines(layout, std::move(columns));
  if (lines.HasTitles() && maxLines > 0) preview.Lines.push_back(ShownLine(lines, lines.Titles()));
  // under the fixed layout the widths take the grid's first line
  size_t maxRows =
      maxLines - std::min(maxLines, layout.Delimited ? preview.Lines.size() : size_t{1});
  std::vector<std::string> values;
  for (size_t row = 1; row <= maxRows && nextRow(values); ++row) {
    lines.BeginRow();
    for (size_t i = 0; i < count; ++i)
      lines.AddValue(i, i < values.size() ? values[i] : std::string(), static_cast<long long>(row));
    if (layout.Delimited)
      preview.Lines.push_back(ShownLine(lines, lines.EndRow()));
    else
      preview.Values.push_back(values);
  }
  return preview;
}

// Made-up rows for the preview of a step that has no result yet: a text, a number and a
// date column, with accented letters so that the encoding shows.
TTextFilePreviewRows SampleRows(const TAsciiLayout& layout, size_t maxLines) {
  static const std::vector<std::vector<std::string>> kRows = {
      {"Cr\xC3\xA8me br\xC3\xBBl\xC3\xA9"
       "e",
       "3", "12/03/1998"},
      {"Caf\xC3\xA9", "12", "01/10/1998"},
      {"Th\xC3\xA9 vert", "7", "24/12/1998"}};
  size_t next = 0;
  return PreviewRows(
      layout, {{"NOM", 12, true}, {"QUANTITE", 8, false}, {"DATE", 10, false}},
      [&next](std::vector<std::string>& values) {
        if (next >= kRows.size()) return false;
        values = kRows[next++];
        return true;
      },
      maxLines);
}

TTextFilePreviewRows DatasetRows(const TAsciiLayout& layout, TIMxDataset& dataset,
                                 size_t maxLines) {
  std::vector<TAsciiColumn> columns = ReadColumns(dataset);
  size_t count = columns.size();
  dataset.First();
  return PreviewRows(
      layout, std::move(columns),
      [&dataset, count](std::vector<std::string>& values) {
        if (dataset.Eof()) return false;
        values.clear();
        for (size_t i = 0; i < count; ++i)
          values.push_back(dataset.FieldValue(static_cast<int>(i)));
        dataset.Next();
        return true;
      },
      maxLines);
}

void ApplyChoice(const TTextFileChoice& choice, TMxAsciiProperties& settings) {
  settings.AsciiFormat = choice.FixedWidth ? afFixedSize : afDelimited;
  // The window refuses characters outside code page 1252; under the fixed layout an
  // empty box keeps the character the properties had.
  auto byteOf = [](const std::string& text, char kept) {
    std::string bytes;
    if (text.empty() || !Utf8ToCp1252(text.substr(0, Utf8CharLength(text, 0)), bytes) ||
        bytes.empty())
      return kept;
    return bytes[0];
  };
  settings.Separator = byteOf(choice.Separator, settings.Separator);
  settings.Delimitor = byteOf(choice.Delimiter, settings.Delimitor);
  settings.FieldsTitle = choice.FieldNames;
  settings.Encoding = choice.Encoding;
}

// Drivers report their own failures: the program goes on with its other destinations.
void ReportFailure(std::string_view procedure, const std::exception& error) {
  try {
    ErrorReport(procedure, error);
  } catch (...) {
    // A message box that fails has nowhere left to report to.
  }
}

}  // namespace

// ================================================================ driver

void TMxAsciiDestDriver::Print(TIMxDestProperties*, const std::string&, TIMxDataset*) {}

void TMxAsciiDestDriver::Edit(TIMxDestProperties* properties, const std::string&,
                              TIMxDataset* dataset) {
  try {
    if (!properties) throw EMxException("AProperties=NIL");
    auto* settings = dynamic_cast<TMxAsciiProperties*>(properties);
    if (!settings) throw EMxException(Translate("Bad parameter (Properties)"));
    TTextFileWindowRequest request;
    TTextFileChoice& choice = request.Choice;
    choice.FixedWidth = settings->AsciiFormat == afFixedSize;
    choice.Delimiter = Cp1252Char(settings->Delimitor);
    choice.Separator = Cp1252Char(settings->Separator);
    choice.FieldNames = settings->FieldsTitle;
    choice.Encoding = settings->Encoding;
    bool sample = !dataset || !dataset->Active();
    request.SampleRows = sample;
    request.Preview = [dataset, sample](const TTextFileChoice& shown, size_t lines) {
      if (sample) return SampleRows(LayoutOf(shown), lines);
      return DatasetRows(LayoutOf(shown), *dataset, lines);
    };
    if (OpenDestinationWindow(kTextFileLibrary, kTextFileDestination, request))
      ApplyChoice(choice, *settings);
  } catch (const std::exception& error) {
    ReportFailure("Edit", error);
  }
}

void TMxAsciiDestDriver::View(TIMxDestProperties*, const std::string& fileName, TIMxDataset*) {
  try {
    // The desktop's program shows the file on its own; its success is not ours to judge.
    OpenWithDesktop(fileName);
  } catch (const std::exception& error) {
    ReportFailure("View", error);
  }
}

void TMxAsciiDestDriver::Dump(TIMxDestProperties* properties, const std::string& fileName,
                              TIMxDataset* dataset) {
  try {
    auto* settings = dynamic_cast<TMxAsciiProperties*>(properties);
    if (!settings) throw EMxException(Translate("Bad parameter (Properties)"));
    if (!dataset) throw EMxException(Translate("Bad parameter (Dataset)"));
    TReplacingFile file(fileName);
    // the engine reads the rows on this thread, the lines are made and written on another
    PipeRows(*dataset, [&](TIMxDataset& rows) { DumpFile(*settings, rows, file); });
    file.Commit();
  } catch (const std::exception& error) {
    ReportFailure("Dump", error);
  } catch (...) {
    ReportFailure("Dump", EMxException(Translate("Erreur inconnue")));
  }
}

TIMxDestProperties* TMxAsciiDestDriver::CreateProperties() {
  return new TMxAsciiProperties(nullptr);
}

void TMxAsciiDestDriver::FreeProperties(TIMxDestProperties* properties) { delete properties; }

}  // namespace sorbelin

// ================================================================ exports

extern "C" {

sorbelin::TIMxDestDriver* MxGetDestDriver(const char* destinationName) {
  if (!destinationName || std::strcmp(destinationName, sorbelin::kTextFileDestination) != 0)
    return nullptr;
  sorbelin::RegisterAsciiClasses();
  return new sorbelin::TMxAsciiDestDriver;
}

const char* MxDllName() { return sorbelin::kTextFileLibrary; }
const char* MxDllVersion() { return SORBELIN_VERSION; }
const char* MxDllDescription() { return "ASCII Export Interface"; }
const char* MxDllLanguage() { return ""; }
}
