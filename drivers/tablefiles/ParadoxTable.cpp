/*
 * Reads and writes Paradox table files. The reader takes the header's list of field types and
 * sizes and the NUL-terminated field names, and maps each type to a declared column type. It then
 * walks the chain of data blocks: each block starts with 6 bytes that hold the next block number
 * and the offset of its last record, and Next decodes that block's records before following the
 * chain. Values are big-endian with the sign bit inverted, so all-zero bytes mean NULL.
 * WriteParadoxTable sizes the fields from the planned columns, pads a header to a multiple of 2048
 * bytes, then writes linked blocks in order and commits the file at the end.
 */
#include "drivers/tablefiles/ParadoxTable.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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

// Field type codes of the header's field list.
enum : unsigned char {
  kAlpha = 0x01,
  kDate = 0x02,
  kShort = 0x03,
  kLong = 0x04,
  kCurrency = 0x05,
  kNumber = 0x06,
  kLogical = 0x09,
  kMemo = 0x0C,
  kTime = 0x14,
  kTimestamp = 0x15,
  kAutoInc = 0x16,
};

constexpr size_t kBaseHeader = 0x58;      // every version
constexpr size_t kExtendedHeader = 0x78;  // Paradox 4 and later
constexpr unsigned char kVersion7 = 0x0C;
constexpr size_t kBlockHeader = 6;
constexpr long long kMillisecondsADay = 86400000;

// The header's block size code counts kilobytes, so an accepted block is 1, 2, 3, 4, 8, 16 or 32
// KiB.
bool IsBlockSizeCode(unsigned code) {
  return code == 1 || code == 2 || code == 3 || code == 4 || code == 8 || code == 16 || code == 32;
}

// Day numbers of the format count from 1 on 1 January of year 1 (proleptic Gregorian).
long long DaysFromCivil(long long year, int month, int day) {
  // The year is shifted to start in March so the leap day falls at its end; dayOfYear counts from
  // 1 March. For 1 January 2000: year 1999, dayOfYear 306, era 4, dayOfEra 146037, result 730425.
  year -= month <= 2;
  // Floor division, so that years -400 to -1 fall in era -1 and yearOfEra stays within 0 to 399.
  long long era = (year >= 0 ? year : year - 399) / 400;
  long long yearOfEra = year - era * 400;
  long long dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  long long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra;  // 0 on 1 March of year 0
}
// DaysFromCivil(1, 1, 1) is 306, so kDayOne is 305 and Paradox day 1 becomes 306, which is 1
// January of year 1.
const long long kDayOne = DaysFromCivil(1, 1, 1) - 1;

// The inverse of DaysFromCivil: it takes days counted from 1 March of year 0 and gives a proleptic
// Gregorian date.
void CivilFromDays(long long days, long long& year, int& month, int& day) {
  long long era = (days >= 0 ? days : days - 146096) / 146097;
  long long dayOfEra = days - era * 146097;
  // Removes the leap days from dayOfEra so that dividing by 365 gives the year within the 400-year
  // era (0 to 399).
  long long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  long long monthIndex = (5 * dayOfYear + 2) / 153;
  day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
  month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
  year = yearOfEra + era * 400 + (month <= 2);
}

// Paradox day 1 plus kDayOne gives 306, which prints as 0001-01-01.
std::string IsoDate(long long paradoxDay) {
  long long year;
  int month, day;
  CivilFromDays(paradoxDay + kDayOne, year, month, day);
  char text[32];
  std::snprintf(text, sizeof text, "%04lld-%02d-%02d", year, month, day);
  return text;
}

// Fractions of a second are dropped and hours wrap at 24. For example, 45296789 ms is 45296 s,
// which prints as 12:34:56.
std::string IsoTime(long long milliseconds) {
  char text[16];
  long long seconds = milliseconds / 1000;
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", seconds / 3600 % 24, seconds / 60 % 60,
                seconds % 60);
  return text;
}

// Numbers are stored big-endian with the sign bit inverted, so that their bytes sort
// as the values do; zero bytes are NULL.
bool AllZero(const unsigned char* p, size_t size) {
  return std::all_of(p, p + size, [](unsigned char b) { return b == 0; });
}
// Reads size bytes (1 to 8) most significant first, restores the sign bit, then sign-extends. With
// two bytes, 0x80 0x05 gives 5, and 0x7F 0xFB becomes 0xFFFB, which gives -5.
long long ReadSigned(const unsigned char* p, size_t size) {
  unsigned long long bits = 0;
  for (size_t i = 0; i < size; ++i) bits = bits << 8 | p[i];
  unsigned long long sign = 1ull << (size * 8 - 1);
  bits ^= sign;
  return bits & sign ? static_cast<long long>(bits | ~((sign << 1) - 1))
                     : static_cast<long long>(bits);
}
// The inverse of ReadSigned: 5 in four bytes is stored as 80 00 00 05, with the low byte written
// last.
void WriteSigned(unsigned char* p, size_t size, long long value) {
  unsigned long long bits = static_cast<unsigned long long>(value) ^ (1ull << (size * 8 - 1));
  for (size_t i = size; i-- > 0; bits >>= 8) p[i] = static_cast<unsigned char>(bits);
}
double ReadDouble(const unsigned char* p) {
  uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits = bits << 8 | p[i];
  // Stored positives have the sign bit set, so it is cleared; stored negatives were fully
  // inverted, so they are inverted back.
  bits = bits & (1ull << 63) ? bits & ~(1ull << 63) : ~bits;
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}
void WriteDouble(unsigned char* p, double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  // Positives get the sign bit set and negatives are inverted, so the bytes sort as the values do.
  // 0.0 becomes 0x8000… and is therefore not taken as NULL.
  bits = bits & (1ull << 63) ? ~bits : bits | (1ull << 63);
  for (int i = 7; i >= 0; --i, bits >>= 8) p[i] = static_cast<unsigned char>(bits);
}

// Offset is the field's byte position within a record, the sum of the sizes of the fields before
// it.
struct TParadoxField {
  std::string Name;
  unsigned char Type = kAlpha;
  int Size = 0;
  int Offset = 0;
};

// block_ is the 1-based number of the loaded block and nextBlock_ comes from that block's header.
// inBlock_ is the next record to return out of recordsInBlock_. visited_ counts blocks loaded
// since Rewind, which bounds the walk of the chain.
class TParadoxReader : public TLocalTableReader {
 public:
  explicit TParadoxReader(std::unique_ptr<TTableBytes> table);
  // With visited_ at zero and no records, the next call to Next loads firstBlock_ itself instead
  // of following nextBlock_.
  void Rewind() override {
    block_ = firstBlock_;
    inBlock_ = recordsInBlock_ = 0;
    visited_ = 0;
  }
  bool Next(std::vector<TLocalValue>& row) override;

 private:
  [[noreturn]] void Damaged(const std::string& why) const {
    throw EMxException(
        TranslateFormat("Le fichier de table %s est endommagé : %s", table_->Name(), why));
  }
  void LoadBlock();
  void Decode(const TParadoxField& field, const unsigned char* p, TLocalValue& value);

  std::unique_ptr<TTableBytes> table_;
  std::vector<TParadoxField> fields_;
  uint32_t recordSize_ = 0, headerSize_ = 0, blockSize_ = 0, blockCount_ = 0;
  uint32_t firstBlock_ = 0;
  uint32_t block_ = 0, nextBlock_ = 0, visited_ = 0;
  int inBlock_ = 0, recordsInBlock_ = 0;
  std::vector<unsigned char> buffer_;
};

TParadoxReader::TParadoxReader(std::unique_ptr<TTableBytes> table) : table_(std::move(table)) {
  unsigned char base[kBaseHeader];
  // The base header must be present before the fixed offsets below can be read.
  if (table_->Size() < kBaseHeader) Damaged(Translate("il est plus court que son en-tête"));
  table_->ReadAt(0, base, sizeof base);
  if (!LooksLikeParadoxHeader(base, sizeof base))
    throw EMxException(
        TranslateFormat("Le fichier %s n'est pas une table Paradox", table_->Name()));
  unsigned fileType = base[0x04];
  // Only file types 0 and 2 are read as tables; only type 0 gets its key fields listed below.
  if (fileType != 0 && fileType != 2)
    throw EMxException(
        TranslateFormat("Le fichier %s est un index Paradox, pas une table", table_->Name()));
  unsigned version = base[0x39];
  if (version < 3 || version > kVersion7)
    throw EMxException(TranslateFormat("La table Paradox %s a la version inconnue %d",
                                       table_->Name(), static_cast<int>(version)));
  recordSize_ = Word(base);
  headerSize_ = Word(base + 0x02);
  // The block size code counts kilobytes. LooksLikeParadoxHeader has accepted it, so blockSize_ is
  // at least 1024 and the subtraction below cannot wrap.
  blockSize_ = base[0x05] * 1024u;
  unsigned fieldCount = Word(base + 0x21);
  unsigned keyCount = Word(base + 0x23);
  firstBlock_ = Word(base + 0x0E);
  if (headerSize_ > table_->Size()) Damaged(Translate("son en-tête est plus long que le fichier"));
  if (fieldCount == 0 || fieldCount > 1024 || keyCount > fieldCount)
    Damaged(Translate("son nombre de champs est faux"));
  // A record must fit in one block after the block's 6-byte header.
  if (recordSize_ == 0 || recordSize_ > blockSize_ - kBlockHeader)
    Damaged(Translate("sa taille d'enregistrement est fausse"));
  std::vector<unsigned char> header(headerSize_);
  table_->ReadAt(0, header.data(), header.size());
  // Headers of version 5 and later use the extended layout, and the field list follows it.
  size_t position = version >= 5 ? kExtendedHeader : kBaseHeader;
  // Checks that bytes more bytes lie within the header from position on. The test is written as a
  // subtraction so that a huge count cannot overflow the sum.
  auto need = [&](size_t bytes) {
    if (position > header.size() || bytes > header.size() - position)
      Damaged(Translate("son en-tête est tronqué"));
  };
  need(size_t{2} * fieldCount);
  int offset = 0;
  // Each field takes a type byte and a size byte. Sizes 10, 4 and 8 give offsets 0, 10 and 14 and
  // a record size of 22.
  for (unsigned i = 0; i < fieldCount; ++i) {
    TParadoxField field;
    field.Type = header[position + size_t{2} * i];
    field.Size = header[position + size_t{2} * i + 1];
    field.Offset = offset;
    offset += field.Size;
    fields_.push_back(field);
  }
  if (static_cast<uint32_t>(offset) != recordSize_)
    Damaged(Translate("la somme des tailles de ses champs diffère de sa taille d'enregistrement"));
  position += size_t{2} * fieldCount;
  // In-memory pointers of the table name and of each field name, then the table name.
  position += 4 + 4 * fieldCount + (version >= kVersion7 ? 261 : 79);
  // Each name runs to its NUL byte and is decoded from code page 1252. An empty name becomes FIELD
  // plus its 1-based position, so the third field becomes FIELD3.
  for (TParadoxField& field : fields_) {
    need(1);
    const unsigned char* start = header.data() + position;
    const void* end = std::memchr(start, 0, header.size() - position);
    if (!end) Damaged(Translate("ses noms de champs sont tronqués"));
    size_t length = static_cast<size_t>(static_cast<const unsigned char*>(end) - start);
    field.Name = Cp1252ToUtf8(std::string_view(reinterpret_cast<const char*>(start), length));
    if (field.Name.empty()) field.Name = "FIELD" + std::to_string(&field - fields_.data() + 1);
    position += length + 1;
  }
  for (const TParadoxField& field : fields_) {
    TLocalColumn column;
    column.Name = field.Name;
    switch (field.Type) {
      case kAlpha:
        column.Declared = "VARCHAR(" + std::to_string(std::max(field.Size, 1)) + ")";
        break;
      case kDate:
        column.Declared = "DATE";
        break;
      case kShort:
        column.Declared = "SMALLINT";
        break;
      case kLong:
      case kAutoInc:
        column.Declared = "INTEGER";
        break;
      case kCurrency:
        column.Declared = "MONEY";
        break;
      case kNumber:
        column.Declared = "NUMERIC";
        break;
      case kLogical:
        column.Declared = "BOOLEAN";
        break;
      case kTime:
        column.Declared = "TIME";
        break;
      case kTimestamp:
        column.Declared = "TIMESTAMP";
        break;
      case kMemo:
        column.Declared = "MEMO";
        break;
      default:
        throw EMxException(TranslateFormat(
            "Le champ %s de la table %s a le type Paradox %d, qui ne peut pas être lu", field.Name,
            table_->Name(), static_cast<int>(field.Type)));
    }
    // The byte size each type requires. Date, time, long and autoincrement fields take 4 bytes. A
    // memo needs at least one byte of text ahead of the 10-byte tail that Decode reads.
    bool sizeOk = field.Type == kAlpha     ? field.Size >= 1
                  : field.Type == kMemo    ? field.Size >= 11
                  : field.Type == kLogical ? field.Size == 1
                  : field.Type == kShort   ? field.Size == 2
                  : field.Type == kNumber || field.Type == kCurrency || field.Type == kTimestamp
                      ? field.Size == 8
                      : field.Size == 4;
    if (!sizeOk) Damaged(TranslateFormat("le champ %s a une taille fausse", field.Name));
    columns_.push_back(std::move(column));
  }
  // The primary key is the first keyCount fields, and only keyed files (type 0) have one.
  for (unsigned i = 0; fileType == 0 && i < keyCount; ++i) keyFields_.push_back(fields_[i].Name);
  // Only whole blocks after the header count. This number bounds valid block numbers and the loop
  // check in LoadBlock.
  blockCount_ = static_cast<uint32_t>((table_->Size() - headerSize_) / blockSize_);
  buffer_.resize(blockSize_);
  Rewind();
}

// Blocks are numbered from 1, and block n starts at headerSize_ + (n - 1) * blockSize_. With a
// 2048-byte header and 4096-byte blocks, block 3 starts at byte 10240.
void TParadoxReader::LoadBlock() {
  if (block_ == 0 || block_ > blockCount_)
    Damaged(
        TranslateFormat("un numéro de bloc est hors du fichier (%d)", static_cast<int>(block_)));
  // Loading more blocks than the file holds means the chain revisits a block.
  if (++visited_ > blockCount_) Damaged(Translate("ses blocs forment une boucle"));
  table_->ReadAt(headerSize_ + static_cast<uint64_t>(block_ - 1) * blockSize_, buffer_.data(),
                 blockSize_);
  nextBlock_ = Word(buffer_.data());
  auto lastOffset = static_cast<int16_t>(Word(buffer_.data() + 4));
  // The last record's offset is signed, and a negative value means the block is empty. With
  // 22-byte records, an offset of 44 means 3 records.
  recordsInBlock_ = lastOffset < 0 ? 0 : lastOffset / static_cast<int>(recordSize_) + 1;
  if (static_cast<uint32_t>(recordsInBlock_) > (blockSize_ - kBlockHeader) / recordSize_)
    Damaged(TranslateFormat("le bloc %d contient plus d'enregistrements qu'il ne peut",
                            static_cast<int>(block_)));
  inBlock_ = 0;
}

bool TParadoxReader::Next(std::vector<TLocalValue>& row) {
  // The loop skips empty blocks and stops at a block number of 0.
  while (inBlock_ >= recordsInBlock_) {
    // The first load after Rewind uses block_ as set there; later loads follow the link read from
    // the previous block.
    if (visited_ > 0) block_ = nextBlock_;
    if (block_ == 0) return false;
    LoadBlock();
  }
  const unsigned char* record =
      buffer_.data() + kBlockHeader + static_cast<size_t>(inBlock_++) * recordSize_;
  row.resize(fields_.size());
  for (size_t i = 0; i < fields_.size(); ++i)
    Decode(fields_[i], record + fields_[i].Offset, row[i]);
  return true;
}

void TParadoxReader::Decode(const TParadoxField& field, const unsigned char* p,
                            TLocalValue& value) {
  size_t size = static_cast<size_t>(field.Size);
  // All-zero bytes mean NULL. A memo is excluded because it tells NULL by its zero length instead.
  if (field.Type != kMemo && AllZero(p, size)) {
    value.SetNull();
    return;
  }
  switch (field.Type) {
    // The text ends at the first NUL byte or at the field size, whichever comes first.
    case kAlpha: {
      size_t length = 0;
      while (length < size && p[length] != 0) ++length;
      value.Kind = TLocalValue::kText;
      value.Text = Cp1252ToUtf8(std::string_view(reinterpret_cast<const char*>(p), length));
      return;
    }
    case kShort:
    case kLong:
    case kAutoInc:
      value.SetInteger(ReadSigned(p, size));
      return;
    case kNumber:
    case kCurrency:
      value.SetReal(ReadDouble(p));
      return;
    case kLogical:
      // The high bit marks a stored value (the writer uses 0x80 and 0x81), and the low bits give
      // the truth value.
      value.SetInteger((p[0] & 0x7F) != 0);
      return;
    case kDate: {
      // Day 1 is 0001-01-01. A day outside the range given here reads as NULL.
      long long day = ReadSigned(p, 4);
      if (day < 1 || day > 3652059) {  // 9999-12-31
        value.SetNull();
        return;
      }
      value.Kind = TLocalValue::kText;
      value.Text = IsoDate(day);
      return;
    }
    case kTime:
      value.Kind = TLocalValue::kText;
      // A negative time is read as midnight.
      value.Text = IsoTime(std::max(0ll, ReadSigned(p, 4)));
      return;
    case kTimestamp: {
      double milliseconds = ReadDouble(p);
      // The milliseconds must give a day number from 1 to 3652059. NaN also fails this test and
      // reads as NULL. For example, 2 * 86400000 + 3600000 gives 0001-01-02 01:00:00.
      if (!(milliseconds >= kMillisecondsADay && milliseconds < 3652060.0 * kMillisecondsADay)) {
        value.SetNull();
        return;
      }
      auto whole = static_cast<long long>(milliseconds);
      value.Kind = TLocalValue::kText;
      value.Text = IsoDate(whole / kMillisecondsADay) + " " + IsoTime(whole % kMillisecondsADay);
      return;
    }
    case kMemo: {
      // The leading bytes hold the text in the record, and the 10-byte tail holds its length at
      // byte 4. A text longer than the leading bytes is kept in the .MB file and is refused.
      size_t leading = size - 10;
      uint32_t length = Long(p + leading + 4);
      if (length == 0) {
        value.SetNull();
        return;
      }
      if (length > leading)
        throw EMxException(
            TranslateFormat("Le champ mémo %s de la table %s garde son texte dans le fichier .MB, "
                            "qui ne peut pas être lu",
                            field.Name, table_->Name()));
      value.Kind = TLocalValue::kText;
      value.Text = Cp1252ToUtf8(std::string_view(reinterpret_cast<const char*>(p), length));
      return;
    }
  }
  value.SetNull();
}

}  // namespace

// The checks are: a record size of at least 1, a header at least as long as the base header, a
// file type of at most 8, and a valid block size code.
bool LooksLikeParadoxHeader(const unsigned char* header, size_t size) {
  if (size < 32) return false;
  return Word(header) >= 1 && Word(header + 0x02) >= kBaseHeader && header[0x04] <= 8 &&
         IsBlockSizeCode(header[0x05]);
}

std::unique_ptr<TLocalTableReader> OpenParadoxTable(std::unique_ptr<TTableBytes> table) {
  return std::make_unique<TParadoxReader>(std::move(table));
}

// --- writing ---

void WriteParadoxTable(const std::string& fileName, TDumpRows& rows) {
  std::vector<std::string> names = ValidFieldNames(TLocalFormat::Paradox, rows.Columns);
  std::vector<TParadoxField> fields;
  int recordSize = 0;
  for (size_t i = 0; i < rows.Columns.size(); ++i) {
    const TDumpColumn& column = rows.Columns[i];
    TParadoxField field;
    field.Name = names[i];
    switch (column.Kind) {
      case TDumpKind::Text:
      case TDumpKind::Memo:
        // A field's size is stored in one byte, which caps a text at 255 bytes.
        if (column.Width > 255)
          throw EMxException(
              TranslateFormat("La colonne %s contient des textes de %d caractères ; une table "
                              "Paradox écrite ici en contient au plus 255",
                              column.Name, column.Width));
        field.Type = kAlpha;
        // The width is at least 1 because the reader rejects alpha fields of size 0.
        field.Size = std::max(column.Width, 1);
        break;
      case TDumpKind::Integer:
        // Long fields hold any integer of 9 characters; longer integers go to numbers,
        // which are exact up to 15 digits.
        if (column.Width <= 9) {
          field.Type = kLong;
          field.Size = 4;
          break;
        }
        if (column.Width > 15)
          throw EMxException(
              TranslateFormat("La colonne %s contient des entiers de %d caractères ; un nombre "
                              "Paradox n'est exact que jusqu'à 15 chiffres",
                              column.Name, column.Width));
        field.Type = kNumber;
        field.Size = 8;
        break;
      case TDumpKind::Number:
        field.Type = kNumber;
        field.Size = 8;
        break;
      case TDumpKind::Date:
        field.Type = kDate;
        field.Size = 4;
        break;
      case TDumpKind::DateTime:
        field.Type = kTimestamp;
        field.Size = 8;
        break;
      case TDumpKind::Logical:
        field.Type = kLogical;
        field.Size = 1;
        break;
    }
    field.Offset = recordSize;
    recordSize += field.Size;
    fields.push_back(field);
  }
  if (fields.empty())
    throw EMxException(TranslateFormat("La table %s n'aurait aucun champ", fileName));
  // Field numbers are written as single bytes, which caps the count at 255. A record must fit in a
  // 32 KiB block.
  if (fields.size() > 255 || recordSize > 32 * 1024 - static_cast<int>(kBlockHeader))
    throw EMxException(TranslateFormat(
        "Le résultat est trop large pour une table Paradox (%d octets par enregistrement)",
        recordSize));
  // The block size starts at 4 KiB and doubles until a record fits. A 5000-byte record does not
  // fit 4090 bytes, so the block becomes 8 KiB. The check above keeps the code at 32 or less.
  unsigned blockCode = 4;
  while (static_cast<size_t>(recordSize) > blockCode * size_t{1024} - kBlockHeader) blockCode *= 2;
  size_t blockSize = blockCode * size_t{1024};
  // For example, 4096-byte blocks give (4096 - 6) / 22 = 185 records of 22 bytes each. With 1000
  // rows that makes 6 blocks; no rows means no blocks.
  size_t perBlock = (blockSize - kBlockHeader) / static_cast<size_t>(recordSize);
  uint64_t blocks = (rows.RowCount + perBlock - 1) / perBlock;
  // Block numbers are written as header words, and the row count as a 32-bit value.
  if (blocks > 0xFFFF || rows.RowCount > 0x7FFFFFFF)
    throw EMxException(
        TranslateFormat("Le résultat a trop de lignes pour la table Paradox %s", fileName));

  // --- header ---
  std::string tableName = SplitFilePath(fileName).FileName();
  std::string buffer;
  std::string tableNameBytes(EncodeCp1252(tableName, tableName, buffer));
  // The field list starts at the extended header size, where the reader looks for it in version 5
  // and later.
  std::vector<unsigned char> header(kExtendedHeader, 0);
  for (const TParadoxField& field : fields) {
    header.push_back(field.Type);
    header.push_back(static_cast<unsigned char>(field.Size));
  }
  header.resize(header.size() + 4 + 4 * fields.size(), 0);  // pointers of a loaded table
  size_t nameAt = header.size();
  // The table name gets 261 bytes, the version 7 size the reader skips. It is cut at 260 bytes, so
  // a NUL always ends it.
  header.resize(nameAt + 261, 0);
  std::memcpy(header.data() + nameAt, tableNameBytes.data(),
              std::min<size_t>(tableNameBytes.size(), 260));
  // The names are NUL-terminated, in the order the reader reads them back.
  for (const TParadoxField& field : fields) {
    header.insert(header.end(), field.Name.begin(), field.Name.end());
    header.push_back(0);
  }
  for (size_t i = 0; i < fields.size(); ++i) {  // field numbers
    header.push_back(static_cast<unsigned char>(i + 1));
    header.push_back(0);
  }
  const char kSortOrder[] = "ascii";
  // sizeof includes the terminating NUL, so that byte is written too.
  header.insert(header.end(), kSortOrder, kSortOrder + sizeof kSortOrder);
  // The header is rounded up to a multiple of 2048 bytes: 700 bytes become 2048, and 2049 become
  // 4096.
  size_t headerSize = (header.size() + 0x7FF) / 0x800 * 0x800;
  header.resize(headerSize, 0);
  unsigned char* h = header.data();
  PutWord(h + 0x00, static_cast<uint32_t>(recordSize));
  PutWord(h + 0x02, static_cast<uint32_t>(headerSize));
  h[0x04] = 2;  // table without primary index
  h[0x05] = static_cast<unsigned char>(blockCode);
  PutLong(h + 0x06, static_cast<uint32_t>(rows.RowCount));
  PutWord(h + 0x0A, static_cast<uint32_t>(blocks));  // blocks in use
  PutWord(h + 0x0C, static_cast<uint32_t>(blocks));  // blocks in the file
  // When there are no rows the first block is 0, and the reader then returns no rows.
  PutWord(h + 0x0E, blocks > 0 ? 1 : 0);             // first data block
  PutWord(h + 0x10, static_cast<uint32_t>(blocks));  // last data block
  PutWord(h + 0x21, static_cast<uint32_t>(fields.size()));
  h[0x39] = kVersion7;
  PutWord(h + 0x3A, static_cast<uint32_t>(blocks));
  PutWord(h + 0x58, 0x0105);
  PutWord(h + 0x5A, 0x0105);
  PutWord(h + 0x64, static_cast<uint32_t>(fields.size() + 1));
  PutWord(h + 0x68, static_cast<uint32_t>(fields.size()));
  PutWord(h + 0x6A, 1252);  // code page

  // Commit comes last, after every check in this function that can throw.
  TReplacingFile table(fileName);
  table.Append(std::string_view(reinterpret_cast<const char*>(header.data()), header.size()));

  // --- data blocks ---
  std::vector<unsigned char> block(blockSize, 0);
  std::string text;
  uint64_t written = 0, blockNumber = 0;
  TRowsWritten progress;
  size_t inBlock = 0;
  // Blocks are numbered 1, 2, … in write order. Each block links to the next (0 for the last),
  // records the previous block (0 for the first) and gives the offset of its last record as the
  // reader expects. Clearing the block afterwards leaves unset fields as zeros, which read as
  // NULL.
  auto flush = [&](bool last) {
    ++blockNumber;
    PutWord(block.data(), last ? 0 : static_cast<uint32_t>(blockNumber + 1));
    PutWord(block.data() + 2, static_cast<uint32_t>(blockNumber - 1));
    PutWord(block.data() + 4,
            static_cast<uint32_t>((inBlock - 1) * static_cast<size_t>(recordSize)));
    table.Append(std::string_view(reinterpret_cast<const char*>(block.data()), block.size()));
    std::fill(block.begin(), block.end(), 0);
    inBlock = 0;
  };
  rows.Rewind();
  while (rows.Next()) {
    // More rows than PlanDump counted means the rows changed since they were planned.
    if (written == rows.RowCount)
      throw EMxException(
          TranslateFormat("Le résultat a changé pendant l'écriture de la table %s", fileName));
    unsigned char* record = block.data() + kBlockHeader + inBlock * static_cast<size_t>(recordSize);
    for (size_t i = 0; i < fields.size(); ++i) {
      int c = static_cast<int>(i);
      // A NULL value leaves the field's zero bytes in place.
      if (rows.IsNull(c)) continue;
      const TParadoxField& field = fields[i];
      unsigned char* p = record + field.Offset;
      switch (field.Type) {
        case kAlpha: {
          std::string_view bytes = EncodeCp1252(rows.Text(c), rows.Columns[i].Name, text);
          // An alpha field ends at its first NUL byte, where every reader stops: the
          // byte cannot be part of the text and is dropped.
          if (bytes.find('\0') != std::string_view::npos) {
            if (bytes.data() != text.data()) text.assign(bytes);
            std::erase(text, '\0');
            bytes = text;
          }
          // The field's size came from the planned width, so a longer text means the rows changed.
          if (bytes.size() > static_cast<size_t>(field.Size))
            throw EMxException(TranslateFormat(
                "Le résultat a changé pendant l'écriture de la table %s", fileName));
          std::memcpy(p, bytes.data(), bytes.size());
          break;
        }
        case kLong:
          WriteSigned(p, 4, rows.Integer(c));
          break;
        case kNumber:
          // Integer columns wider than 9 characters were given number fields, so integers arrive
          // here too.
          WriteDouble(p, rows.IsInteger(c) ? static_cast<double>(rows.Integer(c)) : rows.Real(c));
          break;
        case kDate: {
          int year, month, day;
          if (ParseIsoDate(rows.Text(c), year, month, day))
            WriteSigned(p, 4, DaysFromCivil(year, month, day) - kDayOne);
          break;
        }
        case kTimestamp: {
          std::string_view value = rows.Text(c);
          int year, month, day, hour = 0, minute = 0, second = 0;
          if (!ParseIsoDate(value, year, month, day)) break;
          // The time is read from characters 11 to 18 of "YYYY-MM-DD HH:MM:SS"; shorter texts mean
          // midnight.
          if (value.size() >= 19)
            std::sscanf(std::string(value.substr(11, 8)).c_str(), "%d:%d:%d", &hour, &minute,
                        &second);
          double milliseconds =
              static_cast<double>(DaysFromCivil(year, month, day) - kDayOne) * kMillisecondsADay +
              ((hour * 60.0 + minute) * 60.0 + second) * 1000.0;
          WriteDouble(p, milliseconds);
          break;
        }
        case kLogical: {
          bool value;
          // False is written as 0x80, so it is not an all-zero NULL.
          if (LogicalOf(rows, c, value)) p[0] = value ? 0x81 : 0x80;
          break;
        }
      }
    }
    ++written;
    progress.Add();
    // A full block is written at once. It is marked last when this row is the last planned row.
    if (++inBlock == perBlock) flush(written == rows.RowCount);
  }
  progress.Done();
  // The last, partly filled block.
  if (inBlock > 0) flush(true);
  // The header already holds the planned row and block counts, so the written counts must match
  // them.
  if (written != rows.RowCount || blockNumber != blocks)
    throw EMxException(
        TranslateFormat("Le résultat a changé pendant l'écriture de la table %s", fileName));
  table.Commit();
}

}  // namespace sorbelin
