// Replacing a file by new content without ever leaving a truncated or half-written
// file: the bytes go to a temporary file of the same directory (with the permissions of
// the file they replace), reach the disk, and only then take the file's place. Documents,
// settings, reference files and destination files are all written this way. Saving a
// document also keeps the previous file as its backup.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace sorbelin {

// A file written piece by piece under a temporary name beside its final place and
// renamed onto it by Commit: until then the file it replaces stays as it was, and a
// writer destroyed without Commit leaves nothing behind. Writes are buffered, so a
// stream of small pieces costs few system calls. Failures raise EFCreateError naming
// the final file.
class TReplacingFile {
 public:
  explicit TReplacingFile(std::string fileName);
  ~TReplacingFile();
  TReplacingFile(const TReplacingFile&) = delete;
  TReplacingFile& operator=(const TReplacingFile&) = delete;

  void Append(std::string_view bytes);
  // Puts the complete file in place of the final name. `beforeReplace` runs once the
  // content is safely on disk, right before the rename (documents keep their backup
  // there); when it fails, nothing is replaced.
  void Commit(const std::function<void()>& beforeReplace = {});

 private:
  void Flush();
  void WriteAll(const char* data, size_t size);
  [[noreturn]] void Fail(const char* format, int error);

  std::string fileName_;
  std::string temporary_;  // empty once renamed
  int fd_ = -1;
  std::vector<char> buffer_;
  size_t used_ = 0;
};

// The whole content at once, through TReplacingFile.
void WriteFileReplacing(const std::string& fileName, const void* bytes, size_t size,
                        const std::function<void()>& beforeReplace = {});

// Backup name of a document: the extension's first characters after "~"
// (ORDERS.MDD gives ORDERS.~MD); a name without extension gets "~" appended.
std::string BackupFileName(const std::string& fileName);

// Renames an existing file to its backup name (ORDERS.MDD to ORDERS.~MD) unless a file
// of that name exists. One attempt; true when the rename happened.
bool MakeBackup(const std::string& fileName);

}  // namespace sorbelin
