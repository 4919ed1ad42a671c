// ODBCDS32.MXF: the destination catalogue of the ODBC engine library, and of the
// PostgreSQL engine library (QD32PG), whose results are server results as well.
//
// Each entry: the name steps and drivers know the destination by, when it runs by itself
// at the end of a step (Output), the extension of its files, and the library that
// provides its driver (QD32BDE: the destinations compiled into the query program).
// - Ascii, Excel and Word write a file of the step's rows (doFile): text, an .xlsx
//   sheet, a .docx document merged from a template;
// - Paradox and dBASE write the step's rows as a table (doTable), whose file name is
//   also the name later steps read that result by;
// - ReportSmith prints a report of the external report writer (doReport).
// Versions is not used by the programs and stays empty.
// The same destinations as the embedded engine's catalogue, so that a query keeps its
// destinations whichever engine runs it. Under ODBC and QD32PG the table destinations
// (Paradox, dBASE) write no file: server results cannot be dumped into table files.
stream scrambled 0x5A
object TDestinationList
  object TDestinationItem
    Id = 1
    Name = 'Ascii'
    Output = doFile
    Extension = 'TXT'
    DllName = 'QD32LIST'
  end
  object TDestinationItem
    Id = 2
    Name = 'Excel'
    Output = doFile
    Extension = 'XLSX'
    DllName = 'QD32MSOF'
  end
  object TDestinationItem
    Id = 3
    Name = 'Word'
    Output = doFile
    Extension = 'DOCX'
    DllName = 'QD32MSOF'
  end
  object TDestinationItem
    Id = 4
    Name = 'Paradox'
    Output = doTable
    Extension = 'DB'
    DllName = 'QD32BDE'
  end
  object TDestinationItem
    Id = 5
    Name = 'dBASE'
    Output = doTable
    Extension = 'DBF'
    DllName = 'QD32BDE'
  end
  object TDestinationItem
    Id = 6
    Name = 'ReportSmith'
    Output = doReport
    Extension = 'RPT'
    DllName = 'QD32BDE'
  end
end
