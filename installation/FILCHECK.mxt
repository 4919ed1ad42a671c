// FILCHECK.MXF: the neighbour pairs a field filter may contain. The filter check reads
// only these rows, so they decide which filters a user can build. The field is the
// implicit left side; the check sees every value (constant, parameter, field, system
// variable) and BLANK as foConst, and a filter must start with an operator and end with
// a value.
//
// Accepted, and turned into valid SQL by the generator:
//   = Paris          <> [Ville]        >= 100        commence par Dup        = vide
//   > 10 et < 20     = Paris ou = Lyon     = Paris ou Lyon     = Paris ou vide
// Refused: two values or two operators in a row, a chain directly after a comparison,
// parentheses and arithmetic (the generator writes the field before each condition, so
// neither can make valid SQL in a filter), and "et" directly followed by a value:
// "= Paris et Lyon" reads as both cities but could never match a row, while
// "= Paris ou Lyon" means what it says.
// The check cannot tell BLANK from a constant: "< vide" passes it, and the database
// refuses the statement; "= vide" and "ou vide" are the forms to use.
stream scrambled 0x5A
object TFilterCheckList
  // --- every comparison takes a value ---
  object TFilterCheckItem
    Op1 = foEqual
    Op2 = foConst
  end
  object TFilterCheckItem
    Op1 = foNotEqual
    Op2 = foConst
  end
  object TFilterCheckItem
    Op1 = foInf
    Op2 = foConst
  end
  object TFilterCheckItem
    Op1 = foEqualInf
    Op2 = foConst
  end
  object TFilterCheckItem
    Op1 = foSup
    Op2 = foConst
  end
  object TFilterCheckItem
    Op1 = foEqualSup
    Op2 = foConst
  end
  object TFilterCheckItem
    Op1 = foStarting
    Op2 = foConst
  end
  object TFilterCheckItem
    Op1 = foEnding
    Op2 = foConst
  end
  object TFilterCheckItem
    Op1 = foContaining
    Op2 = foConst
  end
  // --- after a value, a chain goes on ---
  object TFilterCheckItem
    Op1 = foConst
    Op2 = foAnd
  end
  object TFilterCheckItem
    Op1 = foConst
    Op2 = foOr
  end
  // --- each link of a chain starts a new comparison ---
  object TFilterCheckItem
    Op1 = foAnd
    Op2 = foEqual
  end
  object TFilterCheckItem
    Op1 = foAnd
    Op2 = foNotEqual
  end
  object TFilterCheckItem
    Op1 = foAnd
    Op2 = foInf
  end
  object TFilterCheckItem
    Op1 = foAnd
    Op2 = foEqualInf
  end
  object TFilterCheckItem
    Op1 = foAnd
    Op2 = foSup
  end
  object TFilterCheckItem
    Op1 = foAnd
    Op2 = foEqualSup
  end
  object TFilterCheckItem
    Op1 = foAnd
    Op2 = foStarting
  end
  object TFilterCheckItem
    Op1 = foAnd
    Op2 = foEnding
  end
  object TFilterCheckItem
    Op1 = foAnd
    Op2 = foContaining
  end
  object TFilterCheckItem
    Op1 = foOr
    Op2 = foEqual
  end
  object TFilterCheckItem
    Op1 = foOr
    Op2 = foNotEqual
  end
  object TFilterCheckItem
    Op1 = foOr
    Op2 = foInf
  end
  object TFilterCheckItem
    Op1 = foOr
    Op2 = foEqualInf
  end
  object TFilterCheckItem
    Op1 = foOr
    Op2 = foSup
  end
  object TFilterCheckItem
    Op1 = foOr
    Op2 = foEqualSup
  end
  object TFilterCheckItem
    Op1 = foOr
    Op2 = foStarting
  end
  object TFilterCheckItem
    Op1 = foOr
    Op2 = foEnding
  end
  object TFilterCheckItem
    Op1 = foOr
    Op2 = foContaining
  end
  // --- "ou" followed by a value means "or equal to" ---
  object TFilterCheckItem
    Op1 = foOr
    Op2 = foConst
  end
end
