// Makes persistent classes known by name before anything is read. Readers that work
// without the objects (mxconvert, skipping an unknown record) must know which lists hold
// lists. Each library offers such a function; programs and mxconvert call those they link.
#pragma once

namespace sorbelin {

void RegisterFrameworkClasses();

}  // namespace sorbelin
