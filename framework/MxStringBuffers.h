// The string-list buffer exchanged with plug-in libraries: a count, then each string as
// one length byte and its code page 1252 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sorbelin {

class TStrings;

// A 4-byte little-endian count, then per string one length byte and its code page 1252
// bytes (cut to 255). On failure (a text code page 1252 cannot hold) the error is shown
// with ErrorReport under "StringsToCreateBuf" and the result is empty.
std::vector<uint8_t> StringsToBuffer(const TStrings& list);
// Writes a list into a caller's buffer as a string-list buffer of at most `bufferSize`
// bytes: a list that does not fit loses entries from its end, so that what is written
// stays a valid buffer. Names that code page 1252 cannot hold are left out.
void ListToBuffer(const TStrings& list, uint8_t* buffer, size_t bufferSize);

// Clears `list` and fills it from a buffer of `size` bytes. A malformed buffer (too short,
// a count or length beyond its end) is shown with ErrorReport under "StringsToBuf" and
// answers false with `list` empty. Bytes after the last string are ignored.
bool BufferToStrings(const uint8_t* buffer, size_t size, TStrings& list);
inline bool BufferToStrings(const std::vector<uint8_t>& buffer, TStrings& list) {
  return BufferToStrings(buffer.data(), buffer.size(), list);
}

}  // namespace sorbelin
