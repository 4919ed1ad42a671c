// Byte streams under the object stream: memory, files, and the scrambling file stream
// in which every document and reference file of the system is written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/MxExceptions.h"

namespace sorbelin {

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream : public TObject {
 public:
  const char* ClassName() const override { return "TStream"; }
  // Reads up to `count` bytes; answers how many were read.
  virtual size_t Read(void* buffer, size_t count) = 0;
  // Writes all bytes or raises EWriteError.
  virtual void Write(const void* buffer, size_t count) = 0;
  virtual uint64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
  virtual uint64_t Size() = 0;
  uint64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
  void SetPosition(uint64_t position) {
    Seek(static_cast<int64_t>(position), TSeekOrigin::soBeginning);
  }
  // Reads exactly `count` bytes or raises EReadError ("Stream read error").
  void ReadBuffer(void* buffer, size_t count);
};

class TMemoryStream : public TStream {
 public:
  TMemoryStream() = default;
  explicit TMemoryStream(std::vector<uint8_t> data) : data_(std::move(data)) {}
  const char* ClassName() const override { return "TMemoryStream"; }
  size_t Read(void* buffer, size_t count) override;
  void Write(const void* buffer, size_t count) override;
  uint64_t Seek(int64_t offset, TSeekOrigin origin) override;
  uint64_t Size() override { return data_.size(); }
  const std::vector<uint8_t>& Data() const { return data_; }
  std::vector<uint8_t>& Data() { return data_; }

 private:
  std::vector<uint8_t> data_;
  size_t position_ = 0;
};

enum class TFileMode { fmOpenRead, fmCreate };

class TFileStream : public TStream {
 public:
  // Opens an existing file read-only, or creates (truncates) it.
  TFileStream(const std::string& fileName, TFileMode mode);
  ~TFileStream() override;
  const char* ClassName() const override { return "TFileStream"; }
  size_t Read(void* buffer, size_t count) override;
  void Write(const void* buffer, size_t count) override;
  uint64_t Seek(int64_t offset, TSeekOrigin origin) override;
  uint64_t Size() override;
  const std::string& FileName() const { return fileName_; }
  // Flushes the data to the disk and closes the file, raising EWriteError on failure.
  void Close();

 protected:
  int fd_ = -1;
  std::string fileName_;
};

// The scrambling mask files are written with; an installation setting may change it.
// Readers recognise any mask from the scrambled header.
constexpr uint8_t kDefaultScrambleMask = 0x5A;
uint8_t ScrambleMask();
void SetScrambleMask(uint8_t mask);

// A file stream whose bytes are combined with a mask by exclusive or while the
// scramble switch is on (it is on after opening). The operation is its own inverse.
class TScrambledStream : public TFileStream {
 public:
  TScrambledStream(const std::string& fileName, TFileMode mode, uint8_t mask = ScrambleMask());
  const char* ClassName() const override { return "TScrambledStream"; }
  size_t Read(void* buffer, size_t count) override;
  void Write(const void* buffer, size_t count) override;
  bool Scramble() const { return scramble_; }
  void SetScramble(bool on) { scramble_ = on; }
  uint8_t Mask() const { return mask_; }
  void SetMask(uint8_t mask) { mask_ = mask; }

 private:
  bool scramble_ = true;
  uint8_t mask_;
};

// Combines every byte with the mask (in place).
void ScrambleBytes(uint8_t* bytes, size_t count, uint8_t mask);

}  // namespace sorbelin
