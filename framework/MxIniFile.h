// Settings files in the INI format: [Section] headers and Key=Value lines. The file keeps
// its sections, keys, comments and blank lines in the order it had, so that a file edited
// by hand stays readable after the programs write to it. Section and key names are
// compared without regard to case. Texts are UTF-8 in memory. A file is read as UTF-8 when
// its bytes are UTF-8 holding some character beyond ASCII (as every editor here saves it),
// else as code page 1252 (the files of older installations), and written back in the
// encoding it was read in, its byte order mark kept; a new file is code page 1252.
#pragma once

#include <sys/types.h>
#include <string>
#include <string_view>
#include <vector>

#include "framework/MxExceptions.h"

namespace sorbelin {

class TStrings;

class TIniFile {
 public:
  // Reads the file at once; a missing file reads as empty. An empty file name gives a
  // settings object that lives in memory only (nothing is ever written).
  explicit TIniFile(std::string fileName);
  TIniFile(const TIniFile&) = delete;
  TIniFile& operator=(const TIniFile&) = delete;
  // Writes pending changes; a failure here is dropped (call UpdateFile to see it).
  ~TIniFile();

  const std::string& FileName() const { return fileName_; }

  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view defaultValue = {}) const;
  // The integer of the value (decimal, or hexadecimal after "$" or "0x"); the default
  // when the key is missing or does not hold an integer.
  int ReadInteger(std::string_view section, std::string_view key, int defaultValue) const;
  // A non-zero integer (or "true") is true, zero (or "false") is false, else the default.
  bool ReadBool(std::string_view section, std::string_view key, bool defaultValue) const;

  // Every write goes to the file at once, unless inside BeginUpdate/EndUpdate.
  // A name or value that would break the file (line breaks, "=" or "]" in names) or that
  // a code page 1252 file cannot hold raises EMxException naming the file, section and key.
  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  void WriteInteger(std::string_view section, std::string_view key, int value);
  void WriteBool(std::string_view section, std::string_view key, bool value);  // 1 or 0

  // Keys of a section in file order (the list is cleared first).
  void ReadSection(std::string_view section, TStrings& keys) const;
  // Key=Value lines of a section in file order (the list is cleared first).
  void ReadSectionValues(std::string_view section, TStrings& values) const;
  // Section names in file order, each once (the list is cleared first).
  void ReadSections(TStrings& sections) const;
  void EraseSection(std::string_view section);
  void DeleteKey(std::string_view section, std::string_view key);
  bool SectionExists(std::string_view section) const;
  bool ValueExists(std::string_view section, std::string_view key) const;

  // Groups writes into one file update (counted; the last EndUpdate writes).
  void BeginUpdate() { ++updateCount_; }
  void EndUpdate();
  // Writes pending changes now. The new content goes to a temporary file of the same
  // directory that then takes the place of the old one, so a failed write leaves the
  // previous settings whole. Raises EFCreateError on failure.
  void UpdateFile();
  bool Modified() const { return modified_; }
  // True when the file was read as UTF-8 (and is written so).
  bool Utf8() const { return utf8_; }

 private:
  struct Line {
    std::string raw;  // the line as read (UTF-8), or empty for lines made here
    std::string key;  // empty for comments, blank lines and other text
    std::string value;
    bool IsKey() const { return !key.empty(); }
  };
  struct Section {
    std::string name;
    std::string raw;  // header line as read
    std::vector<Line> lines;
    // An erased section keeps its place (and the blank lines after it) until the object
    // reads the file again, so that a section rewritten after erasing stays where it was.
    bool erased = false;
  };

  // Reads the file again when another object or process changed it and nothing is pending.
  void Refresh() const;
  void Load() const;
  std::string Render() const;
  void CheckName(std::string_view section, std::string_view key, std::string_view value) const;
  void Changed();
  const Section* FindSection(std::string_view name) const;
  Section* FindSection(std::string_view name);
  static const Line* FindKey(const Section& section, std::string_view key);

  std::string fileName_;
  mutable std::vector<Line> preamble_;  // lines before the first section
  mutable std::vector<Section> sections_;
  // Identity of the file content last read or written, to notice changes by others.
  mutable bool stamped_ = false;
  mutable dev_t device_ = 0;
  mutable ino_t inode_ = 0;
  mutable off_t size_ = 0;
  mutable long long mtimeNs_ = 0;
  bool modified_ = false;
  int updateCount_ = 0;
  mutable bool utf8_ = false;
  mutable bool byteOrderMark_ = false;
};

}  // namespace sorbelin
