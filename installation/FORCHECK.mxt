// FORCHECK.MXF: the formula check table (rows of Test and Result texts). Calculated
// fields are accepted as the user enters them and nothing consults these rows, so the
// table is empty; the file is still required, since the start loads it.
stream scrambled 0x5A
object TFormulaCheckList
end
