#include "framework/MxServices.h"

namespace sorbelin {

TMxServices& Services() {
  // Never destroyed: objects that go at static destruction may still show a message or
  // translate a text.
  static TMxServices* services = new TMxServices;
  return *services;
}

}  // namespace sorbelin
