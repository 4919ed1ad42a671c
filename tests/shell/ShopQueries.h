// The shop the automation tests work on: an SQLite database, a data model with a login
// (jd / secret) and the query files, written into a directory. The database is reached
// through the alias SHOP of the user's alias file, which the test writes.
//
// shop.mqr, two steps:
//   1  the customers' names and cities, sorted by name
//   2  the customers' names and the sum of their orders, sorted by name
// city.mqr, one step: the names of the customers of the city asked for, the answer
//   stored with the prompt being "Marseille".
// empty.mqr: a query on the model without any step.
// stores.mqr (WriteStoresQuery): on the shop's model with its stores, which no link joins
//   to the rest, one step of the customers' names and the stores' cities: every customer
//   with every store.
#pragma once

#include <sqlite3.h>

#include <filesystem>
#include <string>

#include "query/MxQuery.h"
#include "tests/datamodel/ModelBuilding.h"
#include "tests/drivers/EngineTestSupport.h"

namespace sorbelin::testing {

inline void WriteShopDatabase(const std::string& fileName) {
  ExecFile(
      fileName,
      "CREATE TABLE CUSTOMER(CUSTNO INTEGER PRIMARY KEY, NAME TEXT, CITY TEXT);"
      "INSERT INTO CUSTOMER VALUES (1, 'Carla Rossi', 'Marseille'), (2, 'Anna Müller', 'Köln'),"
      " (3, 'Ben O''Brien', 'Paris');"
      "CREATE TABLE ORDERS(ORDERNO INTEGER PRIMARY KEY, CUSTNO INTEGER, AMOUNT INTEGER);"
      "INSERT INTO ORDERS VALUES (10, 1, 7), (11, 2, 12), (12, 2, 30), (13, 3, 100)");
}

// The shop's data model: CUSTOMER (1) and ORDERS (2) of the database SHOP, linked by
// CUSTNO, in entities Clients and Commandes, with the user jd (password secret).
inline void BuildShopModel(TMxDataModel& model) {
  AddTestTable(model, 1, "CUSTOMER", "SHOP",
               {{"CUSTNO", "Numéro", 'N'}, {"NAME", "Client"}, {"CITY", "Ville"}});
  AddTestTable(model, 2, "ORDERS", "SHOP",
               {{"CUSTNO", "N° client", 'N'}, {"AMOUNT", "Montant", 'N'}});
  AddTestLink(model, 1, 2, "CUSTNO", "CUSTNO");
  TMxDatabaseItem* shop = model.Databases->Add();
  shop->SetName("SHOP");
  shop->DriverName = "SQLITE";
  AddTestEntity(*model.Tables->Items(0), 1, "Clients", {"NAME", "CITY"});
  AddTestEntity(*model.Tables->Items(1), 2, "Commandes", {"AMOUNT"});
  TMxUser* analyst = model.Users->Add();
  analyst->SetName("jd");
  analyst->SetPassword("secret");
  model.Groups->Items(0)->Users->Add()->SetName("jd");
  model.RebuildAllFields();
  model.SetCurrentSet(model.MainSet());
}

inline void WriteShopQueries(const std::string& dir) {
  TMxDataModel model;
  BuildShopModel(model);
  model.SaveToFile(dir + "/shop.mdd");
  model.SetFileName(dir + "/shop.mdd");

  auto newQuery = [&model]() {
    auto query = std::make_unique<TMxQuery>();
    query->SetDataModel(&model);
    query->SetDomId(model.MainSet()->Id());
    return query;
  };
  auto pick = [](TMxQueryStep& step, int table, int column) {
    TMxDataModel& copy = *step.DataModel();
    step.AddToStep(copy.Tables->Items(table)->Entities->Items(0),
                   copy.Tables->Items(table)->Fields->Items(column));
    return step.AllFields().Last();
  };

  std::unique_ptr<TMxQuery> query = newQuery();
  TMxQueryStep* customers = query->AddStep();
  pick(*customers, 0, 1)->SortRange = 0;
  pick(*customers, 0, 2);
  TMxQueryStep* totals = query->AddStep();
  pick(*totals, 0, 1)->SortRange = 0;
  pick(*totals, 1, 1)->SetTotal("sum");
  query->SaveToFile(dir + "/shop.mqr");

  query = newQuery();
  TMxParam* city = query->Params->Add();
  city->SetId(1);
  city->SetName("Ville");
  TMxParamControl* control = query->ParamControls->Add();
  control->SetParamName("Ville");
  control->EditValues().Add("Marseille");
  TMxQueryStep* step = query->AddStep();
  pick(*step, 0, 1);
  TMxQueryField* cityField = pick(*step, 0, 2);
  cityField->FormulaList->Add()->Operator = foEqual;
  TMxFormula* var = cityField->FormulaList->Add();
  var->Operator = foVar;
  var->VarId = 1;
  var->LongTypeId = 'A';
  query->SaveToFile(dir + "/city.mqr");

  newQuery()->SaveToFile(dir + "/empty.mqr");
}

// stores.mqr and its model stores.mdd: the shop's model and its table STORES (3), in the
// entity Magasins, without any link; the table and its rows join the database `database`.
inline void WriteStoresQuery(const std::string& dir, const std::string& database) {
  ExecFile(database,
           "CREATE TABLE STORES(STORENO INTEGER PRIMARY KEY, CITY TEXT);"
           "INSERT INTO STORES VALUES (1, 'Köln'), (2, 'Paris');");
  TMxDataModel model;
  BuildShopModel(model);
  TMxTable* stores = AddTestTable(model, 3, "STORES", "SHOP",
                                  {{"STORENO", "N° magasin", 'N'}, {"CITY", "Ville du magasin"}});
  AddTestEntity(*stores, 1, "Magasins", {"CITY"});
  model.RebuildAllFields();
  model.SetCurrentSet(model.MainSet());
  model.SaveToFile(dir + "/stores.mdd");
  model.SetFileName(dir + "/stores.mdd");

  TMxQuery query;
  query.SetDataModel(&model);
  query.SetDomId(model.MainSet()->Id());
  TMxQueryStep* step = query.AddStep();
  TMxDataModel& copy = *step->DataModel();
  step->AddToStep(copy.Tables->Items(0)->Entities->Items(0),
                  copy.Tables->Items(0)->Fields->Items(1));
  step->AllFields().Last()->SortRange = 0;
  step->AddToStep(copy.Tables->Items(2)->Entities->Items(0),
                  copy.Tables->Items(2)->Fields->Items(1));
  step->AllFields().Last()->SortRange = 1;
  query.SaveToFile(dir + "/stores.mqr");
}

}  // namespace sorbelin::testing
