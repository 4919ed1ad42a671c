#include "MxSafeWrite.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "MxExceptions.h"
#include "MxTranslate.h"

namespace sorbelin {

void WriteFileReplacing(const std::string& fileName, const void* bytes, size_t size,
                        const std::function<void()>& beforeReplace) {
  namespace fs = std::filesystem;
  fs::path target(fileName);
  fs::path directory = target.parent_path();
  if (directory.empty()) directory = ".";
  std::string temporary = (directory / ("." + target.filename().string() + ".XXXXXX")).string();
  int fd = ::mkstemp(temporary.data());
  if (fd < 0)
    throw EFCreateError(
        TranslateFormat("Cannot create file \"%s\". %s", fileName, std::strerror(errno)));
  // The new file keeps the permissions of the one it replaces, else the usual ones.
  struct stat previous;
  mode_t mode;
  if (::stat(fileName.c_str(), &previous) == 0) {
    mode = previous.st_mode & 07777;
  } else {
    mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  ::fchmod(fd, mode);
  int error = 0;
  const auto* data = static_cast<const char*>(bytes);
  for (size_t written = 0; written < size && error == 0;) {
    ssize_t count = ::write(fd, data + written, size - written);
    if (count < 0) {
      if (errno != EINTR) error = errno;
    } else if (count == 0) {
      error = ENOSPC;
    } else {
      written += static_cast<size_t>(count);
    }
  }
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error != 0) {
    ::unlink(temporary.c_str());
    throw EFCreateError(
        TranslateFormat("Cannot write file \"%s\". %s", fileName, std::strerror(error)));
  }
  try {
    if (beforeReplace) beforeReplace();
  } catch (...) {
    ::unlink(temporary.c_str());
    throw;
  }
  if (::rename(temporary.c_str(), fileName.c_str()) != 0) {
    error = errno;
    ::unlink(temporary.c_str());
    throw EFCreateError(
        TranslateFormat("Cannot create file \"%s\". %s", fileName, std::strerror(error)));
  }
}

}  // namespace sorbelin
