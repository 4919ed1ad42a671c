// The pieces of SQL text every statement is made of, written in the dialect of the
// database a step reads: quoted names, result column names and expressions, and the
// literals of constants and parameter values. Outside values never reach a statement
// unquoted: texts have their quotes doubled, dates and numbers must read as such.
#pragma once

#include <string>
#include <string_view>

#include "drivers/MxGlobTypes.h"

namespace sorbelin {

class TMxQueryField;

// The name between field quoters when the dialect quotes table names, else as it is.
std::string QuoteTable(const TSQLSyntaxProperties& syntax, std::string_view name);
// The name between field quoters, a quoter inside the name doubled.
std::string QuoteField(const TSQLSyntaxProperties& syntax, std::string_view name);
// The name of a result column: the display name (after the query table's alias when
// the dialect asks for it), quoted when the dialect asks for it.
std::string AsName(const TSQLSyntaxProperties& syntax, const TMxQueryField& field);
// The expression of a result column: the column or the formula, inside its total
// function when it has one.
std::string SelectExpr(const TSQLSyntaxProperties& syntax, const TMxQueryField& field);
// The SQL function of a total ("sum(" for "sum", "count(" for "count all"), or empty.
std::string TotalFunction(std::string_view total);

// The literal of a value of a type letter:
// - text (A, T and unknown letters): between constant quoters, a quoter inside doubled;
//   one quoter at each end of the value is taken as the user's own and removed;
// - date (D, @): read in the dialect's editor order, written in its formatter pattern,
//   quoted when the dialect quotes dates; EMxException "Date incorrecte : %s " when the
//   value is not three numbers, "Bad format : " when the patterns do not match;
// - number (N): must read as a number (the locale's decimal separator or "."), written
//   with "."; EMxException "La constante %s doit être %s" otherwise;
// - logical (L): a single word of letters and digits, written as it is.
std::string SqlLiteral(const TSQLSyntaxProperties& syntax, std::string_view value, char typeLetter);

// The literal of a system variable: AUJOURD'HUI and MAINTENANT as date literals of the
// dialect (today, written in the dialect's editor order so that the locale cannot swap
// day and month); any other name as a text literal of its value.
std::string SystemVariableLiteral(const TSQLSyntaxProperties& syntax, std::string_view name);

}  // namespace sorbelin
