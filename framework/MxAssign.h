// Copying one object into another from the published property declarations, so that a
// class lists its stored properties once (MX_PUBLISH) and never again in an Assign of
// its own. TPersistent, TMxItem, TMxList and TComponent assign through it; a class
// overrides Assign only to copy what is not published, or to leave a property out
// (NotAssigned in MX_PUBLISH).
#pragma once

namespace sorbelin {

class TPersistent;

// Copies into `dest` every published property of its class that has a setter (stored or
// not) and every custom value, except those the class declares not assigned. `source`
// must be of the class of `dest` or a derived one, else EInvalidCast. By kind:
// - numbers, characters, enumerations, sets, floats and texts: through the setters, in
//   declaration order, so a setter's notification happens as when a file is read;
// - references to other items: the copy refers to the same item;
// - child lists: assigned as lists, which honours ListAssignReplaces (owning lists get
//   copies of the entries, reference lists the same entries);
// - nested objects (fonts, string lists): assigned in place;
// - components: the copy owns a copy of the source's component, or none;
// - custom values (DefineProperties): what the source writes is read into the copy, as
//   a file would be; a value the source does not hold leaves the copy's as it is.
void CopyPublishedProperties(const TPersistent& source, TPersistent& dest);

}  // namespace sorbelin
