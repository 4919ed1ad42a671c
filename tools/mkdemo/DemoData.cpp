/*
 * Builds a demonstration data set of customers, products and orders from a seeded generator and
 * writes it into a new SQLite file. MakeDemoData draws every value from one TDemoRandom in a fixed
 * order, so the same seed gives the same rows. WriteDemoDatabase hands those rows to FillDatabase,
 * which creates the three tables inside one transaction through TDatabase's prepared statements,
 * and then renames the finished file into place. TDatabase owns the connection and each statement
 * it prepared, and turns every SQLite failure into std::runtime_error.
 */
#include "tools/mkdemo/DemoData.h"

#include <sqlite3.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <utility>

#include "framework/ScopeGuard.h"

namespace sorbelin::demo {
namespace {

// A 64-bit linear congruential generator (Knuth's MMIX constants), read through its high
// bits: small, and the same sequence everywhere.
class TDemoRandom {
 public:
  explicit TDemoRandom(uint64_t seed) : state_(seed) {}
  uint32_t Next() {
    // Unsigned arithmetic wraps modulo 2^64, so the update is well defined. The upper 32 bits are
    // returned because the low bits of a power-of-two-modulus LCG repeat with short periods.
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<uint32_t>(state_ >> 32);
  }
  // A whole number from `low` to `high`, both included.
  int Between(int low, int high) {
    // high must not be below low. Between(1, 12) takes Next() % 12, from 0 to 11, and adds 1.
    return low + static_cast<int>(Next() % static_cast<uint32_t>(high - low + 1));
  }

 private:
  uint64_t state_;
};

// 32 first names times 30 last names give 960 distinct pairs. That product must stay at least
// kCustomerCount, because MakeDemoData takes one pair per customer.
const char* const kFirstNames[] = {
    "Hélène",    "Zoé",     "Jérôme",  "Gaël",  "Anaïs", "Loïc",    "Benoît",        "Cécile",
    "Françoise", "Noémie",  "Joël",    "Léa",   "Chloé", "Maël",    "Agnès",         "Mathéo",
    "Clément",   "Aurélie", "Élodie",  "Rémi",  "Théo",  "Inès",    "Jean-François", "Béatrice",
    "Étienne",   "Océane",  "Raphaël", "Marie", "Paul",  "Camille", "Lucas",         "Sophie",
};

const char* const kLastNames[] = {
    "Dupré",   "Lefèvre",  "Bézier",   "Garçon",    "Lemaître", "Delacroix",
    "Moreau",  "Rousseau", "Fontaine", "Chevalier", "Lebœuf",   "Cœuret",
    "Thérond", "Ménard",   "Bélanger", "Lécuyer",   "Brémond",  "Duchêne",
    "Fénelon", "Régnier",  "Gauthier", "Mercier",   "Boucher",  "Lefrançois",
    "Dubœuf",  "Hébert",   "Pâris",    "Crémieux",  "Aubéry",   "D'Arcy",
};

// Paris comes back more often than the others: the demonstration query asks for it.
const char* const kCities[] = {
    "Paris",         "Paris",
    "Paris",         "Lyon",
    "Lyon",          "Marseille",
    "Besançon",      "Orléans",
    "Saint-Étienne", "Nîmes",
    "Angoulême",     "Périgueux",
    "Béziers",       "Clermont-Ferrand",
    "Nantes",        "Lille",
    "Grenoble",      "Fréjus",
    "Châteauroux",   "Évry",
};

// 40 products, so ProdNo runs from 1 to 40 and orders draw from that range.
const char* const kProducts[] = {
    "Chaise en hêtre",
    "Fauteuil club",
    "Table basse en chêne",
    "Lampe à poser",
    "Étagère murale",
    "Bibliothèque",
    "Commode à trois tiroirs",
    "Canapé d'angle",
    "Bureau d'écolier",
    "Tabouret de bar",
    "Miroir doré",
    "Tapis berbère",
    "Rideau de velours",
    "Coussin brodé",
    "Plaid en laine",
    "Vase en céramique",
    "Horloge comtoise",
    "Buffet de cuisine",
    "Lit mezzanine",
    "Matelas à ressorts",
    "Armoire normande",
    "Console en fer forgé",
    "Pouf en cuir",
    "Secrétaire Louis XV",
    "Guéridon",
    "Paravent japonais",
    "Applique murale",
    "Lustre à pampilles",
    "Porte-manteau",
    "Banc de jardin",
    "Chaise longue",
    "Hamac tressé",
    "Parasol déporté",
    "Jardinière en zinc",
    "Boîte à bijoux",
    "Cadre photo",
    "Bougeoir en laiton",
    "Corbeille en osier",
    "Nappe brodée",
    "Théière en fonte",
};

// Together with the 40 products, FillDatabase inserts 4540 rows.
constexpr int kCustomerCount = 500;
constexpr int kOrderCount = 4000;

// month is 1 to 12. Under the Gregorian rule, February has 29 days in 2024 and 2000 but 28 in
// 2100.
int DaysInMonth(int year, int month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : days[month - 1];
}

// The year and month are drawn before the day, so the day always exists in that month (never 31
// April). The YYYY-MM-DD text sorts in date order.
std::string RandomDate(TDemoRandom& random, int firstYear, int lastYear) {
  int year = random.Between(firstYear, lastYear);
  int month = random.Between(1, 12);
  int day = random.Between(1, DaysInMonth(year, month));
  // room for any int: the compiler cannot see the ranges above
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
  return text;
}

// Money keeps two decimals.
double Cents(double value) { return std::round(value * 100.0) / 100.0; }

// Holds one connection and every statement Prepare returned. Both the destructor and Close
// finalize those statements before closing, because SQLite will not close a connection that still
// has live statements. After Close the list is empty and db_ is null, so the destructor has
// nothing left to release.
class TDatabase {
 public:
  explicit TDatabase(const std::string& fileName) {
    // A failed sqlite3_open_v2 normally still sets db_, so Fail can quote sqlite3_errmsg. db_
    // stays null only when SQLite could not allocate the handle, hence Fail's "out of memory".
    if (sqlite3_open_v2(fileName.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr) != SQLITE_OK)
      Fail("open");
  }
  ~TDatabase() {
    for (sqlite3_stmt* statement : statements_) sqlite3_finalize(statement);
    sqlite3_close(db_);
  }
  TDatabase(const TDatabase&) = delete;
  TDatabase& operator=(const TDatabase&) = delete;

  void Exec(const std::string& sql) {
    char* error = nullptr;
    // sqlite3_exec runs every statement in the string, which is how FillDatabase creates three
    // tables in one call. The message is copied before sqlite3_free releases SQLite's buffer.
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
      std::string message = error ? error : "unknown error";
      sqlite3_free(error);
      throw std::runtime_error("SQLite: " + message + " in " + sql);
    }
  }
  sqlite3_stmt* Prepare(const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) Fail(sql);
    statements_.push_back(statement);
    return statement;
  }
  // An INSERT yields no rows, so any result other than SQLITE_DONE is an error. The reset and
  // clear_bindings calls ready the statement for the next row's binds.
  void Step(sqlite3_stmt* statement) {
    if (sqlite3_step(statement) != SQLITE_DONE) Fail(sqlite3_sql(statement));
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
  }
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so `value` may be a temporary. The explicit byte
  // length keeps the UTF-8 text whole.
  static void Text(sqlite3_stmt* statement, int index, const std::string& value) {
    sqlite3_bind_text(statement, index, value.c_str(), static_cast<int>(value.size()),
                      SQLITE_TRANSIENT);
  }
  // Unlike the destructor, Close reports a failed close as an exception.
  void Close() {
    for (sqlite3_stmt* statement : statements_) sqlite3_finalize(statement);
    statements_.clear();
    if (sqlite3_close(db_) != SQLITE_OK) Fail("close");
    db_ = nullptr;
  }

 private:
  [[noreturn]] void Fail(const std::string& what) {
    throw std::runtime_error("SQLite: " + std::string(db_ ? sqlite3_errmsg(db_) : "out of memory") +
                             " (" + what + ")");
  }
  sqlite3* db_ = nullptr;
  std::vector<sqlite3_stmt*> statements_;
};

// Every insert runs between BEGIN and COMMIT, so the 4540 rows are written in a single commit. If
// anything throws first, the TDatabase destructor closes the connection with the transaction still
// open, and SQLite rolls it back.
void FillDatabase(const TDemoData& data, const std::string& fileName) {
  TDatabase db(fileName);
  db.Exec("BEGIN");
  db.Exec(
      "CREATE TABLE CUSTOMER (CUSTNO INTEGER PRIMARY KEY, NAME VARCHAR(40), CITY VARCHAR(30),"
      " SINCE DATE);"
      "CREATE TABLE PRODUCT (PRODNO INTEGER PRIMARY KEY, LABEL VARCHAR(40),"
      " PRICE NUMERIC(10,2));"
      "CREATE TABLE ORDERS (ORDERNO INTEGER PRIMARY KEY, CUSTNO INTEGER, PRODNO INTEGER,"
      " QTY INTEGER, AMOUNT NUMERIC(10,2), ODATE DATE);");
  sqlite3_stmt* customer = db.Prepare("INSERT INTO CUSTOMER VALUES (?1, ?2, ?3, ?4)");
  for (const TDemoCustomer& row : data.Customers) {
    sqlite3_bind_int(customer, 1, row.CustNo);
    TDatabase::Text(customer, 2, row.Name);
    TDatabase::Text(customer, 3, row.City);
    TDatabase::Text(customer, 4, row.Since);
    db.Step(customer);
  }
  sqlite3_stmt* product = db.Prepare("INSERT INTO PRODUCT VALUES (?1, ?2, ?3)");
  for (const TDemoProduct& row : data.Products) {
    sqlite3_bind_int(product, 1, row.ProdNo);
    TDatabase::Text(product, 2, row.Label);
    sqlite3_bind_double(product, 3, row.Price);
    db.Step(product);
  }
  sqlite3_stmt* order = db.Prepare("INSERT INTO ORDERS VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
  for (const TDemoOrder& row : data.Orders) {
    sqlite3_bind_int(order, 1, row.OrderNo);
    sqlite3_bind_int(order, 2, row.CustNo);
    sqlite3_bind_int(order, 3, row.ProdNo);
    sqlite3_bind_int(order, 4, row.Qty);
    sqlite3_bind_double(order, 5, row.Amount);
    TDatabase::Text(order, 6, row.Date);
    db.Step(order);
  }
  // the joins of the demonstration queries go through these
  db.Exec(
      "CREATE INDEX ORDERS_CUSTNO ON ORDERS (CUSTNO); CREATE INDEX ORDERS_PRODNO ON ORDERS "
      "(PRODNO)");
  db.Exec("COMMIT");
  // Closing here makes a failing close throw before WriteDemoDatabase renames the file.
  db.Close();
}

}  // namespace

// Draws happen in a fixed order: the name shuffle, then each customer's city and date, then the
// prices, then the orders. Adding, removing or reordering a draw changes every later value for the
// same seed.
TDemoData MakeDemoData(uint64_t seed) {
  TDemoRandom random(seed);
  TDemoData data;

  // every customer a name of their own: the demonstration query groups on names
  std::vector<std::pair<int, int>> names;
  for (int first = 0; first < static_cast<int>(std::size(kFirstNames)); ++first)
    for (int last = 0; last < static_cast<int>(std::size(kLastNames)); ++last)
      names.emplace_back(first, last);
  // A Fisher–Yates shuffle. For i from 959 down to 1, entry i is swapped with one drawn from 0 to
  // i, so the first 500 entries are distinct pairs in random order.
  for (int i = static_cast<int>(names.size()) - 1; i > 0; --i)
    std::swap(names[i], names[random.Between(0, i)]);
  for (int i = 0; i < kCustomerCount; ++i) {
    TDemoCustomer row;
    row.CustNo = i + 1;
    row.Name = std::string(kFirstNames[names[i].first]) + " " + kLastNames[names[i].second];
    row.City = kCities[random.Between(0, static_cast<int>(std::size(kCities)) - 1)];
    row.Since = RandomDate(random, 2012, 2022);
    data.Customers.push_back(std::move(row));
  }

  for (int i = 0; i < static_cast<int>(std::size(kProducts)); ++i) {
    TDemoProduct row;
    row.ProdNo = i + 1;
    row.Label = kProducts[i];
    // Between(250, 6000) cents gives a price from 2.50 to 60.00. Cents removes the binary error
    // left by dividing by 100.
    row.Price = Cents(random.Between(250, 6000) / 100.0);
    data.Products.push_back(std::move(row));
  }

  for (int i = 0; i < kOrderCount; ++i) {
    TDemoOrder row;
    row.OrderNo = i + 1;
    row.CustNo = random.Between(1, kCustomerCount);
    row.ProdNo = random.Between(1, static_cast<int>(data.Products.size()));
    row.Qty = random.Between(1, 10);
    // ProdNo is 1-based, hence the -1. For example, Qty 3 at 19.99 gives 59.97 once the product's
    // floating-point error is rounded away.
    row.Amount = Cents(row.Qty * data.Products[row.ProdNo - 1].Price);
    row.Date = RandomDate(random, 2023, 2025);
    data.Orders.push_back(std::move(row));
  }
  return data;
}

// Builds the database under fileName.tmp and renames it onto fileName only once it is complete and
// closed, so fileName never holds a half-written database. std::filesystem::rename replaces an
// existing file and throws if it fails.
void WriteDemoDatabase(const TDemoData& data, const std::string& fileName) {
  namespace fs = std::filesystem;
  std::string temporary = fileName + ".tmp";
  std::error_code ignored;
  fs::remove(temporary, ignored);  // left by an interrupted run
  // The lambda removes the temporary file with errors ignored. It is given to removeTemporary so
  // that a throwing fill or rename does not leave the partial file behind.
  TScopeFailure removeTemporary([&] { fs::remove(temporary, ignored); });
  FillDatabase(data, temporary);
  fs::rename(temporary, fileName);
}

}  // namespace sorbelin::demo
