// The texts the table side editors show for the model's objects: a field's type as the
// table properties grid and the link editor print it, and a criterion with its formula
// as the entities window lists it. Plain functions, so that tests need no window.
#pragma once

#include <string>

namespace sorbelin {

class TDmField;
class TMxEntityCriteria;

// The type letter, the size when it is not 0, and "*" for a field of the primary index:
// a key text field of 20 characters reads "A20*".
std::string FieldTypeText(const TDmField& field);
// The criterion's name, then its formula text in brackets when it has one; a blank
// ending the result is dropped.
std::string CriterionText(const TMxEntityCriteria& criterion);

}  // namespace sorbelin
