/*
 * Byte streams for object storage: an in-memory stream over a growable vector, a file stream over
 * a POSIX descriptor, and a file stream that combines each byte with a one-byte mask by exclusive
 * or. Callers go through the virtual Read, Write and Seek, and ReadBuffer turns a short Read into
 * EReadError. TScrambledStream reuses TFileStream's loops and only transforms bytes on their way
 * in or out. Its default mask comes from the process-wide setting kept here. Write failures that
 * surface at closing are reported only by Close, since the destructor closes silently.
 */
#include "framework/MxStreams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "framework/MxTranslate.h"

namespace sorbelin {
namespace {
// Process-wide mask, read through ScrambleMask as the default argument of TScrambledStream's
// constructor. Each stream copies it into mask_, so changing it affects only streams opened
// afterwards.
uint8_t configuredMask = kDefaultScrambleMask;
}

uint8_t ScrambleMask() { return configuredMask; }
void SetScrambleMask(uint8_t mask) { configuredMask = mask; }

void ScrambleBytes(uint8_t* bytes, size_t count, uint8_t mask) {
  // Applying the same mask twice restores the bytes, so this one function both scrambles and
  // unscrambles.
  for (size_t i = 0; i < count; ++i) bytes[i] ^= mask;
}

void TStream::ReadBuffer(void* buffer, size_t count) {
  if (Read(buffer, count) != count) throw EReadError(Translate("Erreur de lecture du flux"));
}

// --- memory ---

size_t TMemoryStream::Read(void* buffer, size_t count) {
  // A position past the end, which Seek allows, reads nothing rather than failing.
  if (position_ >= data_.size()) return 0;
  size_t available = data_.size() - position_;
  if (count > available) count = available;
  std::memcpy(buffer, data_.data() + position_, count);
  position_ += count;
  return count;
}

void TMemoryStream::Write(const void* buffer, size_t count) {
  if (count == 0) return;
  // Writing after a Seek beyond the end grows the vector, and resize fills the gap with zero
  // bytes. Example: size 4, position 10, 3 bytes written gives size 13.
  if (position_ + count > data_.size()) data_.resize(position_ + count);
  std::memcpy(data_.data() + position_, buffer, count);
  position_ += count;
}

uint64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t base = origin == TSeekOrigin::soBeginning ? 0
                 : origin == TSeekOrigin::soCurrent ? static_cast<int64_t>(position_)
                                                    : static_cast<int64_t>(data_.size());
  int64_t target = base + offset;
  // Negative targets clamp to 0, while targets past the end are kept. Example: size 10, Seek(-4,
  // soEnd) gives 6.
  if (target < 0) target = 0;
  position_ = static_cast<size_t>(target);
  return position_;
}

// --- files ---

TFileStream::TFileStream(const std::string& fileName, TFileMode mode) : fileName_(fileName) {
  if (mode == TFileMode::fmOpenRead) {
    fd_ = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0)
      throw EFOpenError(TranslateFormat("Impossible d'ouvrir le fichier \"%s\". %s", fileName,
                                        std::strerror(errno)));
    struct stat info;
    // Opening a directory read-only can succeed, so fstat checks for one, and it is reported with
    // the EISDIR message.
    if (::fstat(fd_, &info) == 0 && S_ISDIR(info.st_mode)) {
      ::close(fd_);
      fd_ = -1;
      throw EFOpenError(TranslateFormat("Impossible d'ouvrir le fichier \"%s\". %s", fileName,
                                        std::strerror(EISDIR)));
    }
  } else {
    fd_ = ::open(fileName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0)
      throw EFCreateError(TranslateFormat("Impossible de créer le fichier \"%s\". %s", fileName,
                                          std::strerror(errno)));
  }
}

TFileStream::~TFileStream() {
  if (fd_ >= 0) ::close(fd_);
}

void TFileStream::Close() {
  if (fd_ < 0) return;
  int fd = fd_;
  // Cleared first so the destructor never closes the descriptor a second time, even when this
  // throws.
  fd_ = -1;
  // EINVAL means the descriptor cannot be synced and is not treated as a failure. errno is saved
  // before close can overwrite it, so the message shows the fsync error when syncing failed and
  // otherwise the close error.
  bool synced = ::fsync(fd) == 0 || errno == EINVAL;
  int error = errno;
  if (::close(fd) != 0 || !synced)
    throw EWriteError(TranslateFormat("Impossible d'écrire le fichier \"%s\". %s", fileName_,
                                      std::strerror(synced ? errno : error)));
}

size_t TFileStream::Read(void* buffer, size_t count) {
  size_t done = 0;
  auto* bytes = static_cast<uint8_t*>(buffer);
  while (done < count) {
    ssize_t n = ::read(fd_, bytes + done, count - done);
    // Interrupted calls are retried. End of file or an error stops the loop with the bytes read so
    // far, leaving ReadBuffer to raise on the shortfall.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

void TFileStream::Write(const void* buffer, size_t count) {
  size_t done = 0;
  auto* bytes = static_cast<const uint8_t*>(buffer);
  while (done < count) {
    ssize_t n = ::write(fd_, bytes + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    // A write that accepts zero bytes would make no progress, so it is reported as a full disk.
    if (n <= 0)
      throw EWriteError(TranslateFormat("Impossible d'écrire le fichier \"%s\". %s", fileName_,
                                        std::strerror(n < 0 ? errno : ENOSPC)));
    done += static_cast<size_t>(n);
  }
}

uint64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  int whence = origin == TSeekOrigin::soBeginning ? SEEK_SET
               : origin == TSeekOrigin::soCurrent ? SEEK_CUR
                                                  : SEEK_END;
  off_t result = ::lseek(fd_, offset, whence);
  if (result < 0)
    throw EStreamError(
        TranslateFormat("Impossible de se positionner dans le fichier \"%s\"", fileName_));
  return static_cast<uint64_t>(result);
}

uint64_t TFileStream::Size() {
  struct stat info;
  if (::fstat(fd_, &info) != 0) return 0;
  return static_cast<uint64_t>(info.st_size);
}

// --- scrambled files ---

TScrambledStream::TScrambledStream(const std::string& fileName, TFileMode mode, uint8_t mask)
    : TFileStream(fileName, mode), mask_(mask) {}

size_t TScrambledStream::Read(void* buffer, size_t count) {
  size_t done = TFileStream::Read(buffer, count);
  // Only the `done` bytes actually read are unscrambled.
  if (scramble_) ScrambleBytes(static_cast<uint8_t*>(buffer), done, mask_);
  return done;
}

void TScrambledStream::Write(const void* buffer, size_t count) {
  if (!scramble_) {
    TFileStream::Write(buffer, count);
    return;
  }
  // scramble a copy in pieces: the caller's buffer stays unchanged
  uint8_t chunk[4096];
  auto* bytes = static_cast<const uint8_t*>(buffer);
  for (size_t done = 0; done < count;) {
    // The copy goes through a 4096-byte stack chunk, so a write of any size needs no heap buffer.
    size_t n = std::min(sizeof chunk, count - done);
    std::memcpy(chunk, bytes + done, n);
    ScrambleBytes(chunk, n, mask_);
    TFileStream::Write(chunk, n);
    done += n;
  }
}

}  // namespace sorbelin
