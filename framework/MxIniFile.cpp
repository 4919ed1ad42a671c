/*
 * Keeps a settings file in memory as a preamble and a list of sections of lines, each line holding
 * its raw text so lines left alone are written back exactly as read. Every read first calls
 * Refresh, which loads the file again when its device, inode, size or nanosecond modification time
 * differ from the stamp taken at the last load or write, unless changes are pending. Writes check
 * names and values, edit the lines, then call Changed, which writes the whole file at once unless
 * a BeginUpdate is open. UpdateFile renders the lines with CRLF, encodes them as they were read,
 * and takes a new stamp. Erased sections stay as hidden placeholders until the next Load.
 */
#include "framework/MxIniFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "framework/MxFormatSettings.h"
#include "framework/MxSafeWrite.h"
#include "framework/MxText.h"
#include "framework/MxTranslate.h"
#include "framework/MxTypes.h"

namespace sorbelin {
namespace {

// Blank lines and lines starting with ';' or '#' are comments, never keys, even when they hold
// '='.
bool IsComment(std::string_view trimmed) {
  return trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '#';
}

// Reads the whole file; false when it does not exist.
bool ReadWholeFile(const std::string& fileName, std::string& bytes, struct stat& info) {
  // A missing file or a missing directory in the path returns false, so Load leaves an empty,
  // unstamped file; any other open failure raises EFOpenError.
  int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return false;
    throw EFOpenError(TranslateFormat("Impossible d'ouvrir le fichier \"%s\". %s", fileName,
                                      std::strerror(errno)));
  }
  // A directory can be opened read-only, so it is refused here with EISDIR instead of being read.
  if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    int error = S_ISDIR(info.st_mode) ? EISDIR : errno;
    ::close(fd);
    throw EFOpenError(TranslateFormat("Impossible d'ouvrir le fichier \"%s\". %s", fileName,
                                      std::strerror(error)));
  }
  bytes.clear();
  char buffer[8192];
  for (;;) {
    ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count < 0) {
      // An interrupted read is retried; any other failure closes the descriptor before raising.
      if (errno == EINTR) continue;
      int error = errno;
      ::close(fd);
      throw EFOpenError(TranslateFormat("Impossible d'ouvrir le fichier \"%s\". %s", fileName,
                                        std::strerror(error)));
    }
    if (count == 0) break;
    bytes.append(buffer, static_cast<size_t>(count));
  }
  ::close(fd);
  return true;
}

// Seconds and nanoseconds become one count, so two writes within the same second still differ: 1 s
// and 5 ns give 1000000005.
long long MtimeNs(const struct stat& info) {
  return static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec;
}

}  // namespace

TIniFile::TIniFile(std::string fileName) : fileName_(std::move(fileName)) { Load(); }

TIniFile::~TIniFile() {
  if (!modified_) return;
  try {
    UpdateFile();
  } catch (...) {
    // a destructor cannot report; the caller who cares calls UpdateFile itself
  }
}

// Const so that Refresh can call it from the readers, hence the mutable members; clearing first
// makes an empty name or a missing file read as an empty, unstamped file.
void TIniFile::Load() const {
  preamble_.clear();
  sections_.clear();
  stamped_ = false;
  if (fileName_.empty()) return;
  std::string bytes;
  struct stat info;
  if (!ReadWholeFile(fileName_, bytes, info)) return;
  stamped_ = true;
  device_ = info.st_dev;
  inode_ = info.st_ino;
  size_ = info.st_size;
  mtimeNs_ = MtimeNs(info);

  // UTF-8 when the bytes are (and hold more than ASCII, which both encodings read alike)
  byteOrderMark_ = bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0;
  if (byteOrderMark_) bytes.erase(0, 3);
  // A file of ASCII only is not taken as UTF-8, so it stays code page 1252 and CheckName refuses
  // characters that page cannot hold: a file holding only "a=1" is written back in code page 1252.
  utf8_ = byteOrderMark_ ||
          (IsValidUtf8(bytes) &&
           std::any_of(bytes.begin(), bytes.end(), [](char c) { return (c & 0x80) != 0; }));
  std::string text = utf8_ ? bytes : Cp1252ToUtf8(bytes);
  std::vector<Line>* target = &preamble_;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string raw = text.substr(start, end - start);
    start = end + 1;
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    std::string trimmed = Trim(raw);
    // The name is the trimmed text between '[' and the first ']', or the rest of the line without
    // ']': "[ Main ] ;x" gives "Main"; the header's raw text is kept for writing back.
    if (!trimmed.empty() && trimmed.front() == '[') {
      size_t close = trimmed.find(']');
      std::string name =
          Trim(trimmed.substr(1, close == std::string::npos ? std::string::npos : close - 1));
      sections_.push_back(Section{name, raw, {}});
      target = &sections_.back().lines;
      continue;
    }
    Line line;
    line.raw = raw;
    size_t equal = trimmed.find('=');
    // A key needs at least one character before '=' on a line that is no comment; "=x" stays plain
    // text. " a = b " gives key "a" and value "b".
    if (!IsComment(trimmed) && equal != std::string::npos && equal > 0) {
      line.key = Trim(std::string_view(trimmed).substr(0, equal));
      line.value = Trim(std::string_view(trimmed).substr(equal + 1));
    }
    target->push_back(std::move(line));
  }
}

void TIniFile::Refresh() const {
  // Pending changes are never thrown away by a reload, and an object with no file name is never
  // compared with the disk.
  if (modified_ || fileName_.empty()) return;
  struct stat info;
  if (::stat(fileName_.c_str(), &info) != 0) {
    // The file disappeared since it was stamped: loading again empties the settings; a file that
    // was never read has nothing to drop.
    if (stamped_) Load();  // the file went away
    return;
  }
  if (stamped_ && info.st_dev == device_ && info.st_ino == inode_ && info.st_size == size_ &&
      MtimeNs(info) == mtimeNs_)
    return;
  Load();
}

const TIniFile::Section* TIniFile::FindSection(std::string_view name) const {
  // The first live section of that name, whatever its case, answers; later duplicates are not read
  // by lookups.
  for (const Section& section : sections_)
    if (!section.erased && SameText(section.name, name)) return &section;
  return nullptr;
}

TIniFile::Section* TIniFile::FindSection(std::string_view name) {
  for (Section& section : sections_)
    if (!section.erased && SameText(section.name, name)) return &section;
  return nullptr;
}

const TIniFile::Line* TIniFile::FindKey(const Section& section, std::string_view key) {
  for (const Line& line : section.lines)
    if (line.IsKey() && SameText(line.key, key)) return &line;
  return nullptr;
}

std::string TIniFile::ReadString(std::string_view section, std::string_view key,
                                 std::string_view defaultValue) const {
  Refresh();
  const Section* found = FindSection(section);
  // The key is trimmed as WriteString trims it, so " Key " finds "Key".
  const Line* line = found ? FindKey(*found, Trim(key)) : nullptr;
  return line ? line->value : std::string(defaultValue);
}

int TIniFile::ReadInteger(std::string_view section, std::string_view key, int defaultValue) const {
  return StrToIntDef(ReadString(section, key), defaultValue);
}

// "true" and "false" in any case, else an integer; "yes" gives the default, "2" gives true.
bool TIniFile::ReadBool(std::string_view section, std::string_view key, bool defaultValue) const {
  std::string value = ReadString(section, key);
  if (SameText(value, "true")) return true;
  if (SameText(value, "false")) return false;
  return StrToIntDef(value, defaultValue ? 1 : 0) != 0;
}

void TIniFile::CheckName(std::string_view section, std::string_view key,
                         std::string_view value) const {
  // Each failure throws, so only the first bad part is reported.
  auto fail = [&](const std::string& reason) {
    throw EMxException(
        TranslateFormat("Impossible d'enregistrer le réglage [%s] %s dans \"%s\" : %s",
                        std::string(section), std::string(key), fileName_, reason));
  };
  // A ']' in a section name would end the header early, and a line break would split the line.
  if (Trim(section).empty() || section.find_first_of("]\r\n") != std::string_view::npos)
    fail(Translate("nom de section incorrect"));
  std::string trimmedKey = Trim(key);
  // A key beginning with ';' or '#' would read back as a comment, one beginning with '[' as a
  // header, and an '=' would move the split between key and value.
  if (trimmedKey.empty() || key.find_first_of("=\r\n") != std::string_view::npos ||
      trimmedKey.front() == ';' || trimmedKey.front() == '#' || trimmedKey.front() == '[')
    fail(Translate("nom de clé incorrect"));
  if (value.find_first_of("\r\n") != std::string_view::npos)
    fail(Translate("une valeur ne peut pas contenir de saut de ligne"));
  // In a code page 1252 file each of section, key and value must encode; the first character that
  // cannot is named by its code point.
  if (utf8_) return;  // a UTF-8 file holds any character
  for (std::string_view text : {section, key, value}) {
    std::string bytes;
    if (Utf8ToCp1252(text, bytes)) continue;
    char32_t code = 0;
    FirstNonCp1252Char(text, &code);
    fail(TranslateFormat(
        "le caractère U+%04X de \"%s\" ne peut pas être enregistré en page de code 1252",
        static_cast<long long>(code), std::string(text)));
  }
}

void TIniFile::Changed() {
  modified_ = true;
  if (updateCount_ == 0) UpdateFile();
}

// The checks come before Refresh, so a bad name raises without reloading or changing anything.
void TIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  CheckName(section, key, value);
  Refresh();
  std::string keyName = Trim(key);
  Section* found = FindSection(section);
  // A section erased earlier comes back at its old place, with the blank lines EraseSection left
  // in it.
  if (!found) {
    for (Section& candidate : sections_) {
      if (candidate.erased && SameText(candidate.name, section)) {
        candidate.erased = false;
        found = &candidate;
        break;
      }
    }
  }
  if (!found) {
    // A blank line between sections keeps a file readable.
    if (!sections_.empty()) {
      std::vector<Line>& last = sections_.back().lines;
      // A blank line is added unless the last section already ends with one; a key line made here
      // has an empty raw text, so IsKey keeps it from counting as blank.
      if (last.empty() || !Trim(last.back().raw).empty() || last.back().IsKey())
        last.push_back(Line{});
    } else if (!preamble_.empty() && (!Trim(preamble_.back().raw).empty())) {
      preamble_.push_back(Line{});
    }
    // The header's raw text is empty, so Render writes "[name]".
    sections_.push_back(Section{Trim(section), {}, {}});
    found = &sections_.back();
  }
  for (Line& line : found->lines) {
    if (line.IsKey() && SameText(line.key, keyName)) {
      // An unchanged value marks nothing modified and writes nothing.
      if (line.value == value) return;
      line.value = std::string(value);
      // Clearing raw makes Render write key=value afresh; the key keeps the spelling it had in the
      // file.
      line.raw.clear();
      Changed();
      return;
    }
  }
  // New keys go after the last key of the section, before its trailing blank lines.
  size_t position = found->lines.size();
  // Lines a=1, b=2, blank, blank give position 2, so the new key becomes the third line.
  while (position > 0 && !found->lines[position - 1].IsKey() &&
         Trim(found->lines[position - 1].raw).empty())
    --position;
  found->lines.insert(found->lines.begin() + static_cast<long>(position),
                      Line{{}, keyName, std::string(value)});
  Changed();
}

void TIniFile::WriteInteger(std::string_view section, std::string_view key, int value) {
  WriteString(section, key, std::to_string(value));
}

void TIniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

void TIniFile::ReadSection(std::string_view section, TStrings& keys) const {
  Refresh();
  keys.BeginUpdate();
  keys.Clear();
  if (const Section* found = FindSection(section)) {
    for (const Line& line : found->lines)
      if (line.IsKey()) keys.Add(line.key);
  }
  keys.EndUpdate();
}

void TIniFile::ReadSectionValues(std::string_view section, TStrings& values) const {
  Refresh();
  values.BeginUpdate();
  values.Clear();
  if (const Section* found = FindSection(section)) {
    for (const Line& line : found->lines)
      if (line.IsKey()) values.Add(line.key + "=" + line.value);
  }
  values.EndUpdate();
}

void TIniFile::ReadSections(TStrings& sections) const {
  Refresh();
  sections.BeginUpdate();
  sections.Clear();
  for (const Section& section : sections_)
    if (!section.erased && sections.IndexOf(section.name) < 0) sections.Add(section.name);
  sections.EndUpdate();
}

void TIniFile::EraseSection(std::string_view section) {
  Refresh();
  bool erased = false;
  // Walking backwards keeps the indexes still to visit valid when a later duplicate is removed.
  for (size_t i = sections_.size(); i-- > 0;) {
    Section& found = sections_[i];
    if (found.erased || !SameText(found.name, section)) continue;
    // The first of duplicate sections stays as a place holder; the others go.
    bool first = true;
    // A section is the first of its name when no earlier live section has that name.
    for (size_t j = 0; j < i; ++j)
      if (!sections_[j].erased && SameText(sections_[j].name, section)) first = false;
    if (first) {
      std::vector<Line>& lines = found.lines;
      // Keys and comments go and the trailing blank lines stay: lines a=1, ";c", blank leave only
      // the blank line.
      size_t keep = lines.size();
      while (keep > 0 && !lines[keep - 1].IsKey() && Trim(lines[keep - 1].raw).empty()) --keep;
      lines.erase(lines.begin(), lines.begin() + static_cast<long>(keep));
      found.erased = true;
    } else {
      sections_.erase(sections_.begin() + static_cast<long>(i));
    }
    erased = true;
  }
  if (erased) Changed();
}

void TIniFile::DeleteKey(std::string_view section, std::string_view key) {
  Refresh();
  std::string keyName = Trim(key);
  bool deleted = false;
  for (Section& found : sections_) {
    if (found.erased || !SameText(found.name, section)) continue;
    // Every key of that name goes, in every live section of that name, walking backwards so that
    // erasing does not skip lines.
    for (size_t i = found.lines.size(); i-- > 0;) {
      if (found.lines[i].IsKey() && SameText(found.lines[i].key, keyName)) {
        found.lines.erase(found.lines.begin() + static_cast<long>(i));
        deleted = true;
      }
    }
  }
  if (deleted) Changed();
}

bool TIniFile::SectionExists(std::string_view section) const {
  Refresh();
  return FindSection(section) != nullptr;
}

bool TIniFile::ValueExists(std::string_view section, std::string_view key) const {
  Refresh();
  const Section* found = FindSection(section);
  return found && FindKey(*found, Trim(key));
}

void TIniFile::EndUpdate() {
  // An EndUpdate without a BeginUpdate keeps the count at zero and still writes pending changes.
  if (updateCount_ > 0) --updateCount_;
  if (updateCount_ == 0 && modified_) UpdateFile();
}

std::string TIniFile::Render() const {
  std::string text;
  auto writeLine = [&text](const Line& line) {
    // Key lines made or changed here have no raw text and are rebuilt; all others are written as
    // read, each ending with CRLF whatever the file used before.
    text += line.raw.empty() && line.IsKey() ? line.key + "=" + line.value : line.raw;
    text += "\r\n";
  };
  for (const Line& line : preamble_) writeLine(line);
  for (const Section& section : sections_) {
    if (section.erased) continue;
    text += section.raw.empty() ? "[" + section.name + "]" : section.raw;
    text += "\r\n";
    for (const Line& line : section.lines) writeLine(line);
  }
  return text;
}

void TIniFile::UpdateFile() {
  if (!modified_) return;
  // An object with no file name only clears the flag; nothing is written.
  if (fileName_.empty()) {
    modified_ = false;
    return;
  }
  // A UTF-8 file gets its byte order mark back when it had one; a code page 1252 file is encoded
  // from the rendered UTF-8 text.
  std::string bytes;
  if (utf8_)
    bytes = (byteOrderMark_ ? "\xEF\xBB\xBF" : "") + Render();
  else if (!Utf8ToCp1252(Render(), bytes))  // names and values were checked when written
    throw EMxException(
        TranslateFormat("Impossible d'enregistrer le fichier de réglages \"%s\"", fileName_));

  namespace fs = std::filesystem;
  // Writing through a link keeps the link and replaces the file it points to.
  std::string target = fileName_;
  // When the link cannot be resolved the error is ignored and the write goes to the file name
  // itself.
  std::error_code ignored;
  if (fs::is_symlink(target, ignored)) {
    fs::path resolved = fs::canonical(target, ignored);
    if (!ignored) target = resolved.string();
  }
  // modified_ is cleared only after this returns, so a failed write leaves the changes pending for
  // a later UpdateFile or the destructor.
  WriteFileReplacing(target, bytes.data(), bytes.size());
  modified_ = false;
  struct stat info;
  // The new stamp keeps Refresh from taking this object's own write for someone else's and
  // reloading; when stat fails the old stamp stays and the next Refresh reloads.
  if (::stat(target.c_str(), &info) == 0) {
    stamped_ = true;
    device_ = info.st_dev;
    inode_ = info.st_ino;
    size_ = info.st_size;
    mtimeNs_ = MtimeNs(info);
  }
}

}  // namespace sorbelin
