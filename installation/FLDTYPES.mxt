// FLDTYPES.MXF: the field type table. FullType is a column type name as a driver reports
// it (compared exactly, case included); ShortType is the letter a model field of that
// type receives; LongType is the formula language letter of that ShortType.
//
// ShortType letters: A text, N number, L logical, D date, T time, @ date and time, and
// M memo, F formatted memo, B binary, G graphic: these four are never grouped on, and in
// formulas they count as text (A), the only language letter whose constants are not
// checked against a format.
// Money and BCD are numbers: amounts are summed and compared as numbers.
stream scrambled 0x5A
object TFieldTypeList
  // --- the type names of the driver interface (what every driver of this system reports);
  // these rows come first, so they also give each letter its language letter ---
  object TFieldTypeItem
    FullType = 'ALPHA'
    ShortType = 'A'
    LongType = 'A'
  end
  object TFieldTypeItem
    FullType = 'NUMBER'
    ShortType = 'N'
    LongType = 'N'
  end
  object TFieldTypeItem
    FullType = 'MONEY'
    ShortType = 'N'
    LongType = 'N'
  end
  object TFieldTypeItem
    FullType = 'BCD'
    ShortType = 'N'
    LongType = 'N'
  end
  object TFieldTypeItem
    FullType = 'LOGICAL'
    ShortType = 'L'
    LongType = 'L'
  end
  object TFieldTypeItem
    FullType = 'DATE'
    ShortType = 'D'
    LongType = 'D'
  end
  object TFieldTypeItem
    FullType = 'TIME'
    ShortType = 'T'
    LongType = 'T'
  end
  object TFieldTypeItem
    FullType = 'TIMESTAMP'
    ShortType = '@'
    LongType = '@'
  end
  object TFieldTypeItem
    FullType = 'MEMO'
    ShortType = 'M'
    LongType = 'A'
  end
  object TFieldTypeItem
    FullType = 'BLOB'
    ShortType = 'B'
    LongType = 'A'
  end
  object TFieldTypeItem
    FullType = 'GRAPHIC'
    ShortType = 'G'
    LongType = 'A'
  end
  // A column of no known type (a view's computed column on SQLite has none) still shows
  // as text and can be grouped on: text, rather than a binary that would be left out of
  // GROUP BY.
  object TFieldTypeItem
    FullType = 'UNKNOWN'
    ShortType = 'A'
    LongType = 'A'
  end
  // Formatted memos: no driver here reports them (the interface calls them BLOB), but
  // models written elsewhere hold the letter F, which needs its language letter.
  object TFieldTypeItem
    FullType = 'FMTMEMO'
    ShortType = 'F'
    LongType = 'A'
  end
  // --- declared types of SQLite tables, as they are usually written, for a driver that
  // passes the declared type through instead of the interface name ---
  object TFieldTypeItem
    FullType = 'INTEGER'
    ShortType = 'N'
    LongType = 'N'
  end
  object TFieldTypeItem
    FullType = 'INT'
    ShortType = 'N'
    LongType = 'N'
  end
  object TFieldTypeItem
    FullType = 'REAL'
    ShortType = 'N'
    LongType = 'N'
  end
  object TFieldTypeItem
    FullType = 'NUMERIC'
    ShortType = 'N'
    LongType = 'N'
  end
  object TFieldTypeItem
    FullType = 'DECIMAL'
    ShortType = 'N'
    LongType = 'N'
  end
  object TFieldTypeItem
    FullType = 'DOUBLE'
    ShortType = 'N'
    LongType = 'N'
  end
  object TFieldTypeItem
    FullType = 'FLOAT'
    ShortType = 'N'
    LongType = 'N'
  end
  object TFieldTypeItem
    FullType = 'TEXT'
    ShortType = 'A'
    LongType = 'A'
  end
  object TFieldTypeItem
    FullType = 'VARCHAR'
    ShortType = 'A'
    LongType = 'A'
  end
  object TFieldTypeItem
    FullType = 'CHAR'
    ShortType = 'A'
    LongType = 'A'
  end
  object TFieldTypeItem
    FullType = 'BOOLEAN'
    ShortType = 'L'
    LongType = 'L'
  end
  object TFieldTypeItem
    FullType = 'DATETIME'
    ShortType = '@'
    LongType = '@'
  end
  // --- ODBC SQL type names not listed above (long texts are memos) ---
  object TFieldTypeItem
    FullType = 'SMALLINT'
    ShortType = 'N'
    LongType = 'N'
  end
  object TFieldTypeItem
    FullType = 'BIGINT'
    ShortType = 'N'
    LongType = 'N'
  end
  object TFieldTypeItem
    FullType = 'BIT'
    ShortType = 'L'
    LongType = 'L'
  end
  object TFieldTypeItem
    FullType = 'LONGVARCHAR'
    ShortType = 'M'
    LongType = 'A'
  end
  object TFieldTypeItem
    FullType = 'WVARCHAR'
    ShortType = 'A'
    LongType = 'A'
  end
  object TFieldTypeItem
    FullType = 'WLONGVARCHAR'
    ShortType = 'M'
    LongType = 'A'
  end
  object TFieldTypeItem
    FullType = 'VARBINARY'
    ShortType = 'B'
    LongType = 'A'
  end
  object TFieldTypeItem
    FullType = 'LONGVARBINARY'
    ShortType = 'B'
    LongType = 'A'
  end
  // --- PostgreSQL type names, in lower case as its catalogue gives them; "text" is its
  // ordinary text type, so it is groupable text, not a memo ---
  object TFieldTypeItem
    FullType = 'int2'
    ShortType = 'N'
    LongType = 'N'
  end
  object TFieldTypeItem
    FullType = 'int4'
    ShortType = 'N'
    LongType = 'N'
  end
  object TFieldTypeItem
    FullType = 'int8'
    ShortType = 'N'
    LongType = 'N'
  end
  object TFieldTypeItem
    FullType = 'float4'
    ShortType = 'N'
    LongType = 'N'
  end
  object TFieldTypeItem
    FullType = 'float8'
    ShortType = 'N'
    LongType = 'N'
  end
  object TFieldTypeItem
    FullType = 'numeric'
    ShortType = 'N'
    LongType = 'N'
  end
  object TFieldTypeItem
    FullType = 'money'
    ShortType = 'N'
    LongType = 'N'
  end
  object TFieldTypeItem
    FullType = 'bool'
    ShortType = 'L'
    LongType = 'L'
  end
  object TFieldTypeItem
    FullType = 'varchar'
    ShortType = 'A'
    LongType = 'A'
  end
  object TFieldTypeItem
    FullType = 'bpchar'
    ShortType = 'A'
    LongType = 'A'
  end
  object TFieldTypeItem
    FullType = 'text'
    ShortType = 'A'
    LongType = 'A'
  end
  object TFieldTypeItem
    FullType = 'date'
    ShortType = 'D'
    LongType = 'D'
  end
  object TFieldTypeItem
    FullType = 'time'
    ShortType = 'T'
    LongType = 'T'
  end
  object TFieldTypeItem
    FullType = 'timestamp'
    ShortType = '@'
    LongType = '@'
  end
  object TFieldTypeItem
    FullType = 'timestamptz'
    ShortType = '@'
    LongType = '@'
  end
  object TFieldTypeItem
    FullType = 'bytea'
    ShortType = 'B'
    LongType = 'A'
  end
end
