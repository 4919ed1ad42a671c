// ODBCDRIV.MXF: the SQL dialects of the ODBC engine library, one per ODBC driver, named
// as the driver manager names the driver of a data source (the sections of
// odbcinst.ini: the Debian packages odbc-postgresql and libsqliteodbc install
// "PostgreSQL ANSI", "PostgreSQL Unicode", "SQLite3" and "SQLite", odbc-mariadb
// "MariaDB Unicode"; "PostgreSQL" is the name many hand-written setups use). STANDARD
// serves every other driver, with standard SQL.
//
// Choices shared by every description:
// - texts between single quotes, names between double quotes (standard SQL, and what
//   SQLite and PostgreSQL both read), except on MariaDB, whose names go between
//   backquotes: it reads double quotes as texts unless its session says otherwise, and
//   a data source's own settings may say anything;
// - result names quoted (scQuoteAsField) and never prefixed (scPrefixAsField off):
//   friendly names such as "Date de commande" or "Date d'envoi" (spaces, accents,
//   apostrophes) become the column names exactly, case included;
// - column references prefixed with their table alias (scPrefixSourceField), so that
//   columns of the same name in two tables are told apart, and quoted
//   (scQuoteSourceField), so that names with spaces, reserved words (DATE, ORDER) and
//   mixed case reach the database exactly as its catalogue reported them;
// - table names quoted (scQuoteTableName): names with spaces or dots (CUSTOMER.DBF)
//   stay one name;
// - a total of a calculated field is applied to its formula (scCalculatedSum): the
//   calculated field has no column of its own to total;
// - texts joined with || (standard SQL; + adds numbers on every database; the ODBC
//   library has MariaDB and MySQL sessions read || as a join, which they otherwise read
//   as a logical OR);
// - dates typed day/month/year and written as quoted ISO literals ('1999-12-31', with
//   scQuoteDates), which SQLite compares with its ISO date texts and PostgreSQL reads
//   as a date;
// - the row limit is LIMIT n, switched off: a report must not lose rows silently; the
//   administrator switches it on in the configuration window (1000 rows proposed);
// - no views: the ODBC library runs a view's statement as a plain query and never drops
//   the view, so a second run would fail.
// The descriptions are alike today; each driver keeps its own so that an administrator
// can tune one database without changing the others.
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
  object TDbEngDatasource
    Id = 3
    Name = 'PostgreSQL Unicode'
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
    Id = 4
    Name = 'PostgreSQL ANSI'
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
    Id = 5
    Name = 'SQLite3'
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
    Id = 6
    Name = 'SQLite'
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
    Id = 7
    Name = 'MariaDB Unicode'
    ConstantQuoter = ''''
    FieldQuoter = '`'
    SQLCapabilities = [scQuoteTableName, scCalculatedSum, scQuoteDates, scPrefixSourceField, scQuoteSourceField, scQuoteAsField]
    SQLStringConcatOperator = '||'
    SQLDateEditor = 'd/m/y'
    SQLDateFormater = '%y-%m-%d'
    SQLLimitRows = False
    SQLLimitRowsSyntax = 'LIMIT %d'
    SQLLimitRowCount = 1000
  end
end
