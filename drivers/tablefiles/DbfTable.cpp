/*
 * Reads and writes dBASE III and IV table files, with their memo files, converting text between
 * UTF-8 and code page 1252. TDbfReader checks the header and field descriptors once, in its
 * constructor, and maps each field type to a declared column type. Next then walks the records
 * through a buffer of about 64 KiB, skips deleted records and decodes each field into a
 * TLocalValue; memo fields are followed to their block in the memo file. WriteDbfTable derives the
 * field layout from the dump columns. It then makes two passes over the rows: the first counts
 * memo blocks for the memo header, and the second writes records and memos. Both output files are
 * committed only at the end, and the call raises if the rows changed between the passes.
 */
#include "drivers/tablefiles/DbfTable.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <filesystem>

#include "drivers/tablefiles/TableDump.h"
#include "drivers/tablefiles/TableFileBytes.h"
#include "framework/MxExceptions.h"
#include "framework/MxInterrupt.h"
#include "framework/MxPaths.h"
#include "framework/MxSafeWrite.h"
#include "framework/MxText.h"
#include "framework/MxTranslate.h"

namespace sorbelin {

namespace {

// kFieldEnd closes the descriptor list, and kFileEnd ends the table file and dBASE III memo text.
// kMemoBlock is the memo block size that is written, and also the default when reading.
constexpr unsigned char kFieldEnd = 0x0D;
constexpr unsigned char kFileEnd = 0x1A;
constexpr uint32_t kMemoBlock = 512;
// The widest number field dBASE and its readers know.
constexpr int kMaxNumberWidth = 20;
// Memos longer than this are taken for damage rather than read into memory.
constexpr uint64_t kMaxMemoBytes = 64ull << 20;
// Code page 1252 in the language driver byte of the header.
constexpr unsigned char kLanguageDriver1252 = 0x03;

[[noreturn]] void Damaged(const std::string& file, const std::string& why) {
  throw EMxException(TranslateFormat("Le fichier de table %s est endommagé : %s", file, why));
}

// Strips trailing spaces and NULs, but only leading spaces.
std::string_view TrimSpaces(std::string_view text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.remove_suffix(1);
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  return text;
}

// Offset counts from the start of the record, whose byte 0 is the deletion flag, so the first
// field sits at offset 1.
struct TDbfField {
  std::string Name;
  char Type = 'C';
  int Offset = 0;
  int Width = 0;
  int Decimals = 0;
};

class TDbfReader : public TLocalTableReader {
 public:
  TDbfReader(std::unique_ptr<TTableBytes> table, std::unique_ptr<TTableBytes> memo);
  // Emptying the buffer window makes the next Record call read from the file again.
  void Rewind() override {
    next_ = 0;
    bufferFirst_ = bufferCount_ = 0;
  }
  bool Next(std::vector<TLocalValue>& row) override;

 private:
  const unsigned char* Record(uint32_t index);
  void Decode(const TDbfField& field, const unsigned char* bytes, TLocalValue& value);
  void ReadMemo(std::string_view blockText, TLocalValue& value);

  std::unique_ptr<TTableBytes> table_, memo_;
  std::vector<TDbfField> fields_;
  // records_ is the count that the header announces; the constructor checks that the file holds at
  // least that many.
  uint32_t records_ = 0;
  uint32_t headerSize_ = 0, recordSize_ = 0;
  // Set from bit 0x08 of the version byte; it selects the dBASE IV memo layout and the block size
  // read from the memo header.
  bool db4Memo_ = false;
  uint32_t memoBlock_ = kMemoBlock;
  uint32_t next_ = 0;
  // A window of bufferCount_ records, starting at record bufferFirst_.
  std::vector<unsigned char> buffer_;
  uint32_t bufferFirst_ = 0, bufferCount_ = 0;
};

TDbfReader::TDbfReader(std::unique_ptr<TTableBytes> table, std::unique_ptr<TTableBytes> memo)
    : table_(std::move(table)), memo_(std::move(memo)) {
  const std::string& file = table_->Name();
  unsigned char header[32];
  if (table_->Size() < sizeof header) Damaged(file, Translate("il est plus court que son en-tête"));
  table_->ReadAt(0, header, sizeof header);
  if (!LooksLikeDbfHeader(header, sizeof header))
    throw EMxException(
        TranslateFormat("Le fichier %s n'est pas une table dBASE III ou IV (octet de version %d)",
                        file, header[0]));
  db4Memo_ = (header[0] & 0x08) != 0;
  records_ = Long(header + 4);
  headerSize_ = Word(header + 8);
  recordSize_ = Word(header + 10);
  // A header size of at least 33 leaves room for the 32-byte header plus the end mark. Bounding it
  // by the file size keeps the descriptor read inside the file.
  if (headerSize_ < 33 || headerSize_ > table_->Size() || recordSize_ < 1)
    Damaged(file, Translate("les tailles de son en-tête sont fausses"));
  std::vector<unsigned char> descriptors(headerSize_ - 32);
  table_->ReadAt(32, descriptors.data(), descriptors.size());
  int offset = 1;
  // Descriptors are 32 bytes each; the loop stops at the end mark, or when fewer than 32 bytes
  // remain.
  for (size_t pos = 0; pos + 32 <= descriptors.size() && descriptors[pos] != kFieldEnd; pos += 32) {
    const unsigned char* d = descriptors.data() + pos;
    TDbfField field;
    size_t nameLength = 0;
    while (nameLength < 11 && d[nameLength] != 0) ++nameLength;
    field.Name = Trim(Cp1252ToUtf8(std::string_view(reinterpret_cast<const char*>(d), nameLength)));
    // Nameless fields are named by position, so an unnamed third field becomes FIELD3.
    if (field.Name.empty()) field.Name = "FIELD" + std::to_string(fields_.size() + 1);
    field.Type = static_cast<char>(d[11]);
    field.Width = d[16];
    field.Decimals = d[17];
    field.Offset = offset;
    offset += field.Width;
    TLocalColumn column;
    column.Name = field.Name;
    switch (field.Type) {
      case 'C':
        column.Declared = "VARCHAR(" + std::to_string(std::max(field.Width, 1)) + ")";
        break;
      case 'N':
      case 'F':
        // An integer of up to 18 digits always fits a long long. For example, N(10,0) gives
        // INTEGER, while N(10,2) and N(19,0) keep NUMERIC.
        column.Declared = field.Decimals == 0 && field.Width <= 18
                              ? std::string("INTEGER")
                              : "NUMERIC(" + std::to_string(field.Width) + "," +
                                    std::to_string(field.Decimals) + ")";
        break;
      case 'D':
        column.Declared = "DATE";
        break;
      case 'L':
        column.Declared = "BOOLEAN";
        break;
      case 'M':
        column.Declared = "MEMO";
        // A memo field without its memo file fails here, at open, rather than at the first row.
        if (!memo_)
          throw EMxException(TranslateFormat("Le fichier mémo %s de la table %s manque",
                                             DbfMemoFileName(file), file));
        break;
      default:
        throw EMxException(
            TranslateFormat("Le champ %s de la table %s a le type \"%s\", qui ne peut pas être lu",
                            field.Name, file, std::string(1, field.Type)));
    }
    // A date must be exactly 8 bytes wide (YYYYMMDD); every other type only needs a nonzero width.
    bool widthOk = field.Type == 'D' ? field.Width == 8 : field.Width > 0;
    if (!widthOk) Damaged(file, TranslateFormat("le champ %s a une largeur fausse", field.Name));
    fields_.push_back(field);
    columns_.push_back(std::move(column));
  }
  if (fields_.empty()) Damaged(file, Translate("il n'a aucun champ"));
  // offset ends at 1 plus the sum of the widths, and that must fit in one record.
  if (static_cast<uint32_t>(offset) > recordSize_)
    Damaged(file, Translate("ses champs ne tiennent pas dans ses enregistrements"));
  // Integer division drops a partial trailing record, such as the end-of-file byte. For example, a
  // size of 1000, a header of 97 and a record size of 30 give 903 / 30 = 30 records.
  uint64_t available = (table_->Size() - headerSize_) / recordSize_;
  if (available < records_)
    Damaged(file,
            TranslateFormat("il contient %d enregistrements sur les %d qu'annonce son en-tête",
                            static_cast<long long>(available), static_cast<long long>(records_)));
  if (memo_ && db4Memo_) {
    unsigned char memoHeader[24];
    if (memo_->Size() >= sizeof memoHeader) {
      memo_->ReadAt(0, memoHeader, sizeof memoHeader);
      // The block size comes from bytes 20 and 21 of the memo header. It is kept only when it is a
      // nonzero multiple of 64; otherwise 512 stays.
      uint32_t block = Word(memoHeader + 20);
      if (block >= 64 && block % 64 == 0) memoBlock_ = block;
    }
  }
  // Reads of about 64 KiB, whatever the record size.
  uint32_t perRead = std::max<uint32_t>(1, (64u << 10) / recordSize_);
  buffer_.resize(static_cast<size_t>(perRead) * recordSize_);
}

const unsigned char* TDbfReader::Record(uint32_t index) {
  // The window is refilled only when index falls outside it. The count is clipped to the records
  // left, so a read never passes records_. The returned pointer is valid until the next refill.
  if (index < bufferFirst_ || index >= bufferFirst_ + bufferCount_) {
    uint32_t perRead = static_cast<uint32_t>(buffer_.size() / recordSize_);
    bufferFirst_ = index;
    bufferCount_ = std::min(perRead, records_ - index);
    table_->ReadAt(headerSize_ + static_cast<uint64_t>(index) * recordSize_, buffer_.data(),
                   static_cast<size_t>(bufferCount_) * recordSize_);
  }
  return buffer_.data() + static_cast<size_t>(index - bufferFirst_) * recordSize_;
}

bool TDbfReader::Next(std::vector<TLocalValue>& row) {
  while (next_ < records_) {
    const unsigned char* record = Record(next_++);
    // A deleted record is skipped, and `row` keeps its previous contents until a live record is
    // decoded.
    if (record[0] == '*') continue;  // deleted
    row.resize(fields_.size());
    for (size_t i = 0; i < fields_.size(); ++i)
      Decode(fields_[i], record + fields_[i].Offset, row[i]);
    return true;
  }
  return false;
}

void TDbfReader::Decode(const TDbfField& field, const unsigned char* bytes, TLocalValue& value) {
  std::string_view raw(reinterpret_cast<const char*>(bytes), static_cast<size_t>(field.Width));
  switch (field.Type) {
    case 'C': {
      std::string_view text = raw;
      while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.remove_suffix(1);
      value.Kind = TLocalValue::kText;
      value.Text = Cp1252ToUtf8(text);
      return;
    }
    case 'N':
    case 'F': {
      std::string_view text = TrimSpaces(raw);
      // The '+' is removed because std::from_chars does not accept a leading plus sign.
      if (!text.empty() && text.front() == '+') text.remove_prefix(1);
      long long whole;
      // The integer parse is tried first. "42" gives an integer; "3.50" stops at '.' and falls
      // through to give the real 3.5. An integer out of the long long range also falls through to
      // the real parse.
      auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), whole);
      if (!text.empty() && error == std::errc() && end == text.data() + text.size()) {
        value.SetInteger(whole);
        return;
      }
      double real;
      auto [realEnd, realError] = std::from_chars(text.data(), text.data() + text.size(), real);
      if (!text.empty() && realError == std::errc() && realEnd == text.data() + text.size())
        value.SetReal(real);
      else
        value.SetNull();  // blank, or asterisks of an overflow
      return;
    }
    case 'D': {
      int year, month, day;
      // Builds YYYY-MM-DD for ParseIsoDate, so "19991231" becomes "1999-12-31". A blank field
      // fails the parse, and year 0000 is rejected, both giving null.
      std::string iso(raw.substr(0, 4));
      iso += '-';
      iso += raw.substr(4, 2);
      iso += '-';
      iso += raw.substr(6, 2);
      if (raw.size() == 8 && ParseIsoDate(iso, year, month, day) && year > 0) {
        value.Kind = TLocalValue::kText;
        value.Text = std::move(iso);
      } else {
        value.SetNull();
      }
      return;
    }
    case 'L':
      // T, t, Y and y give 1; F, f, N and n give 0. Anything else, such as '?' or a space, gives
      // null.
      switch (raw[0]) {
        case 'T':
        case 't':
        case 'Y':
        case 'y':
          value.SetInteger(1);
          return;
        case 'F':
        case 'f':
        case 'N':
        case 'n':
          value.SetInteger(0);
          return;
        default:
          value.SetNull();
          return;
      }
    case 'M':
      ReadMemo(TrimSpaces(raw), value);
      return;
  }
  // Only reached for a type that no case returns from; the constructor rejects every other type.
  value.SetNull();
}

void TDbfReader::ReadMemo(std::string_view blockText, TLocalValue& value) {
  unsigned long long block = 0;
  // The field holds the block number as decimal text. A blank field, a field that is not a whole
  // number, or block 0 gives null.
  auto [end, error] = std::from_chars(blockText.data(), blockText.data() + blockText.size(), block);
  if (blockText.empty() || error != std::errc() || end != blockText.data() + blockText.size() ||
      block == 0) {
    value.SetNull();
    return;
  }
  const std::string& file = memo_->Name();
  uint64_t start = block * memoBlock_;
  // A memo whose block starts at or beyond the end of the memo file is treated as damage.
  if (block > memo_->Size() || start >= memo_->Size())
    Damaged(file, TranslateFormat("un mémo commence après sa fin (bloc %d)",
                                  static_cast<long long>(block)));
  std::string bytes;
  // A dBASE IV memo block starts with FF FF 08 00, followed by a 4-byte length that counts those 8
  // bytes. A length of 20 therefore reads 12 bytes of text. Without that mark, the text falls
  // through to the dBASE III scan.
  if (db4Memo_ && memo_->Size() - start >= 8) {
    unsigned char head[8];
    memo_->ReadAt(start, head, sizeof head);
    if (head[0] == 0xFF && head[1] == 0xFF && head[2] == 0x08 && head[3] == 0x00) {
      uint32_t length = Long(head + 4);
      // The length must be at least 8, fit within the file from the start of the block, and stay
      // under kMaxMemoBytes.
      if (length < 8 || length - 8 > memo_->Size() - start - 8 || length > kMaxMemoBytes)
        Damaged(file, TranslateFormat("le mémo du bloc %d a une longueur fausse",
                                      static_cast<long long>(block)));
      bytes.resize(length - 8);
      memo_->ReadAt(start + 8, bytes.data(), bytes.size());
      value.Kind = TLocalValue::kText;
      value.Text = Cp1252ToUtf8(bytes);
      return;
    }
  }
  // dBASE III: the text runs to its end mark.
  std::string chunk;
  uint64_t position = start;
  // The text is read in 512-byte chunks up to the first end byte. With no end byte it runs to the
  // end of the file, unless it grows past kMaxMemoBytes first.
  while (position < memo_->Size()) {
    size_t size = static_cast<size_t>(std::min<uint64_t>(kMemoBlock, memo_->Size() - position));
    chunk.resize(size);
    memo_->ReadAt(position, chunk.data(), size);
    size_t mark = chunk.find(static_cast<char>(kFileEnd));
    bytes.append(chunk, 0, mark == std::string::npos ? size : mark);
    if (mark != std::string::npos) break;
    position += size;
    if (bytes.size() > kMaxMemoBytes)
      Damaged(file,
              TranslateFormat("le mémo du bloc %d n'a pas de fin", static_cast<long long>(block)));
  }
  value.Kind = TLocalValue::kText;
  value.Text = Cp1252ToUtf8(bytes);
}

// The bytes of a memo: a dBASE III memo ends at its first end-of-file byte, where every
// reader stops, so that byte cannot be part of the text and is dropped.
std::string_view MemoBytes(const TDumpRows& rows, int column, std::string& buffer) {
  std::string_view encoded =
      EncodeCp1252(rows.Text(column), rows.Columns[static_cast<size_t>(column)].Name, buffer);
  if (encoded.find(static_cast<char>(kFileEnd)) == std::string_view::npos) return encoded;
  // The text is copied into `buffer` only when EncodeCp1252 returned a view that lies outside it,
  // so that the erase acts on owned bytes.
  if (encoded.data() != buffer.data()) buffer.assign(encoded);
  std::erase(buffer, static_cast<char>(kFileEnd));
  return buffer;
}

}  // namespace

bool LooksLikeDbfHeader(const unsigned char* header, size_t size) {
  if (size < 32) return false;
  // dBASE III and IV keep 3 in the low bits of the version byte (the high bits flag
  // memos and SQL tables); the update date follows.
  if ((header[0] & 0x07) != 3 || (header[0] & 0x30) != 0) return false;
  int month = header[2], day = header[3];
  // Month and day are only bounded from above, so zeros pass. The header size must be at least 33
  // and the record size at least 1, the same as the constructor checks.
  return month <= 12 && day <= 31 && Word(header + 8) >= 33 && Word(header + 10) >= 1;
}

std::string DbfMemoFileName(const std::string& fileName) {
  TFilePathParts parts = SplitFilePath(fileName);
  // LibreOffice looks for the memo file under this very name, on systems whose file
  // names have a case too; dBASE and other readers do not mind the case.
  return parts.Directory + parts.BaseName + ".dbt";
}

std::string FindDbfMemoFile(const std::string& fileName) {
  std::string written = DbfMemoFileName(fileName);
  TFilePathParts parts = SplitFilePath(written);
  std::error_code error;
  if (std::filesystem::exists(written, error)) return written;
  std::string upper = parts.Directory + parts.BaseName + ".DBT";
  if (std::filesystem::exists(upper, error)) return upper;
  // An error from exists counts as absence. When no spelling is found, the lowercase name is
  // returned even though that file does not exist.
  return FindFileIgnoringCase(parts.Directory, parts.FileName()).value_or(written);
}

std::unique_ptr<TLocalTableReader> OpenDbfTable(std::unique_ptr<TTableBytes> table,
                                                std::unique_ptr<TTableBytes> memo) {
  return std::make_unique<TDbfReader>(std::move(table), std::move(memo));
}

// --- writing ---

void WriteDbfTable(const std::string& fileName, TDumpRows& rows) {
  std::vector<TDbfField> fields;
  // The names are indexed like rows.Columns and are used as given, cut to 10 bytes in the
  // descriptors.
  std::vector<std::string> names = ValidFieldNames(TLocalFormat::dBASE, rows.Columns);
  int offset = 1;
  bool memos = false;
  for (size_t i = 0; i < rows.Columns.size(); ++i) {
    const TDumpColumn& column = rows.Columns[i];
    TDbfField field;
    field.Name = names[i];
    switch (column.Kind) {
      case TDumpKind::Text:
        // A text wider than 254 bytes goes to a memo, since a field's width is a single byte of
        // its descriptor.
        if (column.Width > 254) {
          field.Type = 'M';
          field.Width = 10;
        } else {
          field.Width = std::max(column.Width, 1);
        }
        break;
      case TDumpKind::Memo:
        field.Type = 'M';
        field.Width = 10;
        break;
      case TDumpKind::Integer:
      case TDumpKind::Number: {
        field.Type = 'N';
        field.Width = std::max(column.Width, 1);
        field.Decimals = column.Decimals;
        // Example: width 25 with 6 decimals gives integerWidth 18, then 1 decimal and width 20. An
        // integerWidth of 19 or 20 leaves no decimals.
        if (field.Width <= kMaxNumberWidth) break;
        // The integer part must fit whole; fraction digits past the width are rounded.
        int integerWidth = field.Width - (field.Decimals > 0 ? field.Decimals + 1 : 0);
        if (integerWidth > kMaxNumberWidth)
          throw EMxException(
              TranslateFormat("La colonne %s contient des nombres de %d chiffres avant la virgule "
                              "; un nombre dBASE contient au plus %d caractères",
                              column.Name, integerWidth, kMaxNumberWidth));
        field.Decimals = std::max(0, kMaxNumberWidth - integerWidth - 1);
        field.Width = integerWidth + (field.Decimals > 0 ? field.Decimals + 1 : 0);
        break;
      }
      case TDumpKind::Date:
        field.Type = 'D';
        field.Width = 8;
        break;
      case TDumpKind::DateTime:
        // The field keeps the default 'C' type.
        field.Width = 19;  // ISO text: dBASE III has no time of day
        break;
      case TDumpKind::Logical:
        field.Type = 'L';
        field.Width = 1;
        break;
    }
    memos = memos || field.Type == 'M';
    field.Offset = offset;
    offset += field.Width;
    fields.push_back(field);
  }
  if (fields.empty())
    throw EMxException(TranslateFormat("La table %s n'aurait aucun champ", fileName));
  // At most 255 fields and 4000 bytes per record are allowed.
  if (fields.size() > 255 || offset > 4000)
    throw EMxException(TranslateFormat(
        "Le résultat est trop large pour une table dBASE (%d champs, %d octets par enregistrement)",
        static_cast<int>(fields.size()), offset));
  // The header stores the record count in 4 bytes.
  if (rows.RowCount > 0xFFFFFFFFull)
    throw EMxException(TranslateFormat("Le résultat a trop de lignes pour la table %s", fileName));

  // The memo file's header must give its first free block: count the blocks first.
  uint64_t memoBlocks = 1;
  std::string bytes;
  if (memos) {
    rows.Rewind();
    while (rows.Next())
      for (size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].Type != 'M' || rows.IsNull(static_cast<int>(i))) continue;
        size_t size = MemoBytes(rows, static_cast<int>(i), bytes).size();
        if (size > 0) memoBlocks += (size + 2 + kMemoBlock - 1) / kMemoBlock;
      }
    if (memoBlocks > 0xFFFFFFFFull)
      throw EMxException(TranslateFormat("Les mémos sont trop longs pour la table %s", fileName));
  }

  std::unique_ptr<TReplacingFile> memoFile;
  if (memos) {
    memoFile = std::make_unique<TReplacingFile>(DbfMemoFileName(fileName));
    std::string head(kMemoBlock, '\0');
    // The memo header holds the next free block in its first 4 bytes, and the version 3 in byte
    // 16.
    PutLong(reinterpret_cast<unsigned char*>(head.data()), static_cast<uint32_t>(memoBlocks));
    head[16] = 0x03;
    memoFile->Append(head);
  }
  TReplacingFile table(fileName);
  {
    // 32 bytes, plus 32 per field, plus the end mark; 3 fields give 129.
    size_t headerSize = 32 + 32 * fields.size() + 1;
    std::string header(headerSize, '\0');
    auto* h = reinterpret_cast<unsigned char*>(header.data());
    // 0x83 sets the memo flag on version 3. Both values pass LooksLikeDbfHeader.
    h[0] = memos ? 0x83 : 0x03;
    int year, month, day;
    Today(year, month, day);
    // The year is stored as an offset from 1900.
    h[1] = static_cast<unsigned char>(year - 1900);
    h[2] = static_cast<unsigned char>(month);
    h[3] = static_cast<unsigned char>(day);
    PutLong(h + 4, static_cast<uint32_t>(rows.RowCount));
    PutWord(h + 8, static_cast<uint32_t>(headerSize));
    PutWord(h + 10, static_cast<uint32_t>(offset));
    h[29] = kLanguageDriver1252;
    for (size_t i = 0; i < fields.size(); ++i) {
      unsigned char* d = h + 32 + 32 * i;
      // Names are cut to 10 bytes, so byte 10 stays zero and ends the name for the reader.
      std::memcpy(d, fields[i].Name.data(), std::min<size_t>(fields[i].Name.size(), 10));
      d[11] = static_cast<unsigned char>(fields[i].Type);
      d[16] = static_cast<unsigned char>(fields[i].Width);
      d[17] = static_cast<unsigned char>(fields[i].Decimals);
    }
    h[headerSize - 1] = kFieldEnd;
    table.Append(header);
  }

  // Byte 0 stays a space, so no record is marked deleted. Each row is refilled with spaces, so
  // null fields read back as blank: empty text, or a null number, date or memo.
  std::string record(static_cast<size_t>(offset), ' ');
  std::string text;
  uint64_t nextBlock = 1, written = 0;
  TRowsWritten progress;
  rows.Rewind();
  while (rows.Next()) {
    std::fill(record.begin(), record.end(), ' ');
    for (size_t i = 0; i < fields.size(); ++i) {
      const TDbfField& field = fields[i];
      int c = static_cast<int>(i);
      char* out = record.data() + field.Offset;
      if (rows.IsNull(c)) {
        // A null logical is written as '?', which the reader turns back into null.
        if (field.Type == 'L') *out = '?';
        continue;
      }
      switch (field.Type) {
        case 'C': {
          std::string_view encoded = EncodeCp1252(rows.Text(c), rows.Columns[i].Name, text);
          // The widths come from the columns as described before this pass, so a longer text means
          // the rows changed.
          if (encoded.size() > static_cast<size_t>(field.Width))
            throw EMxException(TranslateFormat(
                "Le résultat a changé pendant l'écriture de la table %s", fileName));
          std::memcpy(out, encoded.data(), encoded.size());
          break;
        }
        case 'N':
          NumberText(rows, c, field.Decimals, text);
          if (text.size() > static_cast<size_t>(field.Width))
            throw EMxException(TranslateFormat("Le nombre %s ne tient pas dans la colonne %s", text,
                                               rows.Columns[i].Name));
          // Numbers are right-aligned in their field.
          std::memcpy(out + field.Width - text.size(), text.data(), text.size());
          break;
        case 'D': {
          std::string_view iso = rows.Text(c);
          int year, month, day;
          // A date that does not parse is left blank.
          if (!ParseIsoDate(iso, year, month, day)) break;
          std::memcpy(out, iso.data(), 4);  // YYYYMMDD from YYYY-MM-DD
          std::memcpy(out + 4, iso.data() + 5, 2);
          std::memcpy(out + 6, iso.data() + 8, 2);
          break;
        }
        case 'L': {
          bool value;
          *out = LogicalOf(rows, c, value) ? (value ? 'T' : 'F') : '?';
          break;
        }
        case 'M': {
          std::string_view encoded = MemoBytes(rows, c, text);
          // An empty memo takes no block and leaves the field blank, so it reads back as null.
          if (encoded.empty()) break;
          // The bytes must be in `text`, because the end bytes and the padding are appended to it
          // in place.
          if (encoded.data() != text.data()) text.assign(encoded);
          std::string number = std::to_string(nextBlock);
          // The block number is right-aligned in the 10-byte field, so block 7 is written as nine
          // spaces then 7.
          std::memcpy(out + 10 - number.size(), number.data(), number.size());
          uint64_t blocks = (text.size() + 2 + kMemoBlock - 1) / kMemoBlock;
          nextBlock += blocks;
          // Two end bytes follow the text, then zeros up to whole blocks. This is the same block
          // count as the first pass, so nextBlock reaches memoBlocks when the rows are unchanged.
          text.append(2, static_cast<char>(kFileEnd));
          text.resize(blocks * kMemoBlock, '\0');
          memoFile->Append(text);
          break;
        }
      }
    }
    table.Append(record);
    ++written;
    progress.Add();
  }
  progress.Done();
  // A different row count or block total means the rows changed since the header and the first
  // pass; the call raises before either file is committed.
  if (written != rows.RowCount || (memos && nextBlock != memoBlocks))
    throw EMxException(
        TranslateFormat("Le résultat a changé pendant l'écriture de la table %s", fileName));
  // The final end-of-file byte is a partial record that the reader's division ignores.
  table.Append(std::string(1, static_cast<char>(kFileEnd)));
  if (memoFile) memoFile->Commit();
  table.Commit();
}

}  // namespace sorbelin
