// Replacing a file by new content without ever leaving a truncated or half-written
// file: the bytes go to a temporary file of the same directory (with the permissions of
// the file they replace), reach the disk, and only then take the file's place. Documents,
// settings, reference files and destination files are all written this way. Saving a
// document also keeps the previous file as its backup.
//
// The temporary file has no name while it is written, where the file system allows it
// (O_TMPFILE): whatever ends the process, kill -9 or a crash, leaves nothing behind.
// Elsewhere (some network and older file systems) it is named ".NAME.sorbelin-XXXXXX" and
// locked while it lives; the stale ones that ended processes left are removed by the next
// process that writes into that directory (RemoveStaleTemporaries).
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
  // Unnamed where the file system allows it, else named; Named always (tests).
  enum class TTemporary { Unnamed, Named };

  explicit TReplacingFile(std::string fileName, TTemporary kind = TTemporary::Unnamed);
  ~TReplacingFile();
  TReplacingFile(const TReplacingFile&) = delete;
  TReplacingFile& operator=(const TReplacingFile&) = delete;

  void Append(std::string_view bytes);
  // Puts the complete file in place of the final name. `beforeReplace` runs once the
  // content is safely on disk, right before the rename (documents keep their backup
  // there); when it fails, nothing is replaced.
  void Commit(const std::function<void()>& beforeReplace = {});
  // Whether the temporary file is an unnamed one.
  bool Unnamed() const { return unnamed_; }

 private:
  void OpenNamed(const std::string& directory);
  void LinkUnnamed(const std::string& directory);
  void Flush();
  void WriteAll(const char* data, size_t size);
  [[noreturn]] void Fail(const char* format, int error);

  std::string fileName_;
  std::string temporary_;  // the temporary's name while it has one; empty once renamed
  bool unnamed_ = false;
  int fd_ = -1;
  std::vector<char> buffer_;
  size_t used_ = 0;
};

// The whole content at once, through TReplacingFile.
void WriteFileReplacing(const std::string& fileName, const void* bytes, size_t size,
                        const std::function<void()>& beforeReplace = {});

// Removes from `directory` the temporary files that ended writers left behind: regular
// files named as ours (".NAME.sorbelin-" and six letters or digits), owned by this
// process's user, last changed before this process started, and that no live process
// holds locked (every writer locks its named temporary file while it lives). Each
// directory is looked at once per process unless `again`. Answers how many went.
int RemoveStaleTemporaries(const std::string& directory, bool again = false);

// Backup name of a document: the extension's first characters after "~"
// (ORDERS.MDD gives ORDERS.~MD); a name without extension gets "~" appended.
std::string BackupFileName(const std::string& fileName);

// Renames an existing file to its backup name (ORDERS.MDD to ORDERS.~MD) unless a file
// of that name exists. One attempt; true when the rename happened.
bool MakeBackup(const std::string& fileName);

}  // namespace sorbelin
