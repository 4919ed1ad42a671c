#include "framework/MxSafeWrite.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>
#include <utility>

#include "framework/MxExceptions.h"
#include "framework/MxPaths.h"
#include "framework/MxTranslate.h"

namespace sorbelin {

namespace {
// Large enough that a long dump makes few write calls, small enough to stay in the cache.
constexpr size_t kBufferSize = size_t{64} * 1024;

// What follows ".NAME" in the names of our temporary files.
constexpr std::string_view kTemporaryMark = ".sorbelin-";
constexpr size_t kRandomLetters = 6;

// Taken when the program starts: a temporary file changed since then may belong to a
// writer that has not locked it yet. File times come from the kernel's coarse clock,
// which may lag the precise one by a few milliseconds: compared with the precise start,
// a file made just after it could pass for older.
const timespec kProcessStart = [] {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
  return now;
}();

std::string DirectoryOf(const std::string& fileName) {
  std::string directory = std::filesystem::path(fileName).parent_path().string();
  return directory.empty() ? std::string(".") : directory;
}

std::string TemporaryPattern(const std::string& fileName) {
  return "." + std::filesystem::path(fileName).filename().string() + std::string(kTemporaryMark);
}

bool IsOurTemporaryName(std::string_view name) {
  size_t mark = name.rfind(kTemporaryMark);
  if (name.size() < 2 || name[0] != '.' || mark == std::string_view::npos || mark < 2 ||
      name.size() != mark + kTemporaryMark.size() + kRandomLetters)
    return false;
  for (char c : name.substr(mark + kTemporaryMark.size()))
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  return true;
}

std::string RandomLetters() {
  static constexpr char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[kRandomLetters];
  if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    // no entropy to be had: the clock still gives a name that a retry changes
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    for (size_t i = 0; i < sizeof bytes; ++i)
      bytes[i] = static_cast<unsigned char>(now.tv_nsec >> (5 * i));
  }
  std::string letters;
  for (unsigned char byte : bytes) letters += kLetters[byte % (sizeof kLetters - 1)];
  return letters;
}

// The permissions of the file replaced, else the usual ones of a new file.
mode_t ModeFor(const std::string& fileName) {
  struct stat previous;
  if (::stat(fileName.c_str(), &previous) == 0) return previous.st_mode & 07777;
  mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

bool ChangedBefore(const struct stat& info, const timespec& moment) {
  if (info.st_mtim.tv_sec != moment.tv_sec) return info.st_mtim.tv_sec < moment.tv_sec;
  return info.st_mtim.tv_nsec < moment.tv_nsec;
}

}  // namespace

TReplacingFile::TReplacingFile(std::string fileName, TTemporary kind)
    : fileName_(std::move(fileName)) {
  std::string directory = DirectoryOf(fileName_);
  // Also where unnamed files are made: a run killed between the link and the rename of
  // Commit leaves a named one.
  RemoveStaleTemporaries(directory);
  mode_t mode = ModeFor(fileName_);
  if (kind == TTemporary::Unnamed) {
    fd_ = ::open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    if (fd_ >= 0) {
      unnamed_ = true;
    } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
      Fail("Impossible de créer le fichier \"%s\". %s", errno);
    }
  }
  if (fd_ < 0) OpenNamed(directory);
  // Held while the writer lives, so that no other run takes the file for a stale one once
  // it has a name. A file system without locks leaves it unlocked: the clean-up then
  // never removes such a file.
  ::flock(fd_, LOCK_EX | LOCK_NB);
  // The umask (and mkstemp, which makes files readable by their owner only) would change
  // the mode; the new file keeps the one of the file it replaces.
  ::fchmod(fd_, mode);
  buffer_.resize(kBufferSize);
}

void TReplacingFile::OpenNamed(const std::string& directory) {
  temporary_ = (std::filesystem::path(directory) / TemporaryPattern(fileName_)).string() +
               std::string(kRandomLetters, 'X');
  fd_ = ::mkostemp(temporary_.data(), O_CLOEXEC);
  if (fd_ < 0) {
    temporary_.clear();
    Fail("Impossible de créer le fichier \"%s\". %s", errno);
  }
}

TReplacingFile::~TReplacingFile() {
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  if (fd_ >= 0) ::close(fd_);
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
  if (::fsync(fd_) != 0) Fail("Impossible d'écrire le fichier \"%s\". %s", errno);
  if (unnamed_) LinkUnnamed(DirectoryOf(fileName_));
  if (beforeReplace) beforeReplace();
  if (::rename(temporary_.c_str(), fileName_.c_str()) != 0)
    Fail("Impossible de créer le fichier \"%s\". %s", errno);
  temporary_.clear();
  // Closed only now: a named temporary file stays locked until it has its final name. The
  // content is on disk already (fsync), so the close has nothing left to report.
  ::close(std::exchange(fd_, -1));
}

// The complete file gets a name of our pattern: a new name cannot replace the target
// in one step (linkat never replaces), the rename that follows does.
void TReplacingFile::LinkUnnamed(const std::string& directory) {
  std::string self = "/proc/self/fd/" + std::to_string(fd_);
  std::string base = (std::filesystem::path(directory) / TemporaryPattern(fileName_)).string();
  for (int attempt = 0;; ++attempt) {
    std::string name = base + RandomLetters();
    // through /proc for any user; the direct form needs a privilege, but no /proc
    int linked = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW);
    if (linked != 0 && errno == ENOENT)
      linked = ::linkat(fd_, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH);
    if (linked == 0) {
      temporary_ = name;
      return;
    }
    if (errno != EEXIST || attempt == 100) Fail("Impossible de créer le fichier \"%s\". %s", errno);
  }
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
      if (errno != EINTR) Fail("Impossible d'écrire le fichier \"%s\". %s", errno);
    } else if (count == 0) {
      Fail("Impossible d'écrire le fichier \"%s\". %s", ENOSPC);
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

// ---------------------------------------------------------------- stale temporaries

int RemoveStaleTemporaries(const std::string& directory, bool again) {
  static std::mutex mutex;
  static std::set<std::string> done;
  {
    std::lock_guard lock(mutex);
    if (!done.insert(directory).second && !again) return 0;
  }
  DIR* listing = ::opendir(directory.c_str());
  if (!listing) return 0;
  int removed = 0;
  int directoryFd = ::dirfd(listing);
  while (const dirent* entry = ::readdir(listing)) {
    if (!IsOurTemporaryName(entry->d_name)) continue;
    int fd = ::openat(directoryFd, entry->d_name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) continue;
    struct stat info;
    // A lock refused, or not to be had on this file system, means the file may be alive.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
        ChangedBefore(info, kProcessStart) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::unlinkat(directoryFd, entry->d_name, 0) == 0)
      ++removed;
    ::close(fd);
  }
  ::closedir(listing);
  return removed;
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
