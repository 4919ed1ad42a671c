// BDEDRIV.MXF: the SQL dialects of the embedded database engine (SQLite), one per
// driver type of its databases: SQLITE for SQLite database files, STANDARD for
// directories of local tables. Every statement of this engine runs on SQLite, so both
// describe SQLite SQL. STANDARD is also the dialect of a statement joining tables of
// several databases, and of a database whose driver has no description.
//
// Choices shared by every description:
// - texts between single quotes, names between double quotes (standard SQL, and what
//   SQLite and PostgreSQL both read);
// - result names quoted (scQuoteAsField) and never prefixed (scPrefixAsField off):
//   friendly names such as "Date de commande" or "Date d'envoi" (spaces, accents,
//   apostrophes) become the column names exactly, case included;
// - column references prefixed with their table alias (scPrefixSourceField), so that
//   columns of the same name in two tables are told apart, and quoted
//   (scQuoteSourceField), so that names with spaces, reserved words (DATE, ORDER) and
//   mixed case reach the database exactly as its catalogue reported them;
// - table names quoted (scQuoteTableName): names with spaces or dots (CUSTOMER.DBF)
//   stay one name; the engine finds references to other databases (":SALES:CUSTOMER",
//   "data/CUSTOMER.DBF") between those quotes;
// - a total of a calculated field is applied to its formula (scCalculatedSum): the
//   calculated field has no column of its own to total;
// - texts joined with || (standard SQL; + adds numbers on both databases);
// - dates typed day/month/year and written as quoted ISO literals ('1999-12-31', with
//   scQuoteDates), which SQLite compares with its ISO date texts and PostgreSQL reads
//   as a date;
// - the row limit is LIMIT n, switched off: a report must not lose rows silently; the
//   administrator switches it on in the configuration window (1000 rows proposed);
// - views (scCreateViews, scAgregateViews) for SQLite database files only: a directory
//   of local tables has no server to keep a step's result on.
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
    Name = 'SQLITE'
    ConstantQuoter = ''''
    FieldQuoter = '"'
    SQLCapabilities = [scQuoteTableName, scCalculatedSum, scCreateViews, scAgregateViews, scQuoteDates, scPrefixSourceField, scQuoteSourceField, scQuoteAsField]
    SQLStringConcatOperator = '||'
    SQLDateEditor = 'd/m/y'
    SQLDateFormater = '%y-%m-%d'
    SQLLimitRows = False
    SQLLimitRowsSyntax = 'LIMIT %d'
    SQLLimitRowCount = 1000
  end
end
