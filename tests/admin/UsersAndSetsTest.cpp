// The sets, users and groups windows of the administration program on the demo model, as
// an administrator works with them: users created and changed with their passwords, then
// checked by the login every program runs when it loads the model; the first user's
// protection; groups and their members; sets with their groups and fields; and Cancel,
// which leaves the model's bytes as they were.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <string>
#include <vector>

#include "admin/DataModelWindow.h"
#include "admin/Sets.h"
#include "admin/Users.h"
#include "controls/WindowTexts.h"
#include "datamodel/MxDataModel.h"
#include "framework/MxFiler.h"
#include "framework/MxStreams.h"
#include "tests/designer/FormulaEditorTestSupport.h"
#include "tests/designer/dialogs/DemoTestSupport.h"

namespace sorbelin::testing {
namespace {

// The press goes through QTest's mouse events, so it takes the button's own click path instead of
// calling click().
void Click(QWidget& window, const char* name) {
  QTest::mouseClick(&Control<QAbstractButton>(window, name), Qt::LeftButton);
}

// The lines of a list, in order.
std::vector<std::string> Lines(QWidget& window, const char* name) {
  auto& list = Control<QListWidget>(window, name);
  std::vector<std::string> lines;
  // The rows are read in display order, so comparing the result also checks the order of the list.
  for (int row = 0; row < list.count(); ++row) lines.push_back(ToStdString(list.item(row)->text()));
  return lines;
}

// The names come in list order. They are compared with what the windows showed to check the model
// after OK.
std::vector<std::string> Names(const TMxList& list) {
  std::vector<std::string> names;
  for (TMxItem* entry : list) names.push_back(entry->GetName());
  return names;
}

// Clicks the line showing `text`.
void ClickText(QWidget& window, const char* list, const QString& text,
               Qt::KeyboardModifiers modifiers = {}) {
  auto& lines = Control<QListWidget>(window, list);
  QList<QListWidgetItem*> found = lines.findItems(text, Qt::MatchExactly);
  // Exactly one exact match is required. ASSERT_EQ returns from here on failure, so a missing or
  // repeated line never clicks the wrong row.
  ASSERT_EQ(found.size(), 1) << text.toStdString();
  ClickLine(lines, lines.row(found.front()), modifiers);
}

// Answers the item selection dialog with the lines of those names.
void WhenChoosing(const QStringList& names) {
  WhenModal("fmSelectItem", [names](QWidget& dialog) {
    // Control is held for each name, so every named line is added to the selection instead of
    // replacing the one before.
    for (const QString& name : names) ClickText(dialog, "lbItems", name, Qt::ControlModifier);
    Click(dialog, "btOk");
  });
}

// Answers the message box of that name with the button.
void WhenAsked(const char* name, QMessageBox::StandardButton button) {
  // The handler for the named message box answers it with that button.
  WhenModal(name, [button](QWidget& box) { ClickMessageButton(box, button); });
}

// Types lines into a memo, one Return between them.
void TypeLines(QPlainTextEdit& memo, const std::vector<QString>& lines) {
  // The memo's old text is selected and deleted first, so the lines replace it. For {"ab", "",
  // "cd"} the keys are "ab", Return, Return, "cd": an empty middle line with no Return after the
  // last line.
  memo.selectAll();
  QTest::keyClick(&memo, Qt::Key_Delete);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) QTest::keyClick(&memo, Qt::Key_Return);
    QTest::keyClicks(&memo, lines[i]);
  }
}

// Each test starts from the demo model loaded as Admin and can read what the windows reported
// through messages_.
class UsersAndSetsTest : public DemoTest {
 protected:
  void SetUp() override {
    DemoTest::SetUp();
    // The demo model is opened with the user Admin and the password admin, as every program's
    // login does.
    model_.LoadFromFileAs(InstallDir() + "/DEMO.MDD", "Admin", "admin");
  }
  void TearDown() override {
    // what the formula editor's test loads
    SQLFunctions().Clear();
    SetQueryGlobal(nullptr);
    DemoTest::TearDown();
  }

  // The model as its file would hold it.
  std::vector<uint8_t> ModelBytes() {
    // The whole model is written through TMxWriter into memory, so comparing two results detects
    // any change to what the file would hold.
    TMemoryStream stream;
    TMxWriter writer(stream);
    writer.WriteRoot(model_);
    return stream.Data();
  }

  // Saves the model and loads it again with that login, as every program does: true when
  // the login is accepted.
  bool LogsIn(const std::string& user, const std::string& password) {
    const std::string file = InstallDir() + "/LOGIN.MDD";
    // Each call overwrites LOGIN.MDD with the current state of model_ and loads it into a separate
    // model, which leaves model_ itself unchanged.
    model_.SaveToFile(file);
    TMxDataModel loaded;
    try {
      loaded.LoadFromFileAs(file, user, password);
    } catch (const EMxException& error) {
      // A refused login must come as an EMxException saying "Accès refusé."; an exception with any
      // other message still returns false but fails this expectation.
      EXPECT_EQ(ExceptionMessage(error), "Accès refusé.");
      return false;
    }
    // The login counts as accepted only when the loaded model has a current user whose name is
    // exactly the requested one.
    return loaded.CurrentUser() && loaded.CurrentUser()->GetName() == user;
  }

  TMxDataModel model_;
};

// ---------------------------------------------------------------- joining descriptions

TEST(UsersAndSetsInformations, LinesAreJoinedAsEachWindowStoresThem) {
  // Sixty characters after the 200 fit neither join's limit, while " zz" after them fits the
  // set's.
  const QString long200(200, QLatin1Char('x')), long60(60, QLatin1Char('y'));
  struct Case {
    QStringList Lines;
    QString Set, Group;
  };
  // The cases fix the limits. A set's text stays within 254 characters, joins lines with a space,
  // skips any line that would pass the limit and tries the later ones. A group's text stays within
  // 255 characters, joins lines with nothing between them and stops at the first line that would
  // pass the limit. For 200 x, 60 y and "zz", the set tries 261 characters, skips the y line and
  // takes 203; the group would reach 260 and stops at the 200.
  const std::vector<Case> cases = {
      {{"ab", "", "cd"}, "ab cd", "abcd"},
      {{"ab", "cd"}, "ab cd", "abcd"},
      {{""}, "", ""},
      // a set skips the line that does not fit and takes a later one; a group stops there
      {{long200, long60, "zz"}, long200 + " zz", long200},
      {{QString(255, QLatin1Char('w')), "a"}, "a", QString(255, QLatin1Char('w'))},
      {{QString(254, QLatin1Char('w')), "a"},
       QString(254, QLatin1Char('w')),
       QString(254, QLatin1Char('w')) + "a"},
      {{QString(256, QLatin1Char('w')), "a"}, "a", ""},
  };
  for (const Case& item : cases) {
    // Each case is checked against both joins, and the message shows the lines joined with '|'.
    EXPECT_EQ(JoinSetInformations(item.Lines), item.Set) << item.Lines.join("|").toStdString();
    EXPECT_EQ(JoinGroupInformations(item.Lines), item.Group) << item.Lines.join("|").toStdString();
  }
}

// ---------------------------------------------------------------- users

TEST_F(UsersAndSetsTest, ANewUserWithAPasswordTypedTwiceLogsInWithItAndNoOther) {
  // The handler for the users window is registered before EditUsersAndGroups opens it at the end
  // of the test. Each inner handler is registered before the click that opens its window.
  WhenModal("fmUserList", [](QWidget& list) {
    SaveScreenshot(list, "TfmUserList");
    WhenModal("fmUser", [](QWidget& user) {
      EXPECT_TRUE(Control<QLineEdit>(user, "edName").isEnabled());
      EXPECT_TRUE(Control<QLineEdit>(user, "edPassword").placeholderText().isEmpty())
          << "a new user has no password";
      TypeText(Control<QLineEdit>(user, "edName"), "marie");
      TypeText(Control<QLineEdit>(user, "edPassword"), "Secret1");
      TypeText(Control<QLineEdit>(user, "edConfirm"), "Secret1");
      // Row 1 of the level combo is the level expected on marie afterwards.
      ChooseLine(Control<QComboBox>(user, "cbLevel"), 1);
      Click(user, "cbCreateQueries");
      Click(user, "btOk");
    });
    Click(list, "sbAddUser");
    // The new user is appended after the demo model's two users.
    EXPECT_EQ(Lines(list, "lbUsers"), (std::vector<std::string>{"Admin", "demo", "marie"}));
    Click(list, "btOk");
  });
  // EditUsersAndGroups returns true only when the users window was closed with OK.
  ASSERT_TRUE(EditUsersAndGroups(model_));

  TMxUser* marie = model_.Users->FindByName("marie");
  ASSERT_NE(marie, nullptr);
  EXPECT_EQ(marie->Id(), 0) << "found by name";
  EXPECT_EQ(marie->Level(), 1);
  EXPECT_TRUE(marie->Rights.Contains(urCreateQueries));
  // The typed password must not appear in what the user stores.
  EXPECT_EQ(marie->Password().find("Secret1"), std::string::npos) << "stored as a hash";
  EXPECT_TRUE(LogsIn("marie", "Secret1"));
  EXPECT_TRUE(LogsIn("marie", "SECRET1")) << "passwords compare without regard to case";
  // A wrong password and an empty one are both refused.
  EXPECT_FALSE(LogsIn("marie", "Secret2"));
  EXPECT_FALSE(LogsIn("marie", ""));
  EXPECT_TRUE(LogsIn("Admin", "admin"));
  // The current user of model_, set by the Admin login in SetUp, must still be the first entry of
  // the edited list.
  EXPECT_EQ(model_.CurrentUser(), model_.Users->Items(0)) << "the logged-in user follows the list";
}

TEST_F(UsersAndSetsTest, UsersOpenedAndConfirmedWithoutTypingKeepTheirPasswords) {
  // Admin's stored hash is captured first, so it can be compared once both windows have been
  // confirmed with empty password fields.
  const std::string adminHash = model_.Users->FindByName("Admin")->Password();
  WhenModal("fmUserList", [](QWidget& list) {
    // Row 0 is Admin and row 1 is demo. A handler is registered for each row because each
    // double-click opens one window.
    for (int row : {0, 1}) {
      WhenModal("fmUser", [row](QWidget& user) {
        if (row == 1) SaveScreenshot(user, "TfmUser");
        auto& password = Control<QLineEdit>(user, "edPassword");
        auto& confirm = Control<QLineEdit>(user, "edConfirm");
        // Neither field shows the stored password. Confirming with both fields empty has to keep
        // it, as the end of the test checks.
        EXPECT_TRUE(password.text().isEmpty()) << "never shown";
        EXPECT_TRUE(confirm.text().isEmpty()) << "never shown";
        EXPECT_FALSE(password.placeholderText().isEmpty()) << "says a password is set";
        EXPECT_EQ(password.echoMode(), QLineEdit::Password);
        // the first user keeps its name and level
        EXPECT_EQ(Control<QLineEdit>(user, "edName").isEnabled(), row != 0);
        EXPECT_EQ(Control<QComboBox>(user, "cbLevel").isEnabled(), row != 0);
        // the hidden controls still hold the user's values
        EXPECT_FALSE(Control<QCheckBox>(user, "cbCreateViews").isVisible());
        // In the demo model only demo has the create-views right and the DEMO prefix, so these
        // values show that the window loaded the user that was opened.
        EXPECT_EQ(Control<QCheckBox>(user, "cbCreateViews").isChecked(), row == 1);
        EXPECT_EQ(Control<QLineEdit>(user, "edViewPrefix").text(), row == 1 ? "DEMO" : "");
        Click(user, "btOk");
      });
      // Double-clicking a line opens that user's window.
      DoubleClickLine(Control<QListWidget>(list, "lbUsers"), row);
    }
    Click(list, "btOk");
  });
  ASSERT_TRUE(EditUsersAndGroups(model_));
  EXPECT_EQ(model_.Users->FindByName("Admin")->Password(), adminHash);
  EXPECT_TRUE(model_.Users->FindByName("demo")->Rights.Contains(urCreateViews));
  EXPECT_EQ(model_.Users->FindByName("demo")->ViewPrefix, "DEMO");
  EXPECT_TRUE(LogsIn("Admin", "admin"));
  EXPECT_TRUE(LogsIn("demo", "demo"));
  // demo's old password still works after the round trip, and an empty one is refused.
  EXPECT_FALSE(LogsIn("demo", ""));
}

// Each failing OK keeps the window open with its message; the last one closes it.
TEST_F(UsersAndSetsTest, AUserWindowRefusesAnEmptyOrTakenNameAndMismatchingPasswords) {
  struct Attempt {
    QString Name, Password, Confirm;
    // The accepted attempt is the one whose warning is empty.
    std::string Warning;  // none: accepted
  };
  const std::vector<Attempt> attempts = {
      {"", "x", "x", "Le nom ne peut être vide."},
      {"   ", "x", "x", "Le nom ne peut être vide."},  // spaces are no name either
      {"Admin", "x", "x", "Ce nom appartient déjà à un autre utilisateur."},
      // the login would find Admin for this name
      {"ADMIN", "x", "x", "Ce nom appartient déjà à un autre utilisateur."},
      {"demo2", "neuf", "nuef", "Les mots de passe ne correspondent pas."},
      {"demo2", "neuf", "", "Les mots de passe ne correspondent pas."},
      {"demo2", "neuf", "neuf", ""},
  };
  // One user window serves every attempt, because a refused OK leaves it open; only the last,
  // valid attempt closes it.
  WhenModal("fmUserList", [this, &attempts](QWidget& list) {
    WhenModal("fmUser", [this, &attempts](QWidget& user) {
      for (const Attempt& attempt : attempts) {
        // Warnings are cleared before each attempt, so each one is checked alone.
        messages_.warnings.clear();
        // All three fields are retyped on every pass, so nothing from the attempt before carries
        // over.
        Retype(Control<QLineEdit>(user, "edName"), attempt.Name);
        Retype(Control<QLineEdit>(user, "edPassword"), attempt.Password);
        Retype(Control<QLineEdit>(user, "edConfirm"), attempt.Confirm);
        Click(user, "btOk");
        if (attempt.Warning.empty()) {
          EXPECT_TRUE(messages_.warnings.empty());
          EXPECT_FALSE(user.isVisible());
        } else {
          EXPECT_EQ(messages_.warnings, std::vector<std::string>{attempt.Warning})
              << attempt.Name.toStdString();
          EXPECT_TRUE(user.isVisible()) << attempt.Warning;
        }
      }
    });
    // Row 1 is demo, whose window the attempts end up renaming to demo2 with the password "neuf".
    DoubleClickLine(Control<QListWidget>(list, "lbUsers"), 1);
    EXPECT_EQ(Lines(list, "lbUsers"), (std::vector<std::string>{"Admin", "demo2"}));
    Click(list, "btOk");
  });
  ASSERT_TRUE(EditUsersAndGroups(model_));
  EXPECT_EQ(Names(*model_.Users), (std::vector<std::string>{"Admin", "demo2"}));
  EXPECT_TRUE(LogsIn("demo2", "neuf"));
  // After the change the old password "demo" is refused.
  EXPECT_FALSE(LogsIn("demo2", "demo"));
}

TEST_F(UsersAndSetsTest, TheFirstUserCannotBeDeletedOtherUsersAfterTheQuestion) {
  WhenModal("fmUserList", [](QWidget& list) {
    auto& users = Control<QListWidget>(list, "lbUsers");
    auto& remove = Control<QToolButton>(list, "sbDeleteUser");
    // Row 0 is Admin, the first user, whose delete button stays disabled.
    ClickLine(users, 0);
    EXPECT_FALSE(remove.isEnabled());
    {
      // The NoneExpected watch covers only this block: the Delete key and the disabled button must
      // both do nothing. The questions asked later fall outside it.
      ModalWatch none = ModalWatch::NoneExpected();
      QTest::keyClick(&users, Qt::Key_Delete);
      remove.click();  // disabled: nothing happens
    }
    EXPECT_EQ(users.count(), 2);

    ClickLine(users, 1);
    EXPECT_TRUE(remove.isEnabled());
    // Answering No keeps demo in the list.
    WhenAsked("mbDeleteUser", QMessageBox::No);
    QTest::keyClick(&users, Qt::Key_Delete);
    EXPECT_EQ(Lines(list, "lbUsers"), (std::vector<std::string>{"Admin", "demo"}));
    // With Yes, the button deletes demo, and Admin is left alone in the list.
    WhenAsked("mbDeleteUser", QMessageBox::Yes);
    Click(list, "sbDeleteUser");
    EXPECT_EQ(Lines(list, "lbUsers"), (std::vector<std::string>{"Admin"}));
    EXPECT_FALSE(remove.isEnabled()) << "the first user is selected again";
    Click(list, "btOk");
  });
  ASSERT_TRUE(EditUsersAndGroups(model_));
  EXPECT_EQ(Names(*model_.Users), (std::vector<std::string>{"Admin"}));
}

// A model without users: the user created is the first; it may be named, and it is an
// administrator.
TEST_F(UsersAndSetsTest, TheFirstUserOfAModelWithoutUsersIsNamedAndAdministrator) {
  // The users are cleared before the window opens, so the user that is added becomes the first
  // one.
  model_.Users->Clear();
  WhenModal("fmUserList", [](QWidget& list) {
    WhenModal("fmUser", [](QWidget& user) {
      EXPECT_TRUE(Control<QLineEdit>(user, "edName").isEnabled());
      // The level combo is disabled and fixed at 0, the level the new first user is expected to
      // have.
      EXPECT_FALSE(Control<QComboBox>(user, "cbLevel").isEnabled());
      EXPECT_EQ(Control<QComboBox>(user, "cbLevel").currentIndex(), 0);
      TypeText(Control<QLineEdit>(user, "edName"), "Chef");
      Click(user, "btOk");
    });
    Click(list, "sbAddUser");
    Click(list, "btOk");
  });
  ASSERT_TRUE(EditUsersAndGroups(model_));
  ASSERT_EQ(model_.Users->Count(), 1);
  EXPECT_EQ(model_.Users->Items(0)->GetName(), "Chef");
  EXPECT_EQ(model_.Users->Items(0)->Level(), 0);
  // No password was set, so the empty password is the one that logs in.
  EXPECT_TRUE(LogsIn("Chef", "")) << "no password was typed";
}

// ---------------------------------------------------------------- groups

TEST_F(UsersAndSetsTest, AGroupGetsItsMembersFromTheSelectionAndItsNameOnce) {
  // The handlers capture this to read messages_.warnings.
  WhenModal("fmUserList", [this](QWidget& list) {
    WhenModal("fmUserGroup", [this](QWidget& group) {
      TypeText(Control<QLineEdit>(group, "edName"), "Compta");
      // Two lines become "abcd" through the group join, which puts nothing between them.
      TypeLines(Control<QPlainTextEdit>(group, "mmInformations"), {"ab", "cd"});
      // Nothing is selected yet in the members list, so Remove is disabled.
      EXPECT_FALSE(Control<QPushButton>(group, "btRemove").isEnabled());
      WhenChoosing({"demo"});
      Click(group, "btAdd");
      WhenChoosing({"Admin", "demo"});  // demo is there already
      Click(group, "btAdd");
      // Admin comes before demo even though demo was added first, and demo is listed once.
      EXPECT_EQ(Lines(group, "lbUsers"), (std::vector<std::string>{"Admin", "demo"}));
      // one member removed after the question, then given back
      ClickText(group, "lbUsers", "demo");
      EXPECT_TRUE(Control<QPushButton>(group, "btRemove").isEnabled());
      // Answering Yes to the question removes the selected member, leaving Admin alone.
      WhenAsked("mbRemoveMembers", QMessageBox::Yes);
      Click(group, "btRemove");
      EXPECT_EQ(Lines(group, "lbUsers"), std::vector<std::string>{"Admin"});
      WhenChoosing({"demo"});
      Click(group, "btAdd");
      // a name another group has is refused, and so is a name of spaces
      messages_.warnings.clear();
      // "Admins" is the name of the other group in the demo model.
      Retype(Control<QLineEdit>(group, "edName"), "Admins");
      Click(group, "btOk");
      Retype(Control<QLineEdit>(group, "edName"), "  ");
      Click(group, "btOk");
      // Both refusals are reported in order and the group window stays open.
      EXPECT_EQ(messages_.warnings, (std::vector<std::string>{
                                        "Ce nom appartient déjà à un autre groupe d'utilisateurs.",
                                        "Le nom ne peut être vide."}));
      EXPECT_TRUE(group.isVisible());
      Retype(Control<QLineEdit>(group, "edName"), "Compta");
      Click(group, "btOk");
    });
    // sbAddGroup opens the first group handler, and the new group is named Compta.
    Click(list, "sbAddGroup");
    // the sales group renamed: its sets keep the name they had
    WhenModal("fmUserGroup", [](QWidget& group) {
      SaveScreenshot(group, "TfmUserGroup");
      Retype(Control<QLineEdit>(group, "edName"), "Vendeurs");
      Click(group, "btOk");
    });
    // Row 1 is the Commerciaux group, the sales group, which this window renames.
    DoubleClickLine(Control<QListWidget>(list, "lbGroups"), 1);
    // The renamed group keeps its place, and the new group comes after it.
    EXPECT_EQ(Lines(list, "lbGroups"), (std::vector<std::string>{"Admins", "Vendeurs", "Compta"}));
    Click(list, "btOk");
  });
  ASSERT_TRUE(EditUsersAndGroups(model_));
  TMxUserGroup* compta = model_.Groups->FindByName("Compta");
  ASSERT_NE(compta, nullptr);
  EXPECT_EQ(compta->Informations, "abcd");
  EXPECT_EQ(Names(*compta->Users), (std::vector<std::string>{"Admin", "demo"}));
  TMxUserGroup* sales = model_.Groups->FindByName("Vendeurs");
  ASSERT_NE(sales, nullptr);
  // The sales group's description and members are unchanged by the rename.
  EXPECT_EQ(sales->Informations, "Le service commercial");
  EXPECT_EQ(Names(*sales->Users), std::vector<std::string>{"demo"});
  EXPECT_EQ(Names(*model_.Domains->FindByName("Ventes")->Groups),
            (std::vector<std::string>{"Commerciaux", "Admins"}));
}

TEST_F(UsersAndSetsTest, AGroupIsDeletedAfterTheQuestionWithButtonOrDeleteKey) {
  WhenModal("fmUserList", [](QWidget& list) {
    auto& groups = Control<QListWidget>(list, "lbGroups");
    // Row 0 is Admins, the group expected to be deleted.
    ClickLine(groups, 0);
    EXPECT_TRUE(Control<QToolButton>(list, "sbDeleteGroup").isEnabled());
    WhenAsked("mbDeleteGroup", QMessageBox::No);
    QTest::keyClick(&groups, Qt::Key_Delete);
    // Answering No leaves both groups.
    EXPECT_EQ(groups.count(), 2);
    WhenAsked("mbDeleteGroup", QMessageBox::Yes);
    // The Delete key with Yes removes Admins, and Commerciaux is left.
    QTest::keyClick(&groups, Qt::Key_Delete);
    Click(list, "btOk");
  });
  ASSERT_TRUE(EditUsersAndGroups(model_));
  EXPECT_EQ(Names(*model_.Groups), std::vector<std::string>{"Commerciaux"});
}

// ---------------------------------------------------------------- sets

TEST_F(UsersAndSetsTest, TheMainSetKeepsItsPlaceAndItsFields) {
  WhenModal("fmSets", [this](QWidget& sets) {
    SaveScreenshot(sets, "TfmSets");
    // The main set is selected when the window opens.
    EXPECT_EQ(Control<QListWidget>(sets, "lbSets").currentRow(), 0);
    // For the main set, adding and removing fields are disabled and the list shows all 13 fields
    // of the model.
    EXPECT_FALSE(Control<QToolButton>(sets, "sbAddFields").isEnabled());
    EXPECT_FALSE(Control<QToolButton>(sets, "sbRemoveFields").isEnabled());
    EXPECT_EQ(Lines(sets, "lbFields").size(), 13u) << "every field of the model";
    // Deleting the main set only shows an information message with no question, and the list keeps
    // both sets.
    Click(sets, "sbDeleteSet");
    EXPECT_EQ(messages_.informations,
              std::vector<std::string>{"Il est impossible de supprimer l'ensemble principal."});
    EXPECT_EQ(Lines(sets, "lbSets").size(), 2u);
    // Selecting Ventes enables adding fields and shows its 8 fields.
    ClickLine(Control<QListWidget>(sets, "lbSets"), 1);
    EXPECT_TRUE(Control<QToolButton>(sets, "sbAddFields").isEnabled());
    EXPECT_EQ(Lines(sets, "lbFields").size(), 8u) << "the sales set's fields";
    Click(sets, "btOk");
  });
  ASSERT_TRUE(EditSets(model_));
  EXPECT_EQ(model_.Domains->Count(), 2);
  EXPECT_EQ(model_.MainSet()->Fields->Count(), 13);
}

TEST_F(UsersAndSetsTest, ANewSetForAGroupGetsItsFieldsOnceWhateverTheirCase) {
  // the sales set names one field in capitals
  model_.Domains->FindByName("Ventes")->Fields->FindByName("Ville")->SetName("VILLE");
  WhenModal("fmSets", [](QWidget& sets) {
    WhenModal("fmSet", [](QWidget& set) {
      auto& ok = Control<QPushButton>(set, "btOk");
      // OK is enabled only once the name holds something other than spaces.
      EXPECT_FALSE(ok.isEnabled()) << "no name yet";
      TypeText(Control<QLineEdit>(set, "edName"), "  ");
      EXPECT_FALSE(ok.isEnabled()) << "spaces are no name";
      Retype(Control<QLineEdit>(set, "edName"), "Stocks");
      EXPECT_TRUE(ok.isEnabled());
      // With the set join, the empty middle line is skipped and the text becomes "ab cd".
      TypeLines(Control<QPlainTextEdit>(set, "mmInformations"), {"ab", "", "cd"});
      WhenChoosing({"Commerciaux", "Admins"});
      Click(set, "sbAddGroup");
      WhenChoosing({"Admins"});  // there already
      Click(set, "sbAddGroup");
      // The groups are listed as Admins then Commerciaux, whatever order they were chosen in, and
      // Admins, chosen twice, appears once.
      EXPECT_EQ(Lines(set, "lbGroups"), (std::vector<std::string>{"Admins", "Commerciaux"}));
      ClickText(set, "lbGroups", "Admins");
      WhenAsked("mbRemoveGroup", QMessageBox::Yes);
      // Admins is removed after the Yes answer, leaving Commerciaux as the set's only group.
      Click(set, "sbRemoveGroup");
      EXPECT_EQ(Lines(set, "lbGroups"), std::vector<std::string>{"Commerciaux"});
      Click(set, "btOk");
    });
    Click(sets, "sbAddSet");
    ASSERT_EQ(Lines(sets, "lbSets"),
              (std::vector<std::string>{"Ensemble principal", "Ventes", "Stocks"}));
    // Row 2 is the new Stocks set, which starts with no fields.
    ClickLine(Control<QListWidget>(sets, "lbSets"), 2);
    WhenChoosing({"Ville", "Client"});
    Click(sets, "sbAddFields");
    // The fields chosen as Ville then Client are shown as Client, Ville.
    EXPECT_EQ(Lines(sets, "lbFields"), (std::vector<std::string>{"Client", "Ville"}));

    // the sales set shows VILLE: Ville adds nothing, N° client is added
    ClickLine(Control<QListWidget>(sets, "lbSets"), 1);
    WhenChoosing({"Ville", "N° client"});
    Click(sets, "sbAddFields");
    std::vector<std::string> fields = Lines(sets, "lbFields");
    // Only N° client is added to the 8 fields of Ventes, which makes 9.
    EXPECT_EQ(fields.size(), 9u);
    EXPECT_EQ(std::count(fields.begin(), fields.end(), "VILLE"), 1);
    EXPECT_EQ(std::count(fields.begin(), fields.end(), "Ville"), 0);
    // two fields removed after the question
    ClickText(sets, "lbFields", "Montant");
    ClickText(sets, "lbFields", "Quantité", Qt::ControlModifier);
    WhenAsked("mbRemoveFields", QMessageBox::Yes);
    // Removing Montant and Quantité after the question leaves 7 fields.
    Click(sets, "sbRemoveFields");
    EXPECT_EQ(Lines(sets, "lbFields").size(), 7u);
    Click(sets, "btOk");
  });
  ASSERT_TRUE(EditSets(model_));

  TMxDomain* stocks = model_.Domains->FindByName("Stocks");
  ASSERT_NE(stocks, nullptr);
  EXPECT_EQ(stocks->Id(), 4) << "the largest Id in use plus 2";
  EXPECT_EQ(stocks->Informations, "ab cd");
  EXPECT_EQ(Names(*stocks->Groups), std::vector<std::string>{"Commerciaux"});
  EXPECT_EQ(Names(*stocks->Fields), (std::vector<std::string>{"Client", "Ville"}));
  std::vector<std::string> sales = Names(*model_.Domains->FindByName("Ventes")->Fields);
  // Ventes keeps VILLE in capitals, and N° client is appended at the end.
  EXPECT_EQ(sales, (std::vector<std::string>{"Client", "VILLE", "Client depuis", "Produit",
                                             "Prix unitaire", "Date de commande", "N° client"}));
  // the model's own lists follow the new sets
  EXPECT_EQ(model_.AccessibleSets().Count(), 2) << "Admin sees the main set and Ventes";
  // Making Stocks current shows the entities reachable through its two fields.
  model_.SetCurrentSet(stocks);
  EXPECT_EQ(model_.CurrentEntities().Count(), 2) << "Clients and all fields";
}

TEST_F(UsersAndSetsTest, ASetIsDeletedOnlyAfterTheWarningAndRenamedInItsWindow) {
  WhenModal("fmSets", [](QWidget& sets) {
    auto& list = Control<QListWidget>(sets, "lbSets");
    // Row 1 is Ventes. No leaves both sets in the list.
    ClickLine(list, 1);
    WhenAsked("mbDeleteSet", QMessageBox::No);
    Click(sets, "sbDeleteSet");
    EXPECT_EQ(list.count(), 2);
    WhenModal("fmSet", [](QWidget& set) {
      SaveScreenshot(set, "TfmSet");
      Retype(Control<QLineEdit>(set, "edName"), "Ventes 2027");
      Click(set, "btOk");
    });
    // Double-clicking opens the set window, which renames the set before it is deleted.
    DoubleClickLine(list, 1);
    EXPECT_EQ(Lines(sets, "lbSets"),
              (std::vector<std::string>{"Ensemble principal", "Ventes 2027"}));
    WhenAsked("mbDeleteSet", QMessageBox::Yes);
    // The set is deleted only after the Yes answer.
    Click(sets, "sbDeleteSet");
    EXPECT_EQ(Lines(sets, "lbSets"), std::vector<std::string>{"Ensemble principal"});
    Click(sets, "btOk");
  });
  ASSERT_TRUE(EditSets(model_));
  EXPECT_EQ(Names(*model_.Domains), std::vector<std::string>{"Ensemble principal"});
  // With Ventes deleted, only the main set is accessible.
  EXPECT_EQ(model_.AccessibleSets().Count(), 1);
}

// The criterion goes through the formula editor into the set's copy: kept with the set
// window's OK, dropped with its Cancel.
TEST_F(UsersAndSetsTest, ASetsCriterionIsBuiltInTheFormulaEditorAndKeptOnlyOnOk) {
  // The formula editor needs the query reference tables, and TearDown clears them again.
  LoadQueryReferenceTables();
  TMxFormulaList* criteria = model_.Domains->FindByName("Ventes")->Criteria.get();
  ASSERT_EQ(criteria->Count(), 0);
  // Cancel runs first, so its pass starts with no criterion and must end with none, and the OK
  // pass then shows the criterion being kept.
  for (const char* button : {"btCancel", "btOk"}) {
    WhenModal("fmSets", [button](QWidget& sets) {
      WhenModal("fmSet", [button](QWidget& set) {
        WhenModal("fmFormula", [](QWidget& formula) {
          EXPECT_EQ(formula.windowTitle(), "Critère de l'ensemble");
          // Double-clicking the field, then the operator, then entering the constant builds the
          // criterion Ville = Paris.
          formula_window::DoubleClickField(formula, "Clients", "Ville");
          formula_window::DoubleClickOperator(formula, "=");
          formula_window::EnterConstant(formula, "Paris");
          Click(formula, "btOk");
        });
        Click(set, "btFilter");
        // Only the set window's button changes between the two passes, while the sets window is
        // always closed with OK.
        Click(set, button);
      });
      DoubleClickLine(Control<QListWidget>(sets, "lbSets"), 1);
      Click(sets, "btOk");
    });
    ASSERT_TRUE(EditSets(model_));
    // The criteria are looked up again after each edit instead of using the pointer taken before.
    criteria = model_.Domains->FindByName("Ventes")->Criteria.get();
    // OK keeps three criteria entries (the field, the operator and the constant), while Cancel
    // keeps none.
    EXPECT_EQ(criteria->Count(), std::string(button) == "btOk" ? 3 : 0) << button;
  }
  // The text of the criterion ends with a space after the constant.
  EXPECT_EQ(criteria->Line, "Ville = Paris ");
}

// ---------------------------------------------------------------- Cancel

TEST_F(UsersAndSetsTest, CancelLeavesTheModelAsItWas) {
  // The bytes taken before the edits are compared after each Cancel, so any change made to the
  // model fails the test.
  const std::vector<uint8_t> before = ModelBytes();
  WhenModal("fmUserList", [](QWidget& list) {
    WhenModal("fmUser", [](QWidget& user) {
      TypeText(Control<QLineEdit>(user, "edName"), "paul");
      Click(user, "btOk");
    });
    Click(list, "sbAddUser");
    // Admin's window is given a new password and then cancelled; the group deletion that follows
    // is lost with the list window's Cancel.
    WhenModal("fmUser", [](QWidget& user) {  // a password changed, then the user cancelled
      TypeText(Control<QLineEdit>(user, "edPassword"), "x");
      TypeText(Control<QLineEdit>(user, "edConfirm"), "x");
      Click(user, "btCancel");
    });
    DoubleClickLine(Control<QListWidget>(list, "lbUsers"), 0);
    ClickLine(Control<QListWidget>(list, "lbGroups"), 0);
    WhenAsked("mbDeleteGroup", QMessageBox::Yes);
    Click(list, "sbDeleteGroup");
    Click(list, "btCancel");
  });
  // EditUsersAndGroups returns false after Cancel.
  EXPECT_FALSE(EditUsersAndGroups(model_));
  EXPECT_EQ(ModelBytes(), before);

  WhenModal("fmSets", [](QWidget& sets) {
    WhenModal("fmSet", [](QWidget& set) {
      TypeText(Control<QLineEdit>(set, "edName"), "Brouillon");
      Click(set, "btCancel");
    });
    Click(sets, "sbAddSet");
    EXPECT_EQ(Lines(sets, "lbSets").size(), 2u) << "the cancelled set is gone";
    // Ventes is deleted after Yes, and the sets window is then cancelled.
    ClickLine(Control<QListWidget>(sets, "lbSets"), 1);
    WhenAsked("mbDeleteSet", QMessageBox::Yes);
    Click(sets, "sbDeleteSet");
    Click(sets, "btCancel");
  });
  EXPECT_FALSE(EditSets(model_));
  EXPECT_EQ(ModelBytes(), before);
}

// The data model window's Droits and Ensembles run the windows and mark the model
// modified only when confirmed.
TEST_F(UsersAndSetsTest, TheDataModelWindowOpensTheWindowsThroughItsCommands) {
  StartSettings();
  // The login service answers Admin/admin without asking, so OpenModel can load the demo model.
  services_->Login = [](const std::string&, std::string& user, std::string& password) {
    user = "Admin";
    password = "admin";
    return true;
  };
  TDataModelDialogs dialogs;
  // Each command's editing function is the real window, opened with the data model window as its
  // parent.
  dialogs.EditUsersAndGroups = [](QWidget& parent, TMxDataModel& model) {
    return EditUsersAndGroups(model, &parent);
  };
  dialogs.EditSets = [](QWidget& parent, TMxDataModel& model) { return EditSets(model, &parent); };
  {
    // The window lives in its own block, so it is destroyed before TearDown runs.
    TfmDataModel window(std::move(dialogs));
    ASSERT_TRUE(window.OpenModel(InstallDir() + "/DEMO.MDD"));
    struct Command {
      const char* Action;
      const char* Window;
      const char* Button;
      bool Modified;
    };
    // The rights and sets commands are cancelled first, and only the third, confirmed command may
    // mark the model modified. Because Modified is still false after the first two, the true that
    // follows comes from it.
    for (const Command& command : {Command{"miRights", "fmUserList", "btCancel", false},
                                   Command{"miSets", "fmSets", "btCancel", false},
                                   Command{"miSets", "fmSets", "btOk", true}}) {
      const char* button = command.Button;
      // The registered handler closes the opened window with the command's button.
      WhenModal(command.Window, [button](QWidget& opened) { Click(opened, button); });
      // Triggering the action runs the command as the menu would.
      Control<QAction>(window, command.Action).trigger();
      EXPECT_EQ(window.Model()->Modified(), command.Modified) << command.Action << button;
    }
  }
}

}  // namespace
}  // namespace sorbelin::testing
