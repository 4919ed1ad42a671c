// The small pictures of the entity tree: one per field type letter (text, number, date,
// time, date and time, logical, memo, binary, graphic) and one for an entity. They are
// drawn, at any size and device pixel ratio, in the colours of the application's
// palette, so that they follow light and dark themes.
#pragma once

#include <QIcon>

namespace sorbelin {

// The picture of a field of type `letter` ("A", "N", "D", "T", "@", "L", "M", "F", "B",
// "G"); any other letter gets a question mark.
QIcon FieldTypeIcon(char letter);
QIcon EntityIcon();

}  // namespace sorbelin
