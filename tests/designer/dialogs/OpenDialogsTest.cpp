// Opening queries and data models with the file dialogs of the options' folders, and the
// relocation of a data model that moved: beside the query without a question, else the
// question and a file dialog in the missing file's folder.
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "controls/WindowTexts.h"
#include "designer/dialogs/DialogServices.h"
#include "designer/dialogs/OpenDialogs.h"
#include "framework/MxExceptions.h"
#include "framework/MxTranslate.h"
#include "tests/designer/dialogs/DemoTestSupport.h"

namespace sorbelin::testing {
namespace {

namespace fs = std::filesystem;

// The dictionary's filters alternate description and pattern, separated by '|'. The ';' between
// patterns becomes a space, and the patterns are appended in parentheses where the description has
// none, so "dBASE|*.DBF;*.DBT" becomes "dBASE (*.DBF *.DBT)". A trailing description with no
// pattern yields no filter.
TEST(FileFilters, DictionaryFiltersBecomeQtFilters) {
  EXPECT_EQ(QtFileFilters("Requêtes (*.MQR)|*.MQR"), QStringList{"Requêtes (*.MQR)"});
  EXPECT_EQ(QtFileFilters("(*.MDD)|*.MDD"), QStringList{"(*.MDD)"});
  EXPECT_EQ(QtFileFilters("Tous les fichiers (*.*)|*.*|dBASE|*.DBF;*.DBT|sans motif"),
            (QStringList{"Tous les fichiers (*.*)", "dBASE (*.DBF *.DBT)"}))
      << "a pattern is added where the description lacks it; a lone description is dropped";
}

class OpenDialogsTest : public DemoTest {};

// The dialog starts in PrivateQueryPath, and its history begins with the folder of the query in
// History_10. It allows several files, and the first name entered is the result.
TEST_F(OpenDialogsTest, OpenQueryStartsInThePrivateQueryDirectoryAndAnswersTheFirstChosen) {
  fs::create_directories(temp_ / "queries");
  fs::create_directories(temp_ / "older");
  fs::copy_file(InstallDir() + "/DEMO.MQR", temp_ / "queries/VENTES.MQR");
  fs::copy_file(InstallDir() + "/DEMO.MQR", temp_ / "queries/stock.mqr");
  WriteBytes(temp_ / "queries/notes.txt", "x");
  WriteUserSettings("[Options]\r\nPrivateQueryPath=" + (temp_ / "queries") +
                    "\r\n[History_10]\r\n0=" + (temp_ / "older/A.MQR") + "\r\n");
  StartSettings();
  bool shown = false;
  WhenModal("dlgOpenQuery", [this, &shown](QWidget& widget) {
    shown = true;
    auto& dialog = static_cast<QFileDialog&>(widget);
    EXPECT_EQ(dialog.windowTitle(), ToQString(Translate("Ouvrir une requête")));
    EXPECT_EQ(ToStdString(dialog.directory().absolutePath()), temp_ / "queries");
    EXPECT_EQ(dialog.nameFilters(), QStringList{"Requêtes (*.MQR)"});
    EXPECT_EQ(dialog.fileMode(), QFileDialog::ExistingFiles);
    // the folders of the recent queries, then the one shown, which Qt's history always has
    EXPECT_EQ(dialog.history(),
              (QStringList{ToQString(temp_ / "older"), ToQString(temp_ / "queries")}));
    SaveScreenshot(dialog, "OpenQuery");
    EnterFileName(dialog, "\"stock.mqr\" \"VENTES.MQR\"");
  });
  // "stock.mqr" is returned because it was typed first, even though VENTES.MQR was also chosen.
  EXPECT_EQ(OpenQueryDialog(), temp_ / "queries/stock.mqr");
  EXPECT_TRUE(shown);

  WhenModal("dlgOpenQuery", [](QWidget& dialog) { QTest::keyClick(&dialog, Qt::Key_Escape); });
  // Escape closes the dialog without a choice, and the result is an empty string.
  EXPECT_EQ(OpenQueryDialog(), "") << "cancelled";
}

// The data model dialog starts in DMPath and accepts a single existing file.
TEST_F(OpenDialogsTest, OpenDataModelStartsInTheModelDirectory) {
  WriteUserSettings("[Options]\r\nDMPath=" + InstallDir() + "\r\n");
  StartSettings();
  WhenModal("dlgOpenDataModel", [this](QWidget& widget) {
    auto& dialog = static_cast<QFileDialog&>(widget);
    EXPECT_EQ(dialog.windowTitle(), ToQString(Translate("Ouvrir un modèle de données")));
    EXPECT_EQ(ToStdString(dialog.directory().absolutePath()), InstallDir());
    EXPECT_EQ(dialog.nameFilters(), QStringList{"Modèle de données (*.MDD)"});
    EXPECT_EQ(dialog.fileMode(), QFileDialog::ExistingFile);
    SaveScreenshot(dialog, "OpenDataModel");
    bool refused = false;
    // The warning opens during EnterFileName, so its handler must be registered before the name is
    // entered.
    WhenMessageBox([&refused](QWidget& warning) {
      refused = true;
      EXPECT_TRUE(static_cast<QMessageBox&>(warning).text().contains("MISSING.MDD"));
      ClickMessageButton(warning, QMessageBox::Ok);
    });
    EnterFileName(dialog, "MISSING.MDD");
    EXPECT_TRUE(refused) << "a file that does not exist is refused with a message";
    EXPECT_TRUE(dialog.isVisible()) << "an existing file is required";
    EnterFileName(dialog, "DEMO.MDD");
  });
  // The chosen name is returned as a full path in the dialog's directory.
  EXPECT_EQ(OpenDataModelDialog(), InstallDir() + "/DEMO.MDD");

  WhenModal("dlgOpenDataModel", [](QWidget& dialog) {
    QPushButton* cancel =
        dialog.findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Cancel);
    ASSERT_NE(cancel, nullptr);
    // Cancelling through the dialog's own button box also gives an empty result.
    QTest::mouseClick(cancel, Qt::LeftButton);
  });
  EXPECT_EQ(OpenDataModelDialog(), "") << "cancelled";
}

// --- relocating the data model of a query ---

class RelocationTest : public DemoTest {
 protected:
  // The settings are started and the dialog services installed before the query is saved into its
  // own folder, where it names the installed model by path. query_ is reset so that each test
  // loads the query afresh. RelocateFile is wrapped so that each call is counted before
  // RelocateMissingFile handles it.
  void SetUp() override {
    DemoTest::SetUp();
    StartSettings();
    InstallDialogServices(*services_);
    // a query in its own folder naming the model of the installation by its path
    fs::create_directories(temp_ / "queries");
    LoadDemoQuery().SaveToFile(temp_ / "queries/VENTES.MQR");
    query_.reset();
    relocations_ = 0;
    services_->RelocateFile = [this](TMxFile& file, std::string& path) {
      ++relocations_;
      return RelocateMissingFile(file, path);
    };
  }
  int relocations_ = 0;
};

// A model found beside the query is taken without calling RelocateFile, so the count stays 0. The
// query is marked modified because it now names the new path.
TEST_F(RelocationTest, AModelMovedBesideTheQueryIsFoundWithoutAQuestion) {
  fs::rename(InstallDir() + "/DEMO.MDD", temp_ / "queries/DEMO.MDD");
  TMxQuery& query = LoadQuery(temp_ / "queries/VENTES.MQR");
  EXPECT_EQ(relocations_, 0) << "nobody was asked";
  EXPECT_EQ(query.DataModel()->FileName(), temp_ / "queries/DEMO.MDD");
  EXPECT_TRUE(query.Modified()) << "the query now names the model where it is";
}

TEST_F(RelocationTest, TheQuestionOffersToBrowseForTheFileAndTheFileChosenIsLoaded) {
  fs::create_directories(temp_ / "archive");
  fs::rename(InstallDir() + "/DEMO.MDD", temp_ / "archive/VENTES-2025.MDD");
  bool located = false;
  WhenModal("mbRelocate", [this, &located](QWidget& question) {
    auto& box = static_cast<QMessageBox&>(question);
    EXPECT_EQ(box.standardButtons(), QMessageBox::Yes | QMessageBox::No);
    std::string text = ToStdString(box.text());
    // The question's text has three lines: the missing path, the not-found sentence, and the
    // question.
    EXPECT_EQ(text, InstallDir() + "/DEMO.MDD\n" + Translate("Le fichier requis est introuvable.") +
                        "\n" +
                        Translate("Il a pu être renommé, déplacé ou supprimé. Voulez-vous le "
                                  "relocaliser ?"));
    SaveScreenshot(question, "Relocate");
    // The locate dialog opens from the Yes click, so its handler is registered before that click.
    WhenModal("dlgLocateFile", [this, &located](QWidget& widget) {
      located = true;
      auto& dialog = static_cast<QFileDialog&>(widget);
      EXPECT_EQ(dialog.windowTitle(), ToQString(TranslateFormat("Localiser %s", "DEMO.MDD")));
      // The dialog starts in the missing file's folder, with the missing file's name prefilled and
      // a filter built from its extension.
      EXPECT_EQ(ToStdString(dialog.directory().absolutePath()), InstallDir())
          << "the missing file's folder";
      EXPECT_EQ(dialog.findChild<QLineEdit*>("fileNameEdit")->text(), "DEMO.MDD");
      EXPECT_EQ(dialog.nameFilters(), QStringList{"(*.MDD)"});
      SaveScreenshot(dialog, "Relocate-Locate");
      EnterFileName(dialog, ToQString(temp_ / "archive/VENTES-2025.MDD"));
    });
    ClickMessageButton(question, QMessageBox::Yes);
  });
  TMxQuery& query = LoadQuery(temp_ / "queries/VENTES.MQR");
  EXPECT_TRUE(located);
  EXPECT_EQ(relocations_, 1);
  // A file chosen under another name in another folder becomes the query's data model.
  EXPECT_EQ(query.DataModel()->FileName(), temp_ / "archive/VENTES-2025.MDD");
  EXPECT_TRUE(query.Modified());
}

TEST_F(RelocationTest, NoLeavesTheFileMissing) {
  fs::remove(InstallDir() + "/DEMO.MDD");
  WhenModal("mbRelocate", [](QWidget& question) { ClickMessageButton(question, QMessageBox::No); });
  // Answering No makes LoadQuery throw EMxFileNotFound after exactly one relocation request.
  EXPECT_THROW(LoadQuery(temp_ / "queries/VENTES.MQR"), EMxFileNotFound);
  EXPECT_EQ(relocations_, 1);
}

TEST_F(RelocationTest, CancellingTheFileDialogLeavesTheFileMissing) {
  fs::remove(InstallDir() + "/DEMO.MDD");
  WhenModal("mbRelocate", [](QWidget& question) {
    WhenModal("dlgLocateFile", [](QWidget& dialog) { QTest::keyClick(&dialog, Qt::Key_Escape); });
    ClickMessageButton(question, QMessageBox::Yes);
  });
  // Escaping the locate dialog ends the same way as No: the file stays missing and the load
  // throws.
  EXPECT_THROW(LoadQuery(temp_ / "queries/VENTES.MQR"), EMxFileNotFound);
}

}  // namespace
}  // namespace sorbelin::testing
