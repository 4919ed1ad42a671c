// PGDRIV.MXF: the SQL dialect of the PostgreSQL engine library. Every database of that
// engine answers the driver name "PostgreSQL"; STANDARD serves a model whose databases
// name another driver (one made under the ODBC engine, say "PostgreSQL Unicode").
//
// The PostgreSQL description is that of the PostgreSQL drivers of the ODBC engine
// (ODBCDRIV.MXF, where its choices are explained), so that a query gives the same
// statement, and the same rows, whichever engine reaches the server: texts between
// single quotes, names between double quotes, result names quoted and never prefixed,
// column references prefixed with their table alias and quoted, table names quoted, a
// total of a calculated field applied to its formula, texts joined with ||, dates typed
// day/month/year and written as quoted ISO literals, the row limit LIMIT n switched off
// (1000 rows proposed), no views: the library runs a view's statement as a plain query.
stream scrambled 0x5A
object TDbEngDatasourceList
  object TDbEngDatasource
    Id = 1
    Name = 'STANDARD'
    ConstantQuoter = ''''
    FieldQuoter = '"'
    SQLCapabilities = [scQuoteTableName, scCalculatedSum, scQuoteDates, scPrefixSourceField, scQuoteSourceField, scQuoteAsField]
    SQLStringConcatOperator = '||'
    SQLDateEditor = 'd/m/y'
    SQLDateFormater = '%y-%m-%d'
    SQLLimitRows = False
    SQLLimitRowsSyntax = 'LIMIT %d'
    SQLLimitRowCount = 1000
  end
  object TDbEngDatasource
    Id = 2
    Name = 'PostgreSQL'
    ConstantQuoter = ''''
    FieldQuoter = '"'
    SQLCapabilities = [scQuoteTableName, scCalculatedSum, scQuoteDates, scPrefixSourceField, scQuoteSourceField, scQuoteAsField]
    SQLStringConcatOperator = '||'
    SQLDateEditor = 'd/m/y'
    SQLDateFormater = '%y-%m-%d'
    SQLLimitRows = False
    SQLLimitRowsSyntax = 'LIMIT %d'
    SQLLimitRowCount = 1000
  end
end
