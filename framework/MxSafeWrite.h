// Replacing a file by new content without ever leaving a truncated or half-written
// file: the bytes go to a temporary file of the same directory (with the permissions of
// the file they replace), reach the disk, and only then take the file's place. Documents,
// settings and reference files are all written this way.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace sorbelin {

// `beforeReplace` runs once the new content is safely on disk, right before the rename
// (documents keep their backup there). Failures raise EFCreateError naming the file; the
// previous file is then untouched and no temporary file is left.
void WriteFileReplacing(const std::string& fileName, const void* bytes, size_t size,
                        const std::function<void()>& beforeReplace = {});

}  // namespace sorbelin
