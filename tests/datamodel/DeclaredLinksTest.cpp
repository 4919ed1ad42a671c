// The link analysis of a model read from a database whose tables declare their foreign
// keys, on the embedded engine: the declared links first (a detail with two masters, key
// columns in key order), a table referring to itself refused with its reason, and the
// guesses by name only for the tables that declare nothing, never pairing two details of
// one master.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "datamodel/MxDm.h"
#include "drivers/sqlite/SqliteEngine.h"
#include "framework/MxServices.h"
#include "tests/drivers/EngineTestSupport.h"

namespace sorbelin::testing {
namespace {

class DeclaredLinksTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    RegisterDataModelClasses();
    ExecFile(root_ / "data/shop.db",
             "PRAGMA foreign_keys = ON;"
             "CREATE TABLE Customer (CustNo INTEGER PRIMARY KEY, Name TEXT);"
             "CREATE TABLE Product (ProdNo INTEGER PRIMARY KEY, Label TEXT);"
             "CREATE TABLE Orders (OrderNo INTEGER PRIMARY KEY,"
             " CustNo INTEGER REFERENCES Customer);"
             // two masters, and a key of two columns declared in the other order
             "CREATE TABLE OrderLine (LineNo INTEGER, OrderNo INTEGER, ProdNo INTEGER,"
             " PRIMARY KEY (OrderNo, LineNo),"
             " FOREIGN KEY (OrderNo) REFERENCES Orders (OrderNo),"
             " FOREIGN KEY (ProdNo) REFERENCES Product (ProdNo));"
             "CREATE TABLE Staff (StaffNo INTEGER PRIMARY KEY, Manager INTEGER"
             " REFERENCES Staff (StaffNo));"
             // nothing declared: details of Customer by name, keyed by (CustNo, Seq)
             "CREATE TABLE Contact (CustNo INTEGER, Seq INTEGER, Phone TEXT,"
             " PRIMARY KEY (CustNo, Seq));"
             "CREATE TABLE Address (CustNo INTEGER, Seq INTEGER, Street TEXT,"
             " PRIMARY KEY (CustNo, Seq));");
    WriteAliases("[SHOP]\nType=SQLITE\nPath=data/shop.db\n");
  }

  // The model's links as "Master -> Detail (master=detail, ...)", in model order.
  static std::vector<std::string> Links(const TMxDataModel& model) {
    std::vector<std::string> links;
    for (TMxLink* link : *model.TLinks) {
      std::string text = model.Tables->FindById(link->Master)->GetName() + " -> " +
                         model.Tables->FindById(link->Detail)->GetName() + " (";
      for (int i = 0; i < link->FLinks->Count(); ++i) {
        const TMxLink& pair = *link->FLinks->Items(i)->FieldsLink;
        text += (i ? ", " : "") + pair.MasterName + "=" + pair.DetailName;
      }
      links.push_back(text + ")");
    }
    return links;
  }
};

TEST_F(DeclaredLinksTest, TheAnalysisProposesTheDeclaredLinksFirst) {
  TMxDataModel model;
  for (const char* table :
       {"Customer", "Product", "Orders", "OrderLine", "Staff", "Contact", "Address"})
    model.AddTable("SHOP", table);
  ASSERT_EQ(model.Tables->Count(), 7);
  // the keys were read with the tables
  const TMxTable& lines = *model.Tables->FindByName("OrderLine");
  ASSERT_TRUE(lines.DeclaredKeysRead);
  ASSERT_EQ(lines.DeclaredKeys.size(), 2u);

  model.AutoLink();
  // Customer's two details Contact and Address are guessed from Customer's key; they are
  // never linked to each other (a many-to-many pairing of every contact with every
  // address of the customer)
  EXPECT_EQ(Links(model), (std::vector<std::string>{
                              "Customer -> Orders (CustNo=CustNo)",
                              "Orders -> OrderLine (OrderNo=OrderNo)",
                              "Product -> OrderLine (ProdNo=ProdNo)",
                              "Customer -> Contact (CustNo=CustNo)",
                              "Customer -> Address (CustNo=CustNo)",
                          }));
  const std::vector<std::string> report = model.Report.ToVector();
  auto has = [&report](const std::string& line) {
    return std::find(report.begin(), report.end(), line) != report.end();
  };
  EXPECT_EQ(std::count(report.begin(), report.end(), "-SUCCES (clé étrangère déclarée)"), 3)
      << model.Report.Text();
  EXPECT_TRUE(
      has("-Echec: La table Staff se désigne elle-même : un lien d'une table à elle-même "
          "n'est pas possible"))
      << model.Report.Text();
}

// Two tables keyed by the customer and a number, met before the customer: the guess by
// name would pair them on the customer's key, which both refer to.
TEST_F(DeclaredLinksTest, TwoDetailsOfOneMasterAreNeverLinkedToEachOther) {
  TMxDataModel model;
  for (const char* table : {"Contact", "Address", "Customer"}) model.AddTable("SHOP", table);
  model.AutoLink();
  for (const std::string& link : Links(model))
    EXPECT_TRUE(link.find("Customer") != std::string::npos)
        << "a link without the customer: " << link;
  EXPECT_EQ(Links(model).size(), 2u);
  const std::vector<std::string> report = model.Report.ToVector();
  EXPECT_NE(std::find(report.begin(), report.end(),
                      "-Echec: Contact et Address sont deux détails de la table Customer"),
            report.end())
      << model.Report.Text();
}

}  // namespace
}  // namespace sorbelin::testing
