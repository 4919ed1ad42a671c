#include "MxClassRegistry.h"

#include "MxClass.h"
#include "MxComponent.h"
#include "MxTypes.h"

namespace sorbelin {

void RegisterFrameworkClasses() {
  TMxItem::StaticClass();
  TMxList::StaticClass();
  TMxFile::StaticClass();
  TStringList::StaticClass();
  TConcatStringList::StaticClass();
  TComponent::StaticClass();
}

}  // namespace sorbelin
