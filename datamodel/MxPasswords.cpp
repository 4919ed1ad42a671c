// User passwords are stored as salted, deliberately slow hashes (yescrypt, through the
// system's crypt library) of the upper-cased password, so that comparisons stay without
// regard to case. Files of older installations hold clear passwords: those still compare,
// and the next SetPassword replaces them by a hash.
#include <crypt.h>

#include <cstring>
#include <memory>

#include "datamodel/MxDomains.h"
#include "framework/MxText.h"
#include "framework/MxTranslate.h"

namespace sorbelin {
namespace {

// Our hashes are yescrypt ("$y$..."); anything else is a clear password of an older file.
bool IsHashed(const std::string& stored) { return stored.rfind("$y$", 0) == 0; }

// Constant-time comparison, so that timing tells nothing about a hash.
bool SameBytes(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  for (size_t i = 0; i < a.size(); ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  return difference == 0;
}

std::string Hash(const std::string& upperPassword, const char* setting) {
  auto data = std::make_unique<crypt_data>();
  std::memset(data.get(), 0, sizeof *data);
  const char* result = crypt_rn(upperPassword.c_str(), setting, data.get(), sizeof *data);
  if (!result || result[0] == '*')
    throw EMxInternal(Translate("L'empreinte du mot de passe n'a pas pu être calculée"));
  return result;
}

}  // namespace

void TMxUser::SetPassword(const std::string& clear) {
  char setting[CRYPT_GENSALT_OUTPUT_SIZE];
  if (!crypt_gensalt_rn("$y$", 0, nullptr, 0, setting, sizeof setting))
    throw EMxInternal(Translate("L'empreinte du mot de passe n'a pas pu être calculée"));
  password_ = Hash(AnsiUpperCase(clear), setting);
}

bool TMxUser::CheckPassword(const std::string& typed) const {
  std::string upper = AnsiUpperCase(typed);
  if (!IsHashed(password_)) return SameBytes(AnsiUpperCase(password_), upper);
  try {
    return SameBytes(Hash(upper, password_.c_str()), password_);
  } catch (const EMxInternal&) {
    return false;  // a damaged hash matches nothing
  }
}

}  // namespace sorbelin
