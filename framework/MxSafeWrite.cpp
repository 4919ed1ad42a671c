#include "framework/MxSafeWrite.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "framework/MxExceptions.h"
#include "framework/MxPaths.h"
#include "framework/MxTranslate.h"

namespace sorbelin {

namespace {
// Large enough that a long dump makes few write calls, small enough to stay in the cache.
constexpr size_t kBufferSize = size_t{64} * 1024;
}  // namespace

TReplacingFile::TReplacingFile(std::string fileName) : fileName_(std::move(fileName)) {
  namespace fs = std::filesystem;
  fs::path target(fileName_);
  fs::path directory = target.parent_path();
  if (directory.empty()) directory = ".";
  temporary_ = (directory / ("." + target.filename().string() + ".XXXXXX")).string();
  fd_ = ::mkstemp(temporary_.data());
  if (fd_ < 0) {
    temporary_.clear();
    Fail("Cannot create file \"%s\". %s", errno);
  }
  // The new file keeps the permissions of the one it replaces, else the usual ones
  // (mkstemp creates it readable by its owner only).
  struct stat previous;
  mode_t mode;
  if (::stat(fileName_.c_str(), &previous) == 0) {
    mode = previous.st_mode & 07777;
  } else {
    mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  ::fchmod(fd_, mode);
  buffer_.resize(kBufferSize);
}

TReplacingFile::~TReplacingFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

void TReplacingFile::Append(std::string_view bytes) {
  if (used_ + bytes.size() > buffer_.size()) {
    Flush();
    // a piece larger than the buffer goes out at once rather than in slices
    if (bytes.size() >= buffer_.size()) {
      WriteAll(bytes.data(), bytes.size());
      return;
    }
  }
  std::memcpy(buffer_.data() + used_, bytes.data(), bytes.size());
  used_ += bytes.size();
}

void TReplacingFile::Commit(const std::function<void()>& beforeReplace) {
  Flush();
  if (::fsync(fd_) != 0) Fail("Cannot write file \"%s\". %s", errno);
  int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) Fail("Cannot write file \"%s\". %s", errno);
  if (beforeReplace) beforeReplace();
  if (::rename(temporary_.c_str(), fileName_.c_str()) != 0)
    Fail("Cannot create file \"%s\". %s", errno);
  temporary_.clear();
}

void TReplacingFile::Flush() {
  if (used_ == 0) return;
  WriteAll(buffer_.data(), used_);
  used_ = 0;
}

void TReplacingFile::WriteAll(const char* data, size_t size) {
  for (size_t written = 0; written < size;) {
    ssize_t count = ::write(fd_, data + written, size - written);
    if (count < 0) {
      if (errno != EINTR) Fail("Cannot write file \"%s\". %s", errno);
    } else if (count == 0) {
      Fail("Cannot write file \"%s\". %s", ENOSPC);
    } else {
      written += static_cast<size_t>(count);
    }
  }
}

void TReplacingFile::Fail(const char* format, int error) {
  // The programs work in their installation directory, so a relative name alone would
  // not tell the user where the file was to go.
  std::error_code ignored;
  std::string shown = std::filesystem::absolute(fileName_, ignored).string();
  if (shown.empty()) shown = fileName_;
  throw EFCreateError(TranslateFormat(format, shown, std::strerror(error)));
}

void WriteFileReplacing(const std::string& fileName, const void* bytes, size_t size,
                        const std::function<void()>& beforeReplace) {
  TReplacingFile file(fileName);
  file.Append(std::string_view(static_cast<const char*>(bytes), size));
  file.Commit(beforeReplace);
}

// ---------------------------------------------------------------- backups

std::string BackupFileName(const std::string& fileName) {
  std::string extension = SplitFilePath(fileName).Extension;  // ".MDD"
  if (extension.size() <= 1) return fileName + "~";
  std::string base = fileName.substr(0, fileName.size() - extension.size());
  return base + ".~" + extension.substr(1, extension.size() - 2);
}

bool MakeBackup(const std::string& fileName) {
  if (::access(fileName.c_str(), F_OK) != 0) return false;
  std::string backup = BackupFileName(fileName);
  if (::renameat2(AT_FDCWD, fileName.c_str(), AT_FDCWD, backup.c_str(), RENAME_NOREPLACE) == 0)
    return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // File systems without the no-replace rename.
  if (::access(backup.c_str(), F_OK) == 0) return false;
  return ::rename(fileName.c_str(), backup.c_str()) == 0;
}

}  // namespace sorbelin
