// OPER.MXF: the operator palette of the formula editor, one row per operator offered in
// a kind of formula (OpType). Its presence also marks the installation directory.
//
// Names that start with a letter are dictionary keys (French, translated at display);
// signs are shown as they are. Criteria (ftEntityFilter) are offered the ftFilter rows
// as well, so the ftEntityFilter rows hold only what criteria add: parentheses.
//
// Not offered anywhere:
// - COUNT, SUM, AVERAGE: totals are chosen on the query field; in a calculated field an
//   aggregate would be grouped on by its column position, which the databases refuse,
//   and AVERAGE is no SQL function name.
// - comparisons, AND, OR in calculated fields: a calculated field is a value, not a
//   condition (conditions are filters and criteria).
// - parentheses in field filters: the field is written before each condition, so a
//   parenthesis there cannot make valid SQL; criteria have them.
stream scrambled 0x5A
object TFormulaOperatorList
  // --- calculated fields: arithmetic ("+" joins texts in a text formula) and grouping ---
  object TFormulaOperator
    Name = '+'
    OpType = ftFormula
    Operator = foPlus
  end
  object TFormulaOperator
    Name = '-'
    OpType = ftFormula
    Operator = foMinus
  end
  object TFormulaOperator
    Name = '*'
    OpType = ftFormula
    Operator = foMult
  end
  object TFormulaOperator
    Name = '/'
    OpType = ftFormula
    Operator = foDiv
  end
  object TFormulaOperator
    Name = '('
    OpType = ftFormula
    Operator = foOpenPar
  end
  object TFormulaOperator
    Name = ')'
    OpType = ftFormula
    Operator = foClosePar
  end
  // --- field filters (and criteria): comparisons, text matches, no value, chaining ---
  object TFormulaOperator
    Name = '='
    OpType = ftFilter
    Operator = foEqual
  end
  object TFormulaOperator
    Name = '<>'
    OpType = ftFilter
    Operator = foNotEqual
  end
  object TFormulaOperator
    Name = '<'
    OpType = ftFilter
    Operator = foInf
  end
  object TFormulaOperator
    Name = '<='
    OpType = ftFilter
    Operator = foEqualInf
  end
  object TFormulaOperator
    Name = '>'
    OpType = ftFilter
    Operator = foSup
  end
  object TFormulaOperator
    Name = '>='
    OpType = ftFilter
    Operator = foEqualSup
  end
  object TFormulaOperator
    Name = 'commence par'
    OpType = ftFilter
    Operator = foStarting
  end
  object TFormulaOperator
    Name = 'finit par'
    OpType = ftFilter
    Operator = foEnding
  end
  object TFormulaOperator
    Name = 'contient'
    OpType = ftFilter
    Operator = foContaining
  end
  // BLANK counts as a value in the filter check: "= vide" selects rows without a value,
  // "= Paris ou vide" adds them to Paris.
  object TFormulaOperator
    Name = 'vide'
    OpType = ftFilter
    Operator = foBlank
  end
  object TFormulaOperator
    Name = 'et'
    OpType = ftFilter
    Operator = foAnd
  end
  object TFormulaOperator
    Name = 'ou'
    OpType = ftFilter
    Operator = foOr
  end
  // --- criteria: grouping of conditions ---
  object TFormulaOperator
    Name = '('
    OpType = ftEntityFilter
    Operator = foOpenPar
  end
  object TFormulaOperator
    Name = ')'
    OpType = ftEntityFilter
    Operator = foClosePar
  end
end
