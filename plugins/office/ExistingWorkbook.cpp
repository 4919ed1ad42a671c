// An existing workbook edited as the package it is: the parts that change (the data
// sheet, the styles, the calculation chain's mentions) are read, changed and written
// again; every other part is copied as it was, so that other sheets, charts, defined
// names, pictures and macros stay untouched.
#include <algorithm>
#include <charconv>
#include <filesystem>
#include <map>
#include <pugixml.hpp>

#include "DestMsOf.h"
#include "ExcelWorkbook.h"
#include "OfficePackage.h"
#include "SheetCells.h"
#include "framework/MxExceptions.h"
#include "framework/MxInterrupt.h"
#include "framework/MxText.h"
#include "framework/MxTranslate.h"

namespace sorbelin {

namespace {

// --- the sheet's rows as XML

std::string ColumnName(size_t column) {
  std::string name;
  for (size_t n = column + 1; n > 0; n = (n - 1) / 26)
    name.insert(name.begin(), static_cast<char>('A' + (n - 1) % 26));
  return name;
}

void AppendNumber(std::string& out, double value) {
  char digits[32];
  auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
  (void)error;
  out.append(digits, end);
}

// Texts go inside their cells: the workbook's shared strings stay as they are. Control
// characters are written in the workbook's own escape (_x0001_); the other characters XML
// cannot hold (U+FFFF, bytes that are no UTF-8) have none and are dropped.
void AppendText(std::string& out, std::string_view text) {
  if (HoldsNonXmlChars(text, TXmlControls::Keep))
    return AppendText(out, WithoutNonXmlChars(text, TXmlControls::Keep));
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (c == '&')
      out += "&amp;";
    else if (c == '<')
      out += "&lt;";
    else if (c == '>')
      out += "&gt;";
    else if (byte < 0x20 && c != '\t' && c != '\n' && c != '\r')
      out += Format("_x%04X_", static_cast<unsigned>(byte));
    else
      out += c;
  }
}

// The style indexes of the cells that need a number format.
struct TCellStyles {
  int Date = 0, DateTime = 0, Time = 0;
  std::vector<int> Numbers;  // per column: the style of its decimals, -1 without
  // Days between our day 0 and the workbook's: 1462 in a workbook counting from 1904
  // (made on a Mac), 0 otherwise.
  double DateShift = 0;
};

class TRowsXml {
 public:
  // `prefix`: the one of the sheet's elements ("x:" when the sheet writes x:row).
  TRowsXml(const std::vector<TSheetColumn>& columns, TCellStyles styles, std::string prefix)
      : styles_(std::move(styles)), p_(std::move(prefix)) {
    for (size_t i = 0; i < columns.size(); ++i) names_.push_back(ColumnName(i));
  }

  void BeginRow(long long row) {
    rowStart_ = xml_.size();
    row_ = std::to_string(row);
    xml_ += "<" + p_ + "row r=\"" + row_ + "\">";
    cells_ = 0;
  }

  void Add(size_t column, const TCell& cell) {
    if (cell.Type == TCell::TType::Empty) return;
    ++cells_;
    xml_ += "<" + p_ + "c r=\"";
    xml_ += names_[column];
    xml_ += row_;
    xml_ += '"';
    switch (cell.Type) {
      case TCell::TType::Empty:
        break;
      case TCell::TType::Number:
        if (column < styles_.Numbers.size() && styles_.Numbers[column] >= 0)
          xml_ += " s=\"" + std::to_string(styles_.Numbers[column]) + "\"";
        xml_ += "><" + p_ + "v>";
        AppendNumber(xml_, cell.Number);
        Close("v");
        Close("c");
        break;
      case TCell::TType::Date:
      case TCell::TType::DateTime:
      case TCell::TType::Time: {
        int style = cell.Type == TCell::TType::Date       ? styles_.Date
                    : cell.Type == TCell::TType::DateTime ? styles_.DateTime
                                                          : styles_.Time;
        xml_ += " s=\"" + std::to_string(style) + "\"><" + p_ + "v>";
        // a time of day is no date: it has no day to shift
        AppendNumber(
            xml_, cell.Type == TCell::TType::Time ? cell.Number : cell.Number - styles_.DateShift);
        Close("v");
        Close("c");
        break;
      }
      case TCell::TType::Boolean:
        xml_ += " t=\"b\"><" + p_ + (cell.Logical ? "v>1" : "v>0");
        Close("v");
        Close("c");
        break;
      case TCell::TType::Text:
        if (cell.Cut) ++cutTexts_;
        xml_ += " t=\"inlineStr\"><" + p_ + "is><" + p_ + "t xml:space=\"preserve\">";
        AppendText(xml_, cell.Text);
        Close("t");
        Close("is");
        Close("c");
        break;
    }
  }

  void EndRow() {
    if (cells_ == 0)
      xml_.resize(rowStart_);  // a row without values is left out
    else
      Close("row");
  }

  const std::string& Xml() const { return xml_; }
  long long CutTexts() const { return cutTexts_; }

 private:
  void Close(const char* element) {
    xml_ += "</";
    xml_ += p_;
    xml_ += element;
    xml_ += '>';
  }

  TCellStyles styles_;
  std::string p_;
  std::vector<std::string> names_;
  std::string xml_;
  std::string row_;
  size_t rowStart_ = 0;
  int cells_ = 0;
  long long cutTexts_ = 0;
};

// --- styles: the number formats of dates and times, reused when the workbook has them

int NumberFormatId(pugi::xml_node styleSheet, const std::string& code) {
  std::string prefix = PrefixOf(styleSheet);
  pugi::xml_node formats = Child(styleSheet, "numFmts");
  if (!formats) formats = styleSheet.prepend_child((prefix + "numFmts").c_str());
  int highest = 163;  // the ids below 164 are the built-in formats
  for (pugi::xml_node format : formats.children()) {
    if (LocalName(format) != "numFmt") continue;
    int id = format.attribute("numFmtId").as_int();
    if (code == format.attribute("formatCode").value()) return id;
    highest = std::max(highest, id);
  }
  pugi::xml_node added = formats.append_child((prefix + "numFmt").c_str());
  added.append_attribute("numFmtId") = highest + 1;
  added.append_attribute("formatCode") = code.c_str();
  formats.remove_attribute("count");
  formats.prepend_attribute("count") =
      static_cast<int>(std::distance(formats.children().begin(), formats.children().end()));
  return highest + 1;
}

int CellStyle(pugi::xml_node styleSheet, const std::string& code, const TPackage& package) {
  int formatId = NumberFormatId(styleSheet, code);
  pugi::xml_node cellXfs = Child(styleSheet, "cellXfs");
  if (!cellXfs) package.Refuse();
  int index = 0;
  for (pugi::xml_node xf : cellXfs.children()) {
    if (LocalName(xf) != "xf") continue;
    if (xf.attribute("numFmtId").as_int() == formatId && xf.attribute("fontId").as_int() == 0 &&
        xf.attribute("fillId").as_int() == 0 && xf.attribute("borderId").as_int() == 0 &&
        !xf.first_child())
      return index;
    ++index;
  }
  pugi::xml_node xf = cellXfs.append_child((PrefixOf(styleSheet) + "xf").c_str());
  xf.append_attribute("numFmtId") = formatId;
  xf.append_attribute("fontId") = 0;
  xf.append_attribute("fillId") = 0;
  xf.append_attribute("borderId") = 0;
  xf.append_attribute("xfId") = 0;
  xf.append_attribute("applyNumberFormat") = 1;
  if (pugi::xml_attribute count = cellXfs.attribute("count")) count = index + 1;
  return index;
}

// The parts of the workbook the edit needs.
struct TWorkbookParts {
  std::string Book;       // xl/workbook.xml
  std::string Sheet;      // the worksheet receiving the rows
  std::string Styles;     // xl/styles.xml
  std::string CalcChain;  // xl/calcChain.xml, or empty
  bool From1904 = false;  // the workbook counts its dates from 1 January 1904
};

TWorkbookParts FindParts(const TPackage& package, const std::string& dataTab,
                         TXmlPart& bookRelationships) {
  TWorkbookParts parts;
  parts.Book = MainPart(package);

  Load(package, RelationshipsOf(parts.Book), bookRelationships);
  std::string bookDirectory = Directory(parts.Book);
  std::map<std::string, std::string> worksheets;  // relationship id -> part
  for (pugi::xml_node relationship : bookRelationships.Root.children()) {
    std::string target = Resolve(bookDirectory, relationship.attribute("Target").value());
    if (HasType(relationship, "/worksheet"))
      worksheets[relationship.attribute("Id").value()] = target;
    else if (HasType(relationship, "/styles"))
      parts.Styles = target;
    else if (HasType(relationship, "/calcChain"))
      parts.CalcChain = target;
  }

  TXmlPart book;
  Load(package, parts.Book, book);
  std::string_view from1904 = Child(book.Root, "workbookPr").attribute("date1904").value();
  parts.From1904 = from1904 == "1" || from1904 == "true";
  std::string first;
  for (pugi::xml_node sheet : Child(book.Root, "sheets").children()) {
    auto found = worksheets.find(AttributeValue(sheet, "id"));
    if (found == worksheets.end()) continue;  // a chart sheet, a dialog sheet
    if (first.empty()) first = found->second;
    if (SameText(sheet.attribute("name").value(), dataTab)) {
      parts.Sheet = found->second;
      break;
    }
  }
  // No sheet of that name: the first worksheet receives the rows.
  if (parts.Sheet.empty()) parts.Sheet = first;
  if (parts.Sheet.empty() || parts.Styles.empty()) package.Refuse();
  return parts;
}

// The calculation chain lists the formulas of every sheet; the replaced sheet's formulas
// are gone, and the spreadsheet program builds the chain again when it is missing.
void RemoveCalcChain(TPackage& package, const TWorkbookParts& parts, TXmlPart& bookRelationships) {
  if (parts.CalcChain.empty()) return;
  package.Remove(parts.CalcChain);
  for (pugi::xml_node relationship : bookRelationships.Root.children())
    if (HasType(relationship, "/calcChain")) {
      bookRelationships.Root.remove_child(relationship);
      break;
    }
  package.Write(bookRelationships.Name, Text(bookRelationships));
  TXmlPart types;
  Load(package, "[Content_Types].xml", types);
  for (pugi::xml_node type : types.Root.children())
    if (Resolve("", type.attribute("PartName").value()) == parts.CalcChain) {
      types.Root.remove_child(type);
      break;
    }
  package.Write(types.Name, Text(types));
}

}  // namespace

TWorkbookWritten WriteIntoWorkbook(const TMxExcelDestProperties& settings, TIMxDataset& dataset,
                                   const std::string& fileName) {
  std::vector<TSheetColumn> columns = ReadSheetColumns(dataset);
  TPackageTemporary temporary;
  std::error_code copyError;
  std::filesystem::copy_file(fileName, temporary.Name(),
                             std::filesystem::copy_options::overwrite_existing, copyError);
  if (copyError)
    throw EMxException(
        TranslateFormat("Le classeur ne peut pas être écrit : %s", copyError.message()));
  TPackage package(
      temporary.Name(),
      TranslateFormat("%s n'est pas un classeur dans lequel écrire : il est laissé tel quel",
                      fileName));
  TXmlPart bookRelationships;
  TWorkbookParts parts = FindParts(package, settings.DataTab, bookRelationships);

  TXmlPart styles;
  Load(package, parts.Styles, styles);
  TCellStyles cellStyles{CellStyle(styles.Root, SheetDateFormat(), package),
                         CellStyle(styles.Root, SheetDateTimeFormat(), package),
                         CellStyle(styles.Root, SheetTimeFormat(), package),
                         {},
                         parts.From1904 ? 1462.0 : 0.0};
  for (const TSheetColumn& column : columns)
    cellStyles.Numbers.push_back(
        column.Decimals > 0 ? CellStyle(styles.Root, SheetNumberFormat(column.Decimals), package)
                            : -1);

  // The sheet keeps everything but its rows: columns, views, merged cells, drawings.
  TXmlPart sheet;
  Load(package, parts.Sheet, sheet);
  pugi::xml_node sheetData = Child(sheet.Root, "sheetData");
  if (!sheetData) package.Refuse();

  TRowsXml rows(columns, cellStyles, PrefixOf(sheetData));
  long long row = 0;
  if (settings.FieldNames) {
    rows.BeginRow(++row);
    for (size_t i = 0; i < columns.size(); ++i)
      rows.Add(i, ReadCell(TCellKind::Text, columns[i].Name));
    rows.EndRow();
  }
  TRowsWritten written;
  for (dataset.First(); !dataset.Eof(); dataset.Next()) {
    if (row >= kMaxSheetRows)
      throw EMxException(
          TranslateFormat("Le résultat a plus de lignes qu'une feuille n'en contient (%d) : le "
                          "classeur %s n'a pas été écrit",
                          kMaxSheetRows, fileName));
    rows.BeginRow(++row);
    for (size_t i = 0; i < columns.size(); ++i)
      rows.Add(i, ReadCell(columns[i].Kind, dataset.FieldValue(static_cast<int>(i))));
    rows.EndRow();
    written.Add();
  }

  while (sheetData.first_child()) sheetData.remove_child(sheetData.first_child());
  // The rows are spliced into the written text in place of this mark: a million rows
  // would cost far more as XML nodes.
  sheetData.append_child(pugi::node_pcdata).set_value("sorbelin-rows");
  if (pugi::xml_node dimension = Child(sheet.Root, "dimension")) {
    std::string last = columns.empty() || row == 0
                           ? std::string("A1")
                           : "A1:" + ColumnName(columns.size() - 1) + std::to_string(row);
    dimension.attribute("ref").set_value(last.c_str());
  }
  std::string sheetText = Text(sheet);
  std::string sheetDataName = sheetData.name();
  std::string placeholder = "<" + sheetDataName + ">sorbelin-rows</" + sheetDataName + ">";
  size_t at = sheetText.find(placeholder);
  if (at == std::string::npos) package.Refuse();
  sheetText.replace(at, placeholder.size(),
                    "<" + sheetDataName + ">" + rows.Xml() + "</" + sheetDataName + ">");

  package.Write(parts.Sheet, std::move(sheetText));
  package.Write(parts.Styles, Text(styles));
  RemoveCalcChain(package, parts, bookRelationships);
  package.Close();
  temporary.Replace(fileName);
  written.Done();
  return {written.Count(), rows.CutTexts()};
}

}  // namespace sorbelin
