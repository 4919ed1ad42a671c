// The text file destination "Ascii" of the library QD32LIST: the rows of a step as a
// delimited file (values between delimiters, separated, with an optional title line) or
// as a fixed-size file (each value padded to its field's display width). Files are
// written with CR LF line ends in code page 1252 unless the user chose UTF-8.
//
// The library is loaded by the program at run time and uses the program's own classes:
// it is built from headers only and links no framework library.
#pragma once

#include <string>

#include "TextFileWindow.h"
#include "destinations/MxDest.h"

namespace sorbelin {

MX_ENUM(TAsciiFormat, afDelimited, afFixedSize);

// The settings the user chooses for an Ascii destination, stored in the query file.
class TMxAsciiProperties : public TIMxDestProperties {
  MX_CLASS(TMxAsciiProperties, TIMxDestProperties)
 public:
  explicit TMxAsciiProperties(TMxItem* owner = nullptr) : TIMxDestProperties(owner) {}
  TIMxDestProperties* Clone() const override;
  bool HasData() const override { return true; }

  // --- stored ---
  TAsciiFormat AsciiFormat = afDelimited;
  char Delimitor = '"';     // a code page 1252 byte around every delimited value
  char Separator = ';';     // a code page 1252 byte between two delimited values
  bool FieldsTitle = true;  // delimited files open with a line of field names
  // Stored only when not code page 1252, so that query files written before the choice
  // existed, and those that keep the default, stay as they were.
  TTextEncoding Encoding = teCp1252;
};

class TMxAsciiDestDriver : public TIMxDestDriver {
 public:
  const char* ClassName() const override { return "TMxAsciiDestDriver"; }
  void Print(TIMxDestProperties* properties, const std::string& fileName,
             TIMxDataset* dataset) override;
  // The programs' properties window (TextFileWindow.h) on the properties, its preview
  // written by the dump's own code from the first rows of the dataset (made-up rows when
  // the step has no result yet); a warning when the program has no such window.
  void Edit(TIMxDestProperties* properties, const std::string& fileName,
            TIMxDataset* dataset) override;
  void View(TIMxDestProperties* properties, const std::string& fileName,
            TIMxDataset* dataset) override;
  // Writes the dataset's rows from the first to the file, replacing it only once the
  // whole file is written. Failures are shown to the user and never raised.
  void Dump(TIMxDestProperties* properties, const std::string& fileName,
            TIMxDataset* dataset) override;
  TIMxDestProperties* CreateProperties() override;
  void FreeProperties(TIMxDestProperties* properties) override;
};

// Registers the library's classes with the program's class registry, so that object
// streams can create and read them; runs when the library loads.
void RegisterAsciiClasses();

}  // namespace sorbelin

// The exports the program's loader resolves.
extern "C" {
__attribute__((visibility("default"))) sorbelin::TIMxDestDriver* MxGetDestDriver(
    const char* destinationName);
__attribute__((visibility("default"))) const char* MxDllName();
__attribute__((visibility("default"))) const char* MxDllVersion();
__attribute__((visibility("default"))) const char* MxDllDescription();
__attribute__((visibility("default"))) const char* MxDllLanguage();
}
