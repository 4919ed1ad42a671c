#include "DestAsci.h"

#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "framework/F_Errors.h"
#include "framework/MxExceptions.h"
#include "framework/MxInterrupt.h"
#include "framework/MxProcess.h"
#include "framework/MxPublish.h"
#include "framework/MxSafeWrite.h"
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

// A column as the dump needs it, read once before the rows.
struct TAsciiColumn {
  std::string Name;
  size_t Width = 0;
  bool LeftAligned = false;
};

class TAsciiDump {
 public:
  TAsciiDump(const TMxAsciiProperties& settings, TIMxDataset& dataset, TReplacingFile& file)
      : settings_(settings), dataset_(dataset), file_(file) {}

  void Run() {
    ReadColumns();
    dataset_.First();
    bool delimited = settings_.AsciiFormat == afDelimited;
    if (delimited && settings_.FieldsTitle) WriteTitles();
    // Rows are read one by one to the end: the result may be far larger than memory, and
    // not every engine knows its count before reaching the end.
    TRowsWritten written;
    for (long long row = 1; !dataset_.Eof(); ++row) {
      line_.clear();
      for (size_t i = 0; i < columns_.size(); ++i) {
        const std::string& text = Cp1252Value(i, row);
        if (delimited)
          AddDelimited(text, i + 1 == columns_.size());
        else
          AddFixed(text, columns_[i]);
      }
      EndLine();
      written.Add();
      dataset_.Next();
    }
    written.Done();
  }

 private:
  void ReadColumns() {
    int count = dataset_.FieldCount();
    columns_.resize(count > 0 ? static_cast<size_t>(count) : 0);
    for (size_t i = 0; i < columns_.size(); ++i) {
      int index = static_cast<int>(i);
      columns_[i].Name = dataset_.FieldName(index);
      int width = dataset_.FieldDisplayWidth(index);
      columns_[i].Width = width > 0 ? static_cast<size_t>(width) : 0;
      columns_[i].LeftAligned = dataset_.FieldTypeName(index) == "ALPHA";
    }
  }

  void WriteTitles() {
    line_.clear();
    for (size_t i = 0; i < columns_.size(); ++i) {
      const std::string& name = columns_[i].Name;
      if (!ToCp1252(name)) {
        throw EMxException(TranslateFormat(
            "The name of the column %s holds a character that code page 1252 cannot store (U+%04X)",
            name, static_cast<long long>(Offending(name))));
      }
      AddDelimited(text_, i + 1 == columns_.size());
    }
    EndLine();
  }

  const std::string& Cp1252Value(size_t column, long long row) {
    std::string value = dataset_.FieldValue(static_cast<int>(column));
    if (!ToCp1252(value)) {
      throw EMxException(TranslateFormat(
          "The column %s holds a character that code page 1252 cannot store (U+%04X, row %d)",
          columns_[column].Name, static_cast<long long>(Offending(value)), row));
    }
    return text_;
  }

  // Converts into text_, whose storage serves every value of the dump.
  bool ToCp1252(std::string_view utf8) {
    bool ascii = true;
    for (char c : utf8)
      if (static_cast<unsigned char>(c) >= 0x80) {
        ascii = false;
        break;
      }
    if (ascii) {
      text_.assign(utf8);
      return true;
    }
    return Utf8ToCp1252(utf8, text_);
  }

  static char32_t Offending(std::string_view utf8) {
    char32_t code = 0;
    FirstNonCp1252Char(utf8, &code);
    return code;
  }

  // The delimiter inside a value is doubled, so that a reader takes the value back whole
  // instead of ending it there.
  void AddDelimited(const std::string& text, bool last) {
    char delimiter = settings_.Delimitor;
    line_ += delimiter;
    if (text.find(delimiter) == std::string::npos) {
      line_ += text;
    } else {
      for (char c : text) {
        if (c == delimiter) line_ += delimiter;
        line_ += c;
      }
    }
    line_ += delimiter;
    if (!last) line_ += settings_.Separator;
  }

  // A value longer than its width is written whole: cutting it would lose data silently.
  void AddFixed(const std::string& text, const TAsciiColumn& column) {
    size_t padding = column.Width > text.size() ? column.Width - text.size() : 0;
    if (column.LeftAligned) {
      line_ += text;
      line_.append(padding, ' ');
    } else {
      line_.append(padding, ' ');
      line_ += text;
    }
  }

  void EndLine() {
    line_ += "\r\n";
    file_.Append(line_);
  }

  const TMxAsciiProperties& settings_;
  TIMxDataset& dataset_;
  TReplacingFile& file_;
  std::vector<TAsciiColumn> columns_;
  std::string line_;  // the line being built, written whole
  std::string text_;  // the current value in code page 1252
};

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

void TMxAsciiDestDriver::Edit(TIMxDestProperties* properties, const std::string&, TIMxDataset*) {
  try {
    if (!properties) throw EMxException("AProperties=NIL");
    Messages().ShowWarning(
        Translate("The properties window of the Ascii destination is not available in this build"));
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
    TAsciiDump(*settings, *dataset, file).Run();
    file.Commit();
  } catch (const std::exception& error) {
    ReportFailure("Dump", error);
  } catch (...) {
    ReportFailure("Dump", EMxException(Translate("Unknown error")));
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
  if (!destinationName || std::strcmp(destinationName, "Ascii") != 0) return nullptr;
  sorbelin::RegisterAsciiClasses();
  return new sorbelin::TMxAsciiDestDriver;
}

const char* MxDllName() { return "QD32LIST"; }
const char* MxDllVersion() { return SORBELIN_VERSION; }
const char* MxDllDescription() { return "ASCII Export Interface"; }
const char* MxDllLanguage() { return ""; }
}
