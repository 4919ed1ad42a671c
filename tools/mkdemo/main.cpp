// mkdemo: writes the demonstration content of an installation directory: the SQLite
// database data/DEMO.DB, its alias DEMO in ALIASES.INI, the data model DEMO.MDD over it
// and the two-step query DEMO.MQR; and the model and query of the configuration window's
// SQL preview, defmodel.mxf and DefQuery.mxf. Run by the build after the reference files, whose
// destination catalogue and dialects the query needs.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "destinations/MxDest.h"
#include "framework/MxIniFile.h"
#include "query/MxQuery.h"
#include "tools/mkdemo/DemoData.h"

using namespace sorbelin;
namespace fs = std::filesystem;

namespace {

const char* kUsage =
    "Usage: mkdemo [--show-sql] INSTALLATION_DIRECTORY\n"
    "\n"
    "Writes data/DEMO.DB, the alias DEMO of ALIASES.INI, DEMO.MDD and DEMO.MQR into the\n"
    "installation directory, which must hold BDEDST32.MXF and BDEDRIV.MXF, and the SQL\n"
    "preview of the administration program's configuration window, defmodel.mxf and\n"
    "DefQuery.mxf.\n"
    "Logins of DEMO.MDD: Admin (password admin) and demo (password demo); of defmodel.mxf:\n"
    "Admin (empty password).\n"
    "--show-sql prints the statements of the query's steps as the designer shows them.\n";

// --- the data model ---

struct TColumn {
  const char* Name;
  const char* FullName;
  char ShortType;
  const char* LongType;  // as the engine reports the column
  int Size;
  int Idx;
  int Decimals = 0;  // money amounts: 2
};

constexpr int kCustomerId = 1, kProductId = 2, kOrdersId = 3;
constexpr int kSalesSetId = 2;
constexpr int kCityParamId = 1;

TMxTable* AddTable(TMxDataModel& model, int id, const char* name, const char* fullName,
                   const char* entityName, const std::vector<TColumn>& columns) {
  TMxTable* table = model.Tables->Add();
  table->SetId(id);
  table->SetName(name);
  table->FullName = fullName;
  table->Database = "DEMO";
  table->DesignX = 40 + (id - 1) * 260;
  table->DesignY = id == kOrdersId ? 260 : 40;
  TMxEntity* entity = table->Entities->Add();
  entity->SetId(1);
  entity->SetName(entityName);
  for (const TColumn& column : columns) {
    TDmField* field = table->Fields->Add();
    field->SetName(column.Name);
    field->SetFullName(column.FullName);
    field->ShortType = column.ShortType;
    field->LongType = column.LongType;
    field->Size = column.Size;
    field->Idx = column.Idx;
    field->Decimals = column.Decimals;
    TMxItem* entry = entity->WFields->Add();
    entry->SetId(id);
    entry->SetName(column.Name);
  }
  return table;
}

void AddLink(TMxDataModel& model, int master, int detail, const char* column) {
  TMxLink* link = model.TLinks->Add();
  link->Master = master;
  link->Detail = detail;
  link->LinkType = ltOneToMany;
  TMxFLink* pair = link->FLinks->Add();
  pair->TablesLink->Master = master;
  pair->TablesLink->Detail = detail;
  pair->FieldsLink->MasterName = column;
  pair->FieldsLink->DetailName = column;
}

void BuildModel(TMxDataModel& model) {
  TMxDatabaseItem* database = model.Databases->Add();
  database->SetName("DEMO");
  database->DriverName = "SQLITE";

  // columns as the engine describes them: texts ALPHA of their declared length, money
  // amounts NUMBER of 10 digits with 2 decimals
  AddTable(model, kCustomerId, "CUSTOMER", "Clients", "Clients",
           {{"CUSTNO", "N° client", 'N', "NUMBER", 0, 1},
            {"NAME", "Client", 'A', "ALPHA", 40, 0},
            {"CITY", "Ville", 'A', "ALPHA", 30, 0},
            {"SINCE", "Client depuis", 'D', "DATE", 0, 0}});
  AddTable(model, kProductId, "PRODUCT", "Produits", "Produits",
           {{"PRODNO", "N° produit", 'N', "NUMBER", 0, 1},
            {"LABEL", "Produit", 'A', "ALPHA", 40, 0},
            {"PRICE", "Prix unitaire", 'N', "NUMBER", 10, 0, 2}});
  AddTable(model, kOrdersId, "ORDERS", "Commandes", "Commandes",
           {{"ORDERNO", "N° commande", 'N', "NUMBER", 0, 1},
            {"CUSTNO", "N° client de la commande", 'N', "NUMBER", 0, 0},
            {"PRODNO", "N° produit de la commande", 'N', "NUMBER", 0, 0},
            {"QTY", "Quantité", 'N', "NUMBER", 0, 0},
            {"AMOUNT", "Montant", 'N', "NUMBER", 10, 0, 2},
            {"ODATE", "Date de commande", 'D', "DATE", 0, 0}});
  AddLink(model, kCustomerId, kOrdersId, "CUSTNO");
  AddLink(model, kProductId, kOrdersId, "PRODNO");
  model.Tables->CheckAllFullNames();
  model.RebuildAllFields();  // the main set offers every field

  // the sales people's set: what a sale is, without the internal numbers
  TMxUserGroup* group = model.Groups->Add();
  group->SetName("Commerciaux");
  group->Informations = "Le service commercial";
  group->Users->Add()->SetName("demo");
  TMxUser* user = model.Users->Add();
  user->SetName("demo");
  user->SetLevel(1);
  user->Rights = {urCreateQueries, urCreateViews};
  user->ViewPrefix = "DEMO";
  user->SetPassword("demo");
  // the administrator every new model has opens the demo in the administration program,
  // with a password
  TMxUser* admin = model.Users->FindUser("Admin");
  if (!admin) throw EMxInternal("mkdemo: a new model has no administrator");
  admin->SetPassword("admin");

  TMxDomain* sales = model.Domains->Add();
  sales->SetId(kSalesSetId);
  sales->SetName("Ventes");
  sales->Informations = "Les ventes par client, produit et ville.";
  sales->Parent = 1;
  sales->Groups->Add()->SetName("Commerciaux");
  sales->Groups->Add()->SetName("Admins");  // the administrator checks what they see
  for (const char* name : {"Client", "Ville", "Client depuis", "Produit", "Prix unitaire",
                           "Quantité", "Montant", "Date de commande"})
    sales->Fields->Add()->SetName(name);
  model.CheckUsersInGroups();
}

// --- the query ---

TMxQueryField* Pick(TMxQueryStep& step, int tableId, const std::string& column) {
  TMxTable* table = step.DataModel()->Tables->FindById(tableId);
  if (!table) throw EMxInternal("mkdemo: no table " + std::to_string(tableId));
  TDmField* field = table->Fields->FindByName(column);
  if (!field) throw EMxInternal("mkdemo: no column " + column);
  step.AddToStep(table->Entities->Count() ? table->Entities->Items(0) : nullptr, field);
  return step.AllFields().Last();
}

TMxFormula* AddItem(TMxQueryField& field, TOperator op) {
  TMxFormula* item = field.FormulaList->Add();
  item->Operator = op;
  return item;
}

void BuildQuery(TMxQuery& query) {
  query.SetName("Ventes par ville");
  query.Informations.Add("Le chiffre d'affaires des clients d'une ville,");
  query.Informations.Add("puis ses meilleurs clients (plus de 1000 euros).");
  query.ViewPrefix = "VENTES";
  query.SetDomId(kSalesSetId);

  TMxParam* city = query.Params->Add();
  city->SetId(kCityParamId);
  city->SetName("Ville");
  city->ParamType = ptString;
  city->Size = 40;
  city->Prompt.Add("Ville des clients");
  TMxParamControl* control = query.ParamControls->Add();
  control->SetParamName("Ville");
  control->SetCaption("Ville des clients");
  control->SetKind(ckEdit);
  control->EditValues().Add("Paris");  // proposed when the dialog opens
  // the frame the designer draws 6 pixels around the entry; its caption at the left
  control->SetDesignX(114);
  control->SetDesignY(12);
  control->SetDesignW(212);
  control->SetDesignH(33);
  // a dialog wider than high: its buttons go under the entry
  query.ParamControls->DesignW = 360;
  query.ParamControls->DesignH = 60;

  TMxQueryStep* first = query.AddStep();
  first->SetName("Ventes par client");
  first->Destinations->GenerateView = true;  // the second step reads it
  Pick(*first, kCustomerId, "NAME");
  TMxQueryField* cityField = Pick(*first, kCustomerId, "CITY");
  AddItem(*cityField, foEqual);
  TMxFormula* var = AddItem(*cityField, foVar);
  var->VarId = kCityParamId;
  var->LongTypeId = 'A';
  TMxQueryField* total = Pick(*first, kOrdersId, "AMOUNT");
  total->SetTotal("sum");
  total->SortRange = 0;
  total->SortOrder = sfDescending;
  // the sales of every client of the city, as a workbook of typed cells
  TQueryDestinationItem* excel = first->Destinations->FindByName("Excel");
  if (!excel) throw EMxInternal("mkdemo: the destination catalogue has no Excel entry");
  excel->FileName = "VENTES";  // the run adds the user's query directory and .XLSX

  // the result table of the first step takes the database it runs on
  query.GenerateSQL(true);
  TMxQueryStep* second = query.AddStep();
  second->SetName("Meilleurs clients");
  TMxTable* result = second->AddResultTable(1);
  // the result table's fields carry display names unique in the model ("Client_2"); the
  // step's columns take back the plain names
  Pick(*second, result->Id(), "Client")->SetFullName("Client");
  TMxQueryField* amount = Pick(*second, result->Id(), "Montant");
  amount->SetFullName("Montant");
  AddItem(*amount, foSup);
  TMxFormula* limit = AddItem(*amount, foConst);
  limit->FieldName = "1000";
  limit->LongTypeId = 'N';
  amount->SortRange = 0;
  amount->SortOrder = sfDescending;
  TQueryDestinationItem* ascii = second->Destinations->FindByName("Ascii");
  if (!ascii) throw EMxInternal("mkdemo: the destination catalogue has no Ascii entry");
  ascii->FileName = "DEMO";  // the run adds the user's query directory and .TXT
}

// --- the configuration window's SQL preview ---

// The preview's model: the customers and their orders, opened by Admin without password
// (the window loads it so, without asking anybody).
void BuildPreviewModel(TMxDataModel& model) {
  TMxDatabaseItem* database = model.Databases->Add();
  database->SetName("DEMO");
  database->DriverName = "STANDARD";
  AddTable(model, kCustomerId, "CUSTOMER", "Clients", "Clients",
           {{"CUSTNO", "N° client", 'N', "NUMBER", 0, 1},
            {"NAME", "Client", 'A', "ALPHA", 40, 0},
            {"CITY", "Ville", 'A', "ALPHA", 30, 0}});
  AddTable(model, kOrdersId, "ORDERS", "Commandes", "Commandes",
           {{"ORDERNO", "N° commande", 'N', "NUMBER", 0, 1},
            {"CUSTNO", "N° client de la commande", 'N', "NUMBER", 0, 0},
            {"AMOUNT", "Montant", 'N', "NUMBER", 0, 0},
            {"ODATE", "Date de commande", 'D', "DATE", 0, 0}});
  AddLink(model, kCustomerId, kOrdersId, "CUSTNO");
  model.Tables->CheckAllFullNames();
  model.RebuildAllFields();
  TMxUser* admin = model.Users->FindUser("Admin");
  if (!admin) throw EMxInternal("mkdemo: a new model has no administrator");
  admin->SetPassword("");
}

// The preview's query: one step whose statement shows every syntax option at once:
// quoted tables, fields and result names, a text constant, a date constant, a
// concatenation, a total with its grouping, and the row limit when it is on.
void BuildPreviewQuery(TMxQuery& query) {
  query.SetName("Aperçu SQL");
  TMxQueryStep* step = query.AddStep();
  step->SetName("Syntaxe");
  Pick(*step, kCustomerId, "NAME");
  TMxQueryField* city = Pick(*step, kCustomerId, "CITY");
  AddItem(*city, foEqual);
  TMxFormula* paris = AddItem(*city, foConst);
  paris->FieldName = "Paris";
  paris->LongTypeId = 'A';
  TMxQueryField* date = Pick(*step, kOrdersId, "ODATE");
  AddItem(*date, foEqualSup);
  TMxFormula* since = AddItem(*date, foConst);
  since->FieldName = "31/12/2024";
  since->LongTypeId = 'D';
  TMxQueryField* amount = Pick(*step, kOrdersId, "AMOUNT");
  amount->SetTotal("sum");

  // Client + ' - ' + Ville, made as the formula editor makes a calculated field
  TMxQueryField label(nullptr);
  label.StepId = step->Id();
  label.SetName(step->AllFields().NextFormulaName());
  label.SetFullName("Client et ville");
  label.SetChecked(true);
  label.Calculated = true;
  label.SourceStepId = 0;
  label.FieldType = 'A';
  label.SetTable(&step->DataModel()->CalcTable());
  label.SetQueryTable(&step->DataModel()->CalcTable());
  TMxFormula* name = AddItem(label, foField);
  name->FieldTblId = kCustomerId;
  name->FieldName = "NAME";
  name->LongTypeId = 'A';
  AddItem(label, foPlus);
  TMxFormula* dash = AddItem(label, foConst);
  dash->FieldName = " - ";
  dash->LongTypeId = 'A';
  AddItem(label, foPlus);
  TMxFormula* town = AddItem(label, foField);
  town->FieldTblId = kCustomerId;
  town->FieldName = "CITY";
  town->LongTypeId = 'A';
  step->AddToStep(nullptr, &label);
}

// Loads the saved query again as a user would, and builds its statements.
void CheckQuery(const std::string& queryFile, const std::string& user, const std::string& password,
                bool showSql, int steps = 2) {
  TMxQuery back;
  back.SetLogin(user, password);
  back.LoadFromFile(queryFile);
  if (back.Steps().Count() != steps) throw EMxInternal("mkdemo: the saved query lost steps");
  back.GenerateSQL(true);
  for (TMxQueryStep* step : back.Steps()) {
    if (step->SQL.Count() == 0) throw EMxInternal("mkdemo: no statement for " + step->GetName());
    if (showSql) std::cout << "-- " << step->GetName() << " (" << user << ")\n" << step->SQL.Text();
  }
}

void WriteAlias(const std::string& installDir) {
  TIniFile aliases(installDir + "/ALIASES.INI");
  aliases.BeginUpdate();
  aliases.EraseSection("DEMO");  // no key of an older alias survives
  aliases.WriteString("DEMO", "Type", "SQLITE");
  aliases.WriteString("DEMO", "Path", "data/DEMO.DB");
  aliases.EndUpdate();
  aliases.UpdateFile();
}

// A directory of its own, removed with everything in it at the end of the scope.
class TScratchDir {
 public:
  explicit TScratchDir(const std::string& pattern) {
    std::string path = pattern + "XXXXXX";
    if (!::mkdtemp(path.data())) throw std::runtime_error("mkdemo: cannot create " + path);
    path_ = path;
  }
  ~TScratchDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  TScratchDir(const TScratchDir&) = delete;
  TScratchDir& operator=(const TScratchDir&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

void Run(const std::string& installDir, bool showSql) {
  std::string catalogue = installDir + "/BDEDST32.MXF";
  std::string dialects = installDir + "/BDEDRIV.MXF";
  for (const std::string& file : {catalogue, dialects})
    if (!fs::is_regular_file(file)) throw std::runtime_error("mkdemo: missing " + file);

  // nothing of the user's own settings may reach the files
  TScratchDir settings((fs::temp_directory_path() / "mkdemo-settings-").string());
  ::setenv("XDG_CONFIG_HOME", settings.Path().c_str(), 1);

  RegisterQueryClasses();
  DestinationCatalogue().LoadFromFile(catalogue);
  DbEngDatasources().LoadFromFile(dialects);

  fs::create_directories(installDir + "/data");
  demo::WriteDemoDatabase(demo::MakeDemoData(), installDir + "/data/DEMO.DB");
  WriteAlias(installDir);

  // The model and the query are made beside each other in a directory of their own, so
  // that the query stores the model's bare name and no backup file is left; they take
  // their places once both load again.
  TScratchDir work(installDir + "/.mkdemo-");
  std::string modelFile = work.Path() + "/DEMO.MDD";
  std::string queryFile = work.Path() + "/DEMO.MQR";
  {
    TMxDataModel model;
    BuildModel(model);
    model.SaveToFile(modelFile);
    model.SetFileName(modelFile);
    TMxQuery query;
    query.SetDataModel(&model);
    BuildQuery(query);
    query.SaveToFile(queryFile);
  }
  CheckQuery(queryFile, "demo", "demo", showSql);
  CheckQuery(queryFile, "Admin", "admin", showSql);

  std::string previewModelFile = work.Path() + "/defmodel.mxf";
  std::string previewQueryFile = work.Path() + "/DefQuery.mxf";
  {
    TMxDataModel model;
    BuildPreviewModel(model);
    model.SaveToFile(previewModelFile);
    model.SetFileName(previewModelFile);
    TMxQuery query;
    query.SetDataModel(&model);
    BuildPreviewQuery(query);
    query.SaveToFile(previewQueryFile);
  }
  CheckQuery(previewQueryFile, "Admin", "", showSql, 1);

  fs::rename(modelFile, installDir + "/DEMO.MDD");
  fs::rename(queryFile, installDir + "/DEMO.MQR");
  fs::rename(previewModelFile, installDir + "/defmodel.mxf");
  fs::rename(previewQueryFile, installDir + "/DefQuery.mxf");

  DestroyDestinationCatalogue();
  DbEngDatasources().Clear();
}

}  // namespace

int main(int argc, char** argv) {
  bool showSql = false;
  std::string installDir;
  for (int i = 1; i < argc; ++i) {
    std::string argument = argv[i];
    if (argument == "--help") {
      std::cout << kUsage;
      return 0;
    }
    if (argument == "--show-sql") {
      showSql = true;
    } else if (installDir.empty() && !argument.starts_with("-")) {
      installDir = argument;
    } else {
      std::cerr << kUsage;
      return 2;
    }
  }
  if (installDir.empty()) {
    std::cerr << kUsage;
    return 2;
  }
  try {
    Run(installDir, showSql);
  } catch (const std::exception& error) {
    std::cerr << "mkdemo: " << error.what() << '\n';
    return 1;
  }
  return 0;
}
