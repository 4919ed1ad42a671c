#include "PgCursor.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <string_view>

#include "framework/MxText.h"
#include "framework/MxTranslate.h"

namespace sorbelin {

namespace {

// The oids of PostgreSQL's built-in types (pg_type.dat), fixed since their creation.
enum : unsigned {
  kBoolOid = 16,
  kByteaOid = 17,
  kCharOid = 18,
  kNameOid = 19,
  kInt8Oid = 20,
  kInt2Oid = 21,
  kInt4Oid = 23,
  kTextOid = 25,
  kOidOid = 26,
  kXidOid = 28,
  kCidOid = 29,
  kFloat4Oid = 700,
  kFloat8Oid = 701,
  kBpcharOid = 1042,
  kVarcharOid = 1043,
  kDateOid = 1082,
  kTimeOid = 1083,
  kTimestampOid = 1114,
  kTimestampTzOid = 1184,
  kNumericOid = 1700,
  kUuidOid = 2950,
};

// The header the server counts in a character type's modifier.
constexpr int kVarHeader = 4;
// The size of a binary column of the catalogue: the largest a field has.
constexpr int kMaxBlobSize = 65535;

// The declared scale of a numeric, from its type modifier: (precision << 16 | scale) past
// the header, the scale an 11-bit signed number (a negative scale rounds to tens,
// hundreds..., shown without decimals). -1 is a numeric of no declared precision.
int NumericDecimals(int typeModifier) {
  // the precision psqlODBC gives a numeric without one, whatever its values' scale
  constexpr int kPsqlOdbcUnknownPrecision = 28;
  if (typeModifier < kVarHeader) return 0;
  int packed = typeModifier - kVarHeader;
  int precision = (packed >> 16) & 0xFFFF;
  int scale = ((packed & 0x7FF) ^ 1024) - 1024;
  if (precision == kPsqlOdbcUnknownPrecision) return 0;
  return std::max(scale, 0);
}

}  // namespace

TDataCursor::FieldDef PgFieldDef(const std::string& name, unsigned typeOid, int typeModifier,
                                 TPgDescription description) {
  TDataCursor::FieldDef def;
  def.Name = name;
  switch (typeOid) {
    case kInt2Oid:
      def.DataType = ftSmallint;
      break;
    case kInt4Oid:
    case kOidOid:
    case kXidOid:
    case kCidOid:
      def.DataType = ftInteger;
      break;
    case kNumericOid:
      def.DataType = ftFloat;
      def.Decimals = NumericDecimals(typeModifier);
      break;
    case kInt8Oid:
    case kFloat4Oid:
    case kFloat8Oid:
      def.DataType = ftFloat;
      break;
    case kDateOid:
      def.DataType = ftDate;
      break;
    case kTimeOid:
      def.DataType = ftTime;
      break;
    case kTimestampOid:
    case kTimestampTzOid:
      def.DataType = ftDateTime;
      break;
    case kByteaOid:
      def.DataType = ftBlob;
      def.Size = description == TPgDescription::Catalogue ? kMaxBlobSize : 0;
      break;
    case kBoolOid:
      def.DataType = ftString;
      def.Size = 5;
      break;
    case kCharOid:
      def.DataType = ftString;
      def.Size = 1;
      break;
    case kNameOid:
      def.DataType = ftString;
      def.Size = 63;
      break;
    case kUuidOid:
      def.DataType = ftString;
      def.Size = 37;
      break;
    case kBpcharOid:
    case kVarcharOid:
      def.DataType = ftString;
      def.Size = typeModifier > kVarHeader ? typeModifier - kVarHeader : kDefaultStringSize;
      break;
    default:  // text, and every type shown as its text
      def.DataType = ftString;
      def.Size = kDefaultStringSize;
      break;
  }
  return def;
}

// --- TPgCursor ---

TPgCursor::TPgCursor(TPgSessionsPtr sessions, std::string sql)
    : sessions_(std::move(sessions)), sql_(std::move(sql)) {
  rerunnable_ = IsQueryText(sql_);
  Execute();
  if (defs_.empty()) {
    HasNoResult();
    return;
  }
  ReadFirstRow();
}

TPgCursor::~TPgCursor() { TPgCursor::Close(); }

void TPgCursor::Execute() {
  StopStatement();
  TPgSessionPtr session = sessions_->Acquire();
  session->SendStreaming(sql_);
  session_ = session;
  TPgResult first = session_->NextResult();
  if (IsPgFailure(first.get())) {
    try {
      RaisePgResult(first.get(), session_->Conn());
    } catch (...) {
      EndStatement();
      throw;
    }
  }
  DescribeColumns(first.get());
  if (PQresultStatus(first.get()) == PGRES_SINGLE_TUPLE)
    pending_ = std::move(first);
  else
    EndStatement();  // no row, or no result columns at all
}

void TPgCursor::DescribeColumns(const PGresult* result) {
  defs_.clear();
  displays_.clear();
  int count = PQnfields(result);
  for (int i = 0; i < count; ++i) {
    unsigned type = PQftype(result, i);
    defs_.push_back(
        PgFieldDef(PQfname(result, i), type, PQfmod(result, i), TPgDescription::Result));
    TDisplay display = TDisplay::Text;
    switch (type) {
      case kNumericOid:
        display = TDisplay::Exact;
        break;
      case kFloat4Oid:
      case kFloat8Oid:
        display = TDisplay::Real;
        break;
      case kBoolOid:
        display = TDisplay::Boolean;
        break;
      case kByteaOid:
        display = TDisplay::Blob;
        break;
      case kTimestampTzOid:
        display = TDisplay::ZonedDateTime;
        break;
      case kUuidOid:
        display = TDisplay::Uuid;
        break;
      default:
        if (IsDateTimeType(defs_.back().DataType)) display = TDisplay::DateTime;
        break;
    }
    displays_.push_back(display);
  }
  values_.assign(defs_.size(), std::string());
}

void TPgCursor::TakeRow(const PGresult* row) {
  for (size_t i = 0; i < values_.size(); ++i) {
    int column = static_cast<int>(i);
    std::string& out = values_[i];
    if (PQgetisnull(row, 0, column) != 0) {
      out.clear();
      continue;
    }
    const char* text = PQgetvalue(row, 0, column);
    auto length = static_cast<size_t>(PQgetlength(row, 0, column));
    switch (displays_[i]) {
      case TDisplay::Exact:
        ExactNumberText(text, length, out);
        break;
      case TDisplay::Real: {
        double value = 0;
        auto [end, error] = std::from_chars(text, text + length, value);
        if (error == std::errc() && end == text + length)
          out = RealText(value);
        else
          out.assign(text, length);  // NaN, Infinity
        break;
      }
      case TDisplay::DateTime:
        out = DateTimeText(defs_[i].DataType, text, length);
        break;
      case TDisplay::ZonedDateTime: {
        // the ODBC driver shows the session's time without its zone (+01, -05:30)
        std::string_view value(text, length);
        size_t zone = value.find_first_of("+-", std::min(value.find(':'), value.size()));
        out = DateTimeText(defs_[i].DataType, text, std::min(zone, length));
        break;
      }
      case TDisplay::Uuid:
        out = UpperCaseAscii(std::string(text, length));  // as the ODBC driver shows a GUID
        break;
      case TDisplay::Boolean:
        out = text[0] == 't' ? "1" : "0";
        break;
      case TDisplay::Blob:
        out = kBlobText;
        break;
      case TDisplay::Text:
        out.assign(text, length);
        break;
    }
  }
}

bool TPgCursor::FetchRow() {
  if (pending_) {
    TakeRow(pending_.get());
    pending_.reset();
    return true;
  }
  if (!session_) return false;
  TPgResult result = session_->NextResult();
  if (result && PQresultStatus(result.get()) == PGRES_SINGLE_TUPLE) {
    TakeRow(result.get());
    return true;
  }
  if (IsPgFailure(result.get())) {
    // the server's reason: an error of the statement, or the connection lost
    try {
      RaisePgResult(result.get(), session_->Conn());
    } catch (...) {
      EndStatement();
      throw;
    }
  }
  EndStatement();
  return false;
}

void TPgCursor::EndStatement() {
  pending_.reset();
  if (!session_) return;
  if (session_->Usable())
    session_->Finish();
  else
    session_->Abandon();
  session_.reset();
}

void TPgCursor::RunAgain() { Execute(); }

long long TPgCursor::CountAllRows() {
  // the server counts without sending the rows
  try {
    TPgResult count = sessions_->Exec("SELECT COUNT(*) FROM (\n" + WithoutStatementEnd(sql_) +
                                      "\n) counted_rows");
    return std::atoll(PQgetvalue(count.get(), 0, 0));
  } catch (const EPgError&) {
    // a statement that cannot be a subquery: read a copy to its end
  }
  if (!rerunnable_)
    throw EMxException(Translate("Les lignes de ce résultat ne peuvent pas être comptées"));
  TPgSessionPtr session = sessions_->Acquire();
  session->SendStreaming(sql_);
  long long count = 0;
  for (;;) {
    TPgResult row = session->NextResult();
    if (row && PQresultStatus(row.get()) == PGRES_SINGLE_TUPLE) {
      ++count;
      continue;
    }
    if (IsPgFailure(row.get())) {
      try {
        RaisePgResult(row.get(), session->Conn());
      } catch (...) {
        session->Abandon();
        throw;
      }
    }
    session->Finish();
    return count;
  }
}

void TPgCursor::StopStatement() {
  pending_.reset();
  if (!session_) return;
  // the server is told to stop sending the rows nobody reads
  session_->Abandon();
  session_.reset();
}

void TPgCursor::Close() {
  StopStatement();
  sessions_.reset();
  ForgetRows();
}

}  // namespace sorbelin
