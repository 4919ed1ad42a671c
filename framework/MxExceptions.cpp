/*
 * Gives the message and class name of any exception for error boxes. The system's own Exception
 * carries both. Three standard library types are mapped to matching system class names, and any
 * other exception is named "Exception".
 */
#include "framework/MxExceptions.h"

#include <new>
#include <stdexcept>

namespace sorbelin {

std::string ExceptionMessage(const std::exception& error) {
  if (auto* own = dynamic_cast<const Exception*>(&error)) return own->Message();
  return error.what();
}

std::string ExceptionClassName(const std::exception& error) {
  if (auto* own = dynamic_cast<const Exception*>(&error)) return own->ClassName();
  if (dynamic_cast<const std::bad_alloc*>(&error)) return "EOutOfMemory";
  if (dynamic_cast<const std::out_of_range*>(&error)) return "ERangeError";
  if (dynamic_cast<const std::invalid_argument*>(&error)) return "EConvertError";
  return "Exception";
}

}  // namespace sorbelin
