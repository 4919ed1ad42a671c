#include "framework/MxClassRegistry.h"

#include "framework/MxClass.h"
#include "framework/MxComponent.h"
#include "framework/MxTypes.h"

namespace sorbelin {

// Calls each framework class's StaticClass so that these classes are known by name before any
// record is read.
void RegisterFrameworkClasses() {
  TMxItem::StaticClass();
  TMxList::StaticClass();
  TMxFile::StaticClass();
  TStringList::StaticClass();
  TConcatStringList::StaticClass();
  TComponent::StaticClass();
}

}  // namespace sorbelin
