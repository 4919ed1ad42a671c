/*
 * Builds the benchmarks' sales database in SQLite: a customer table and an orders table filled row
 * by row from a fixed-seed pseudo-random generator, so every run writes the same rows. It writes
 * into FILE.tmp and renames that file to FILE only after the commit, so the final path never holds
 * a half-filled database. ReferenceDatabase resolves the path once per process and generates the
 * default file only when it is absent.
 */
#include "bench/ReferenceDatabase.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace sorbelin::bench {

namespace {

void Check(int rc, sqlite3* db) {
  // Step results pass through here too, so SQLITE_DONE and SQLITE_ROW count as success. Any other
  // code aborts the process.
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
    std::abort();
  }
}

// A deterministic generator (the same file every time) of a sales database: names with
// accents and quotes, ISO dates, amounts with two decimals, notes of 0 to 60 characters
// holding the delimiter and the quote, some of them empty or NULL.
class Generator {
 public:
  unsigned Next(unsigned bound) {
    // This is a linear congruential step on 64 bits that wraps around. The next line keeps the
    // bits from 33 upward and reduces them to the range 0 to bound - 1, so bound must not be 0.
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<unsigned>((state_ >> 33) % bound);
  }
  // Years run from firstYear to firstYear + years - 1. For example, Date(2015, 10) gives 2015 to
  // 2024. Days stop at 28 so that every month gives a valid date.
  std::string Date(int firstYear, int years) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", firstYear + static_cast<int>(Next(years)),
                  Next(12) + 1, Next(28) + 1);
    return text;
  }

 private:
  unsigned long long state_ = 20240601;
};

}  // namespace

void GenerateReferenceDatabase(const std::string& fileName) {
  static const char* const kFirst[] = {"Anna",  "Ben",  "Carla", "David", "Eva",   "Felix",
                                       "Greta", "Hans", "Ines",  "Jonas", "Karin", "Lukas"};
  static const char* const kLast[] = {"Müller", "Schmidt", "O'Brien", "García", "Rossi",
                                      "Dubois", "Nowak",   "Jensen",  "Weber",  "Krüger"};
  static const char* const kCities[] = {"Berlin", "Köln",   "Wien", "Zürich",    "Paris", "Lyon",
                                        "London", "Madrid", "Roma", "København", "Praha"};
  static const char* const kStatus[] = {"open", "shipped", "invoiced", "cancelled", "returned"};
  static const char* const kWords[] = {
      "urgent",          "call back", "gift wrap", "net 30", "customer said \"asap\"",
      "ref; see ticket", "a;b;c"};
  std::string temporary = fileName + ".tmp";
  // This clears any temporary file left by an aborted run.
  std::filesystem::remove(temporary);
  sqlite3* db = nullptr;
  Check(sqlite3_open(temporary.c_str(), &db), db);
  // Turning the journal and sync off and filling inside one transaction, committed at the end,
  // keeps one million inserts fast.
  Check(sqlite3_exec(db,
                     "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; BEGIN;"
                     "CREATE TABLE customer(custno INTEGER PRIMARY KEY, name TEXT, city TEXT,"
                     " country TEXT, since DATE);"
                     "CREATE TABLE orders(orderno INTEGER PRIMARY KEY, custno INTEGER, odate DATE,"
                     " amount REAL, status TEXT, note TEXT);",
                     nullptr, nullptr, nullptr),
        db);
  Generator random;
  sqlite3_stmt* insert = nullptr;
  Check(sqlite3_prepare_v2(db, "INSERT INTO customer VALUES (?, ?, ?, ?, ?)", -1, &insert, nullptr),
        db);
  for (int custno = 1; custno <= kReferenceCustomers; ++custno) {
    // Every row draws from the same stream, so adding or reordering a Next call changes every
    // later row.
    std::string name = std::string(kFirst[random.Next(12)]) + " " + kLast[random.Next(10)];
    std::string since = random.Date(2000, 24);
    sqlite3_bind_int(insert, 1, custno);
    sqlite3_bind_text(insert, 2, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 3, kCities[random.Next(11)], -1, SQLITE_STATIC);
    sqlite3_bind_text(insert, 4, "EU", -1, SQLITE_STATIC);
    sqlite3_bind_text(insert, 5, since.c_str(), -1, SQLITE_TRANSIENT);
    Check(sqlite3_step(insert), db);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  Check(
      sqlite3_prepare_v2(db, "INSERT INTO orders VALUES (?, ?, ?, ?, ?, ?)", -1, &insert, nullptr),
      db);
  for (int orderno = 1; orderno <= kReferenceOrders; ++orderno) {
    std::string date = random.Date(2015, 10);
    sqlite3_bind_int(insert, 1, orderno);
    // Customer numbers range from 1 to kReferenceCustomers, matching the customer rows.
    sqlite3_bind_int(insert, 2, static_cast<int>(random.Next(kReferenceCustomers)) + 1);
    sqlite3_bind_text(insert, 3, date.c_str(), -1, SQLITE_TRANSIENT);
    // Amounts range from 0.01 to 999.99.
    sqlite3_bind_double(insert, 4, (random.Next(99999) + 1) / 100.0);
    sqlite3_bind_text(insert, 5, kStatus[random.Next(5)], -1, SQLITE_STATIC);
    // Kind 0 to 7 gives NULL (8%), kind 8 to 11 an empty note (4%), and any other kind the built
    // note. The note is built for every row, so the number of draws does not depend on the kind.
    unsigned kind = random.Next(100);
    // The bound is drawn again on each pass, and each pass appends a word and "; ", so the note
    // can run past 60 characters.
    std::string note;
    while (note.size() < random.Next(61)) note += std::string(kWords[random.Next(7)]) + "; ";
    if (kind < 8)
      sqlite3_bind_null(insert, 6);
    else
      sqlite3_bind_text(insert, 6, kind < 12 ? "" : note.c_str(), -1, SQLITE_TRANSIENT);
    Check(sqlite3_step(insert), db);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  // ANALYZE stores statistics that the query planner uses for the benchmarks' joins.
  Check(sqlite3_exec(db, "COMMIT; ANALYZE;", nullptr, nullptr, nullptr), db);
  sqlite3_close(db);
  std::filesystem::rename(temporary, fileName);
}

const std::string& ReferenceDatabase() {
  static const std::string path = [] {
    // An empty variable counts as unset. The path is fixed at the first call, so later changes to
    // the variable are ignored.
    if (const char* given = std::getenv("SORBELIN_BENCH_REFDB"); given && *given)
      return std::string(given);
    std::string file =
        (std::filesystem::temp_directory_path() / "sorbelin-reference-1.db").string();
    // An existing file is reused as it is.
    if (!std::filesystem::exists(file)) GenerateReferenceDatabase(file);
    return file;
  }();
  return path;
}

}  // namespace sorbelin::bench
