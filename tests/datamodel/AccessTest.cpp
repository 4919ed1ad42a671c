// Who may open a model and what they see: the login after loading, stored passwords, the
// accessible sets, the entities of the current set, and the group check before saving.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "datamodel/MxDm.h"
#include "framework/MxRawStream.h"
#include "framework/MxServices.h"
#include "framework/MxText.h"
#include "tests/datamodel/ModelBuilding.h"
#include "tests/framework/StreamTestSupport.h"

namespace sorbelin::testing {
namespace {

// What a load raised: the class and the message, or "none".
std::string LoadOutcome(const std::function<void()>& load) {
  // Any Exception becomes "class: message", so an abort with an empty message reads "EMxAbort: ".
  // An exception not derived from Exception still propagates and fails the test.
  try {
    load();
  } catch (const Exception& error) {
    return std::string(error.ClassName()) + ": " + error.Message();
  }
  return "none";
}

// The whole file is read in binary mode. If the file cannot be opened, the stream fails and the
// result is an empty vector.
std::vector<uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The first property of that path found in a record or its children.
const TRawProperty* FindRawProperty(const TRawRecord& record, const std::string& path) {
  // The search is depth first: a record's own properties come before any child, and children are
  // searched in order. The result is nullptr when no record in the tree has the path.
  for (const TRawProperty& property : record.Properties)
    if (property.Path == path) return &property;
  for (const TRawRecord& child : record.Children)
    if (const TRawProperty* found = FindRawProperty(child, path)) return found;
  return nullptr;
}

}  // namespace

// Each test gets its own temporary directory, removed in TearDown. The model file is always
// COMMANDES.MDD, and that name shows up in the login caption "Accès à COMMANDES.MDD".
class AccessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    directory = MakeTempDirectory();
    file = directory + "/COMMANDES.MDD";
  }
  void TearDown() override { std::filesystem::remove_all(directory); }

  // The login dialog answers with these credentials.
  void AnswerWith(const std::string& user, const std::string& password) {
    // The lambda captures user and password by value, so it stays valid after AnswerWith returns.
    // Each call records its caption, so captions.size() counts how often a load asked for a login.
    // Returning true stands for a confirmed dialog.
    services->Login = [this, user, password](const std::string& caption, std::string& name,
                                             std::string& typed) {
      captions.push_back(caption);
      name = user;
      typed = password;
      return true;
    };
  }

  // Saves a model with one table of three fields, after `prepare` has had its say.
  void SaveModel(const std::function<void(TMxDataModel&)>& prepare = {}) {
    TMxDataModel model;
    // Table id 1 goes in database SALES, and each pair is a field name and its full name.
    AddTestTable(model, 1, "ORDERS", "SALES",
                 {{"ORDERNO", "Numéro"}, {"CUSTNO", "Client"}, {"AMOUNT", "Montant"}});
    // prepare runs after the table is added and before saving, so whatever it changes in users,
    // groups or sets is written to the file.
    if (prepare) prepare(model);
    model.SaveToFile(file);
  }

  // A model left as a new one: no table, no field, the Admin user without password.
  static void ExpectNewModel(const TMxDataModel& model) {
    // These checks follow a refused or aborted load, which must reset the model to a new one
    // rather than leave it half loaded.
    EXPECT_EQ(model.Tables->Count(), 0);
    EXPECT_EQ(model.AllFields().Count(), 0);
    EXPECT_EQ(model.CurrentUser(), nullptr);
    ASSERT_EQ(model.Domains->Count(), 1);
    EXPECT_EQ(model.MainSet()->Id(), 1);
    ASSERT_EQ(model.Users->Count(), 1);
    EXPECT_EQ(model.Users->Items(0)->Name(), "Admin");
    EXPECT_EQ(model.Users->Items(0)->Password(), "");
  }

  // Collects the warnings and errors reported during the test, and the assertions on messages read
  // them.
  TRecordingMessages messages;
  TServicesScope services;  // the login question of the test
  std::string directory, file;
  // Holds one caption per login request, in the order asked.
  std::vector<std::string> captions;
};

// ---------------------------------------------------------------- login

TEST_F(AccessTest, ModelWithoutUsersOpensWithoutLoginAndOffersEverySet) {
  // With the user list cleared, the file has no user at all. Ventes names the group Commerciaux,
  // which no group of the model provides.
  SaveModel([](TMxDataModel& model) {
    model.Users->Clear();
    AddTestSet(model, 2, "Ventes", {"Commerciaux"}, {"Montant"});
  });
  AnswerWith("Admin", "");
  TMxDataModel model;
  model.LoadFromFile(file);
  // Without users nothing is asked and CurrentUser stays null, yet every set is offered, the main
  // set first.
  EXPECT_TRUE(captions.empty()) << "no login asked";
  EXPECT_EQ(model.CurrentUser(), nullptr);
  EXPECT_EQ(EntryNames(model.AccessibleSets()),
            (std::vector<std::string>{"Ensemble principal", "Ventes"}));
  EXPECT_EQ(model.AllFields().Count(), 3);
  EXPECT_TRUE(messages.errors.empty());
}

TEST_F(AccessTest, AdminInLowerCaseWithEmptyPasswordOpensASavedNewModel) {
  // A default model holds only Admin without password, so saving it as is gives a file that still
  // asks for a login.
  TMxDataModel().SaveToFile(file);
  // Lowercase "admin" matches the stored "Admin" because user names compare without regard to
  // case.
  AnswerWith("admin", "");
  TMxDataModel model;
  model.LoadFromFile(file);
  EXPECT_EQ(captions, std::vector<std::string>{"Accès à COMMANDES.MDD"});
  ASSERT_NE(model.CurrentUser(), nullptr);
  EXPECT_EQ(model.CurrentUser()->Name(), "Admin");
  EXPECT_EQ(EntryNames(model.AccessibleSets()), std::vector<std::string>{"Ensemble principal"});
}

TEST_F(AccessTest, WrongPasswordIsRefusedAndLeavesANewModel) {
  SaveModel([](TMxDataModel& model) { model.Users->Items(0)->SetPassword("Secret"); });
  // "Secrets" differs from the stored "Secret" by one trailing letter, and that is enough for a
  // refusal.
  AnswerWith("Admin", "Secrets");
  TMxDataModel model;
  EXPECT_EQ(LoadOutcome([&] { model.LoadFromFile(file); }), "EMxException: Accès refusé.");
  ExpectNewModel(model);
}

TEST_F(AccessTest, UnknownUserIsRefusedAndLeavesANewModel) {
  SaveModel();
  AnswerWith("Zoé", "");
  TMxDataModel model;
  EXPECT_EQ(LoadOutcome([&] { model.LoadFromFile(file); }), "EMxException: Accès refusé.");
  ExpectNewModel(model);
}

// No Login handler is installed here, so the load aborts with an empty message and reports neither
// a warning nor an error.
TEST_F(AccessTest, WithoutLoginHandlerTheLoadAbortsSilently) {
  SaveModel();
  TMxDataModel model;
  EXPECT_EQ(LoadOutcome([&] { model.LoadFromFile(file); }), "EMxAbort: ");
  ExpectNewModel(model);
  EXPECT_TRUE(messages.warnings.empty());
  EXPECT_TRUE(messages.errors.empty());
}

TEST_F(AccessTest, RefusedLoginAbortsSilently) {
  SaveModel();
  int asked = 0;
  // The counter shows the dialog is asked exactly once. Returning false stands for cancelling,
  // which aborts instead of refusing access.
  services->Login = [&asked](const std::string&, std::string&, std::string&) {
    ++asked;
    return false;
  };
  TMxDataModel model;
  EXPECT_EQ(LoadOutcome([&] { model.LoadFromFile(file); }), "EMxAbort: ");
  EXPECT_EQ(asked, 1);
  ExpectNewModel(model);
}

TEST_F(AccessTest, LoadFromFileAsSkipsTheDialogAndForgetsTheCredentials) {
  SaveModel([](TMxDataModel& model) { model.Users->Items(0)->SetPassword("Secret"); });
  AnswerWith("Admin", "wrong");
  TMxDataModel model;
  // "ADMIN" and "secret" match "Admin" and "Secret" regardless of case, so the model opens and no
  // dialog is shown.
  model.LoadFromFileAs(file, "ADMIN", "secret");
  EXPECT_TRUE(captions.empty());
  ASSERT_NE(model.CurrentUser(), nullptr);
  EXPECT_EQ(model.Tables->Count(), 1);

  // the next load asks again, and the dialog's wrong password is refused
  EXPECT_EQ(LoadOutcome([&] { model.LoadFromFile(file); }), "EMxException: Accès refusé.");
  // The single caption comes from the second load, which shows that the credentials given to
  // LoadFromFileAs were not kept.
  EXPECT_EQ(captions.size(), 1u);
}

TEST_F(AccessTest, FailedLoadFromFileAsForgetsTheCredentialsToo) {
  SaveModel();
  TMxDataModel model;
  EXPECT_EQ(LoadOutcome([&] { model.LoadFromFileAs(file, "Admin", "x"); }),
            "EMxException: Accès refusé.");
  // With no handler installed the load aborts. Had "Admin"/"x" been remembered, it would raise the
  // refusal again instead.
  EXPECT_EQ(LoadOutcome([&] { model.LoadFromFile(file); }), "EMxAbort: ")
      << "no handler: nothing remembered";
}

TEST_F(AccessTest, PasswordTypedInAnotherCaseIsAccepted) {
  SaveModel([](TMxDataModel& model) { model.Users->Items(0)->SetPassword("Secret"); });
  // Both the name and the password compare without regard to case: "sECRET" matches "Secret".
  AnswerWith("ADMIN", "sECRET");
  TMxDataModel model;
  model.LoadFromFile(file);
  ASSERT_NE(model.CurrentUser(), nullptr);
  EXPECT_EQ(model.Tables->Count(), 1);
}

TEST_F(AccessTest, ClearPasswordOfAnOlderFileStillCompares) {
  // SetStoredPassword puts the text in as is, without hashing, as an older file holds it, and
  // Password() returns it unchanged.
  SaveModel([](TMxDataModel& model) { model.Users->Items(0)->SetStoredPassword("Trésor"); });
  // "TRÉSOR" matches "Trésor" with the accented letter in another case, while the unaccented
  // "Tresor" below is refused.
  AnswerWith("Admin", "TRÉSOR");
  TMxDataModel model;
  model.LoadFromFile(file);
  ASSERT_NE(model.CurrentUser(), nullptr);
  EXPECT_EQ(model.CurrentUser()->Password(), "Trésor");

  AnswerWith("Admin", "Tresor");
  EXPECT_EQ(LoadOutcome([&] { model.LoadFromFile(file); }), "EMxException: Accès refusé.");
}

TEST_F(AccessTest, SetPasswordStoresASaltedHashAndTheFileNoClearText) {
  TMxUser user(nullptr);
  // The stored value starts with "$y$". The check ignores case, so "zebulon42" passes, while a
  // password one letter short fails and an empty one fails.
  user.SetPassword("Zebulon42");
  EXPECT_TRUE(user.Password().starts_with("$y$")) << user.Password();
  // Uppercasing both the hash and the searched text rules out the clear password appearing in any
  // case.
  EXPECT_EQ(AnsiUpperCase(user.Password()).find("ZEBULON42"), std::string::npos);
  EXPECT_TRUE(user.CheckPassword("zebulon42"));
  EXPECT_FALSE(user.CheckPassword("zebulon4"));
  EXPECT_FALSE(user.CheckPassword(""));
  std::string first = user.Password();
  // Setting the same password again yields another string, because each hash takes a new salt.
  user.SetPassword("Zebulon42");
  EXPECT_NE(user.Password(), first) << "each hash has its own salt";

  SaveModel([](TMxDataModel& model) { model.Users->Items(0)->SetPassword("Zebulon42"); });
  // The saved file is parsed back into raw records, so the test checks the stored Password
  // property itself rather than the loaded model.
  TRawDocument document = ParseRawStream(FileBytes(file));
  const TRawProperty* password = FindRawProperty(document.Root, "Password");
  ASSERT_NE(password, nullptr);
  EXPECT_TRUE(password->Value.Bytes.starts_with("$y$"));
  // The document is rewritten in plain layout so the search below sees every property as text.
  document.Layout = TStreamLayout::slPlain;
  std::vector<uint8_t> plain = WriteRawStream(document);
  std::string upper = AnsiUpperCase(std::string(plain.begin(), plain.end()));
  EXPECT_EQ(upper.find("ZEBULON42"), std::string::npos);

  // The uppercase password is accepted against the salted hash read from the file.
  AnswerWith("Admin", "ZEBULON42");
  TMxDataModel model;
  model.LoadFromFile(file);
  EXPECT_NE(model.CurrentUser(), nullptr);
}

// ---------------------------------------------------------------- accessible sets

TEST_F(AccessTest, SetNamingAMissingGroupIsNotAccessibleAndReportedOncePerLoad) {
  // Ventes belongs to Admins, which holds Admin. Fantôme names Ghosts, a group that does not
  // exist. Compta belongs to Comptables, which holds only Paul. Paul is also added to the users so
  // that he can log in.
  SaveModel([](TMxDataModel& model) {
    AddTestSet(model, 2, "Ventes", {"Admins"}, {"Montant"});
    AddTestSet(model, 3, "Fantôme", {"Ghosts"}, {"Client"});
    AddTestSet(model, 4, "Compta", {"Comptables"}, {"Montant"});
    TMxUserGroup* accountants = model.Groups->Add();
    accountants->SetName("Comptables");
    accountants->Users->Add()->SetName("Paul");
    model.Users->Add()->SetName("Paul");
  });
  AnswerWith("admin", "");
  TMxDataModel model;
  model.LoadFromFile(file);
  // Ghosts is reported once, as an error. Admin sees the main set and Ventes, but neither Fantôme
  // nor Compta.
  EXPECT_EQ(messages.errors, std::vector<std::string>{"Group not found : Ghosts"});
  EXPECT_EQ(EntryNames(model.AccessibleSets()),
            (std::vector<std::string>{"Ensemble principal", "Ventes"}));
  // The accessible list refers to the model's sets and does not own them.
  EXPECT_FALSE(model.AccessibleSets().OwnsItems());

  // This reloads the same model. Paul, typed in another case, is not in Admins and sees only
  // Compta, not even the main set. The missing group is reported again, so the count of errors
  // becomes two.
  AnswerWith("PAUL", "");
  model.LoadFromFile(file);
  EXPECT_EQ(messages.errors.size(), 2u);
  EXPECT_EQ(EntryNames(model.AccessibleSets()), std::vector<std::string>{"Compta"});
}

// ---------------------------------------------------------------- the current set

class CurrentSetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Two tables are built in memory without a file. ORDERS has the entity Commandes with three
    // fields, and CUSTOMER has Clients, which lists NAME before CUSTNO.
    TMxTable* orders = AddTestTable(
        model, 1, "ORDERS", "SALES",
        {{"ORDERNO", "Numéro de commande"}, {"CUSTNO", "Client"}, {"AMOUNT", "Montant"}});
    TMxTable* customers =
        AddTestTable(model, 2, "CUSTOMER", "SALES", {{"CUSTNO", "Numéro client"}, {"NAME", "Nom"}});
    AddTestEntity(*orders, 1, "Commandes", {"ORDERNO", "CUSTNO", "AMOUNT"});
    AddTestEntity(*customers, 1, "Clients", {"NAME", "CUSTNO"});
    // Ventes names fields by their full names, and both of these belong to ORDERS only.
    set = AddTestSet(model, 2, "Ventes", {"Admins"}, {"Numéro de commande", "Montant"});
    // The fields of both tables are rebuilt first, five in all, before any test chooses a set.
    model.RebuildAllFields();
  }
  TMxDataModel model;
  TMxDomain* set = nullptr;
};

TEST_F(CurrentSetTest, SetOfTwoOrderFieldsGivesTheOrdersEntityReducedAndAllFields) {
  // Only ORDERS fields are in Ventes. So Commandes keeps AMOUNT and ORDERNO, sorted by name with
  // CUSTNO dropped, Clients is left out, and "Tous les champs" follows with the same two fields.
  model.SetCurrentSet(set);
  EXPECT_EQ(model.CurrentSet(), set);
  TMxEntityList& entities = model.CurrentEntities();
  ASSERT_EQ(entities.Count(), 2);

  TMxEntity* orders = entities.Items(0);
  EXPECT_EQ(orders->Name(), "Commandes");
  EXPECT_EQ(orders->Id(), 1);
  EXPECT_EQ(EntryNames(*orders->WFields), (std::vector<std::string>{"AMOUNT", "ORDERNO"}));
  ASSERT_NE(orders->GetField(0), nullptr);
  // The entry AMOUNT resolves to the table field whose full name is Montant.
  EXPECT_EQ(orders->GetField(0)->FullName(), "Montant");

  TMxEntity* all = entities.Items(1);
  EXPECT_EQ(all->Name(), "Tous les champs");
  EXPECT_EQ(EntryNames(*all->WFields), (std::vector<std::string>{"AMOUNT", "ORDERNO"}));
  EXPECT_EQ(all->WFields->Items(1)->Id(), 1) << "entries carry the table's Id";
  ASSERT_NE(all->GetField(1), nullptr);
  EXPECT_EQ(all->GetField(1)->FullName(), "Numéro de commande");

  // the model's own entity was sorted by field name on the way
  EXPECT_EQ(EntryNames(*model.Tables->Items(0)->Entities->Items(0)->WFields),
            (std::vector<std::string>{"AMOUNT", "CUSTNO", "ORDERNO"}));
}

TEST_F(CurrentSetTest, NoSetGivesNoEntity) {
  model.SetCurrentSet(set);
  // Passing nullptr clears the current set, and the entity list empties with it.
  model.SetCurrentSet(nullptr);
  EXPECT_EQ(model.CurrentSet(), nullptr);
  EXPECT_EQ(model.CurrentEntities().Count(), 0);

  // Ventes is found by its id 2. The unknown id 99 leaves no current set rather than keeping the
  // previous one.
  model.SetCurrentSetById(2);
  EXPECT_EQ(model.CurrentSet(), set);
  model.SetCurrentSetById(99);
  EXPECT_EQ(model.CurrentSet(), nullptr);
  EXPECT_EQ(model.CurrentEntities().Count(), 0);
}

TEST_F(CurrentSetTest, MainSetOffersEveryEntityAndEveryField) {
  model.SetCurrentSet(model.MainSet());
  TMxEntityList& entities = model.CurrentEntities();
  // The result is Commandes with its three fields, then Clients, then "Tous les champs" with all
  // five fields of both tables.
  ASSERT_EQ(entities.Count(), 3);
  EXPECT_EQ(entities.Items(0)->WFields->Count(), 3);
  EXPECT_EQ(entities.Items(1)->Name(), "Clients");
  EXPECT_EQ(entities.Items(2)->WFields->Count(), 5);
}

// ---------------------------------------------------------------- users in groups

TEST(GroupCheckTest, UserInNoGroupIsReported) {
  // A new model has Admin in Admins, so the check passes.
  TMxDataModel model;
  EXPECT_NO_THROW(model.CheckUsersInGroups());
  model.Users->Add()->SetName("Bob");
  // The group lists "bob", which does not count for Bob, so the check raises naming Bob. Adding
  // "Bob" below lets it pass.
  model.Groups->Items(0)->Users->Add()->SetName("bob");  // names compare exactly
  EXPECT_EQ(LoadOutcome([&] { model.CheckUsersInGroups(); }),
            "EMxException: L'utilisateur Bob n'appartient à aucun groupe");
  model.Groups->Items(0)->Users->Add()->SetName("Bob");
  EXPECT_NO_THROW(model.CheckUsersInGroups());
}

}  // namespace sorbelin::testing
