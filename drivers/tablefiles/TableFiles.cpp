/*
 * Opens table files as byte sources and hands them to the reader for their format. A source is
 * either a descriptor read with pread or an in-memory copy, and both refuse a read past their size
 * with a "truncated" error naming the file. The format comes from the extension and, for ".DB",
 * also from the first 32 header bytes. OpenLocalTable then pairs the data with its companion: the
 * schema for a text table, or the optional memo file for dBASE. TablePath finds a table and
 * TableFileStamp summarizes its files. ValidFieldNames turns result column names into field names
 * each format accepts.
 */
#include "drivers/tablefiles/TableFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "drivers/tablefiles/DbfTable.h"
#include "drivers/tablefiles/ParadoxTable.h"
#include "drivers/tablefiles/TextTable.h"
#include "framework/MxPaths.h"
#include "framework/MxText.h"
#include "framework/MxTranslate.h"

namespace sorbelin {

namespace {

// Owns fd_ and closes it in the destructor. size_ is the size fstat gave at opening, so the file
// growing later is not seen.
class TFileBytes : public TTableBytes {
 public:
  TFileBytes(std::string name, int fd, uint64_t size)
      : TTableBytes(std::move(name)), fd_(fd), size_(size) {}
  ~TFileBytes() override { ::close(fd_); }
  uint64_t Size() const override { return size_; }
  void ReadAt(uint64_t offset, void* out, size_t size) const override {
    // The test is written as size > size_ - offset, not offset + size > size_, so no sum can
    // overflow. offset > size_ is tested first so the subtraction cannot wrap.
    if (offset > size_ || size > size_ - offset)
      throw EMxException(
          TranslateFormat("Le fichier de table %s est endommagé : il est tronqué", Name()));
    auto* bytes = static_cast<char*>(out);
    while (size > 0) {
      // pread may return fewer bytes than asked, so the loop goes on from where it stopped. EINTR
      // retries. A return of 0 means the file shrank since fstat, and is reported as truncated.
      ssize_t got = ::pread(fd_, bytes, size, static_cast<off_t>(offset));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0)
        throw EMxException(
            TranslateFormat("Impossible de lire le fichier de table %s : %s", Name(),
                            std::string(got < 0 ? std::strerror(errno) : "truncated")));
      bytes += got;
      offset += static_cast<uint64_t>(got);
      size -= static_cast<size_t>(got);
    }
  }

 private:
  int fd_;
  uint64_t size_;
};

class TMemoryBytes : public TTableBytes {
 public:
  // bytes_ is a std::string built from the view, so the caller's buffer may go away once
  // MemoryBytes returns.
  TMemoryBytes(std::string name, std::string_view bytes)
      : TTableBytes(std::move(name)), bytes_(bytes) {}
  uint64_t Size() const override { return bytes_.size(); }
  void ReadAt(uint64_t offset, void* out, size_t size) const override {
    if (offset > bytes_.size() || size > bytes_.size() - offset)
      throw EMxException(
          TranslateFormat("Le fichier de table %s est endommagé : il est tronqué", Name()));
    std::memcpy(out, bytes_.data() + offset, size);
  }

 private:
  std::string bytes_;
};

// Without regard to case.
bool ExtensionIs(const std::string& fileName, const char* extension) {
  size_t length = std::strlen(extension);
  if (fileName.size() < length) return false;
  std::string_view tail(fileName.data() + fileName.size() - length, length);
  return SameTextAscii(tail, extension);
}

}  // namespace

std::unique_ptr<TTableBytes> OpenFileBytes(const std::string& fileName, bool optional) {
  int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // Only a missing file is tolerated for optional files; any other failure, such as a permission
    // error, still raises.
    if (optional && errno == ENOENT) return nullptr;
    throw EMxException(TranslateFormat("Impossible d'ouvrir le fichier de table %s : %s", fileName,
                                       std::string(std::strerror(errno))));
  }
  struct stat info;
  // Directories and devices are refused. The descriptor is closed by hand here because no
  // TFileBytes owns it yet.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    throw EMxException(TranslateFormat("Le fichier de table %s n'est pas un fichier", fileName));
  }
  return std::make_unique<TFileBytes>(fileName, fd, static_cast<uint64_t>(info.st_size));
}

std::unique_ptr<TTableBytes> MemoryBytes(std::string name, std::string_view bytes) {
  return std::make_unique<TMemoryBytes>(std::move(name), bytes);
}

TLocalFormat ReadFormatOf(const std::string& fileName) {
  if (ExtensionIs(fileName, ".TXT")) return TLocalFormat::Text;
  // Only ".TXT" and ".DB" are examined; every other extension, or none, is read as dBASE.
  if (!ExtensionIs(fileName, ".DB")) return TLocalFormat::dBASE;
  unsigned char header[32];
  // Opened as optional: a missing ".DB" file, or one under 32 bytes, is taken as Paradox, and the
  // non-optional open in OpenLocalTable then reports it.
  std::unique_ptr<TTableBytes> bytes = OpenFileBytes(fileName, true);
  if (bytes && bytes->Size() >= sizeof header) {
    bytes->ReadAt(0, header, sizeof header);
    // Only a header that is not Paradox's and is dBASE's switches to dBASE, so a header both tests
    // accept stays Paradox.
    if (!LooksLikeParadoxHeader(header, sizeof header) && LooksLikeDbfHeader(header, sizeof header))
      return TLocalFormat::dBASE;
  }
  return TLocalFormat::Paradox;
}

TLocalFormat WriteFormatOf(const std::string& fileName) {
  if (ExtensionIs(fileName, ".DB")) return TLocalFormat::Paradox;
  if (ExtensionIs(fileName, ".TXT")) return TLocalFormat::Text;
  return TLocalFormat::dBASE;
}

std::unique_ptr<TLocalTableReader> OpenLocalTable(const std::string& fileName) {
  switch (ReadFormatOf(fileName)) {
    case TLocalFormat::Text:
      // The schema is read before the data file is opened, so a missing schema raises first.
      return OpenTextTable(ReadTextSchema(TextSchemaFileName(fileName)), OpenFileBytes(fileName));
    case TLocalFormat::Paradox:
      return OpenParadoxTable(OpenFileBytes(fileName));
    case TLocalFormat::dBASE:
      break;
  }
  // The memo file is opened as optional; when it does not exist the dBASE reader gets nullptr.
  return OpenDbfTable(OpenFileBytes(fileName), OpenFileBytes(FindDbfMemoFile(fileName), true));
}

// The file of a table of a directory; names of the model may differ in case from the
// files of the directory.
std::string TablePath(const std::string& directory, const std::string& fileName) {
  if (std::optional<std::string> path = FindFileIgnoringCase(directory, fileName)) return *path;
  throw EMxException(
      TranslateFormat("La table %s n'existe pas dans le répertoire %s", fileName, directory));
}

std::string TableFileStamp(const std::string& fileName) {
  std::string stamp;
  // A file whose stat fails is skipped, so a table without memo or schema still gets a stamp. A
  // companion appearing or disappearing changes it. Each existing file adds
  // "size:sec.nsec:inode;", e.g. "512:100.0:7;".
  for (const std::string& name :
       {fileName, FindDbfMemoFile(fileName), TextSchemaFileName(fileName)}) {
    struct stat info;
    if (::stat(name.c_str(), &info) != 0) continue;
    stamp += std::to_string(info.st_size) + ":" + std::to_string(info.st_mtim.tv_sec) + "." +
             std::to_string(info.st_mtim.tv_nsec) + ":" + std::to_string(info.st_ino) + ";";
  }
  return stamp;
}

std::vector<std::string> ValidFieldNames(TLocalFormat format,
                                         const std::vector<std::string>& columnNames) {
  // Name limits are 10 characters for dBASE, 25 for Paradox and 31 for text tables.
  size_t maxLength = format == TLocalFormat::dBASE ? 10 : format == TLocalFormat::Paradox ? 25 : 31;
  bool upperCase = format == TLocalFormat::dBASE;
  std::vector<std::string> names;
  for (const std::string& columnName : columnNames) {
    std::string name;
    for (unsigned char c : columnName) {
      if (std::isalnum(c) || c == '_')
        name += static_cast<char>(upperCase ? std::toupper(c) : c);
      else if (c < 0x80 || (c & 0xC0) == 0xC0)  // one "_" per character, not per byte
        name += '_';
    }
    // A name that is empty or starts with a digit or "_" gets "F" in front: "9x" becomes "F9x",
    // and an empty name becomes "F".
    if (name.empty() || !std::isalpha(static_cast<unsigned char>(name[0]))) name = "F" + name;
    if (name.size() > maxLength) name.resize(maxLength);
    std::string base = name;
    // The suffix is always added to the cut base, not to the previous try. For dBASE,
    // "amount_total" and "amount_total_x" both become "AMOUNT_TOT"; the second is retried as base
    // cut to 10-2=8 characters plus "_2", giving "AMOUNT_T_2".
    for (int suffix = 2;; ++suffix) {
      bool taken = std::any_of(names.begin(), names.end(), [&name](const std::string& other) {
        return SameTextAscii(other, name);
      });
      if (!taken) break;
      std::string tail = "_" + std::to_string(suffix);
      name = base.substr(0, std::min(base.size(), maxLength - tail.size())) + tail;
    }
    names.push_back(name);
  }
  return names;
}

std::vector<std::string> ValidFieldNames(TLocalFormat format,
                                         const std::vector<TDumpColumn>& columns) {
  std::vector<std::string> columnNames;
  columnNames.reserve(columns.size());
  for (const TDumpColumn& column : columns) columnNames.push_back(column.Name);
  return ValidFieldNames(format, columnNames);
}

}  // namespace sorbelin
