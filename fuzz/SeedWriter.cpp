// Writes the starting corpus of the fuzz targets from the repository's own samples:
// the test document in its plain, scrambled and mixed layouts, and its text form.
#include <cstdio>
#include <fstream>
#include <string>

#include "datamodel/MxDm.h"
#include "framework/MxFiler.h"
#include "framework/MxRawStream.h"
#include "tests/framework/TestClasses.h"

using namespace sorbelin;

static void Write(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_seed_writer CORPUS_DIR\n");
    return 2;
  }
  std::string dir = argv[1];
  testing::RegisterTestClasses();
  auto doc = testing::MakeSampleDoc();
  TMemoryStream memory;
  {
    TMxWriter writer(memory);
    writer.WriteRoot(*doc);
  }
  std::vector<uint8_t> plain = memory.Data();
  Write(dir + "/sample-plain.bin", plain);
  TRawDocument document = ParseRawStream(plain);
  document.Layout = TStreamLayout::slScrambled;
  document.Mask = 0x5A;
  Write(dir + "/sample-scrambled.bin", WriteRawStream(document));
  std::string text = RawStreamToText(ParseRawStream(plain));
  Write(dir + "/sample-text.mxt", std::vector<uint8_t>(text.begin(), text.end()));
  // a new data model, and one with a table, an entity and a set
  RegisterDataModelClasses();
  TMxDataModel model;
  TMemoryStream empty;
  {
    TMxWriter writer(empty);
    writer.WriteRoot(model);
  }
  Write(dir + "/model-new.bin", empty.Data());
  TMxTable* table = model.Tables->Add();
  table->SetId(2);
  table->SetName("CUSTOMER.DBF");
  TDmField* field = table->Fields->Add();
  field->SetName("CUSTNO");
  field->SetFullName("Client");
  TMxEntity* entity = table->Entities->NewEntity();
  entity->SetId(1);
  entity->AddField(field);
  model.RebuildAllFields();
  TMemoryStream full;
  {
    TMxWriter writer(full);
    writer.WriteRoot(model);
  }
  Write(dir + "/model-table.bin", full.Data());
  // statements as the query engine writes them, for the engine's rewriting of tables
  const char* const statements[] = {
      ("CREATE VIEW \"_MX_DEMO_1\" AS SELECT D1.NAME AS Client, sum(D2.AMOUNT) AS Montant\n"
       "FROM :DEMO:CUSTOMER D1 LEFT OUTER JOIN :DEMO:ORDERS D2 ON D1.CUSTNO = D2.CUSTNO\n"
       "WHERE (D1.CITY = 'Paris -- not a comment') GROUP BY D1.NAME"),
      ("SELECT * FROM data/CUSTOMER.DBF c, \"data/ORDERS.DB\" o /* the orders */ WHERE "
       "c.CUSTNO = o.CUSTNO AND c.NAME LIKE 'O''Brien%'"),
      "WITH t AS (SELECT 1 AS x) SELECT x FROM t JOIN main.CUSTOMER ON 1 = 1"};
  int number = 0;
  for (const char* statement : statements) {
    std::string sql(statement);
    Write(dir + "/statement-" + std::to_string(++number) + ".sql",
          std::vector<uint8_t>(sql.begin(), sql.end()));
  }
  return 0;
}
