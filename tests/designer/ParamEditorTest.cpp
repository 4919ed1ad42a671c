// The prompt dialog of a query, as its author designs it and as a user answers it: the
// grid and caption rules, the design check, what each kind of control answers, where the
// prompt window puts its buttons, and the parameter editor's tools, drags, keys and
// OK / Cancel on the demo query.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <memory>
#include <string>
#include <vector>

#include "datamodel/MxParams.h"
#include "designer/DialogDesign.h"
#include "designer/ParamEditor.h"
#include "designer/ParamPrompter.h"
#include "designer/PromptDesignSurface.h"
#include "query/MxQuery.h"
#include "tests/designer/FormulaEditorTestSupport.h"
#include "tests/designer/dialogs/DemoTestSupport.h"
#include "tests/framework/StreamTestSupport.h"

namespace sorbelin::testing {
namespace {

using formula_window::Click;
using formula_window::Control;

// Copies a control's Answers list into a vector, so each expectation can compare a whole list of
// answers, order included, with EXPECT_EQ.
std::vector<std::string> Answers(const TMxParamControl& control) {
  std::vector<std::string> answers;
  for (int i = 0; i < control.Answers.Count(); ++i) answers.push_back(control.Answers[i]);
  return answers;
}

// Appends a control to the list and fills it from the arguments. A table id of -1 together with
// the given values makes it a list of typed values, as the design check's cases treat it, and the
// rectangle becomes its design position and size. The returned reference lets the fixture chain a
// caption or multi-selection onto the new control.
TMxParamControl& AddControl(TMxParamControlList& list, TDlgControlKind kind,
                            const std::string& param, const std::vector<std::string>& values,
                            TDesignRect at) {
  TMxParamControl& control = *list.Add();
  control.SetKind(kind);
  control.SetParamName(param);
  control.SetTableId(-1);
  for (const std::string& value : values) control.EditValues().Add(value);
  control.SetDesignX(at.Left);
  control.SetDesignY(at.Top);
  control.SetDesignW(at.Width);
  control.SetDesignH(at.Height);
  return control;
}

// Mouse events as a user's hand gives them: the left button held during the moves.
void SendMouse(QWidget& widget, QEvent::Type type, QPoint at, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers modifiers = {}) {
  const QPointF local(at);
  // The event's own button is always the left one, while buttons carries what is held down; a
  // release passes NoButton there, as a real release reports no button still down.
  QMouseEvent event(type, local, widget.mapToGlobal(local), Qt::LeftButton, buttons, modifiers);
  QApplication::sendEvent(&widget, &event);
}
// A drag between two points of the widget's parent: the widget may move under the hand
// on the way, as a frame being dragged does.
void Drag(QWidget& widget, QPoint from, QPoint to) {
  // Each point is mapped into the widget's coordinates only when its event is sent. Once the first
  // move has shifted a dragged frame, the later points are still measured from where the frame now
  // stands. The midpoint move makes the drag arrive in two steps rather than one jump.
  SendMouse(widget, QEvent::MouseButtonPress, widget.mapFromParent(from), Qt::LeftButton);
  SendMouse(widget, QEvent::MouseMove, widget.mapFromParent((from + to) / 2), Qt::LeftButton);
  SendMouse(widget, QEvent::MouseMove, widget.mapFromParent(to), Qt::LeftButton);
  SendMouse(widget, QEvent::MouseButtonRelease, widget.mapFromParent(to), Qt::NoButton);
}

// Puts a widget's geometry into the design rectangle type, so it compares with design values
// directly.
TDesignRect Rect(const QRect& rect) { return {rect.x(), rect.y(), rect.width(), rect.height()}; }

// ================================================================ rules without widgets

TEST(DialogDesignTest, PositionsSnapTowardZeroOnTheGrid) {
  // The grid is six pixels: 13 becomes 12 and 59 becomes 54. Negatives also move toward zero, so
  // -7 becomes -6 rather than -12, and -1 becomes 0.
  const std::vector<std::pair<int, int>> cases = {{0, 0},  {5, 0},   {6, 6},   {13, 12},
                                                  {-1, 0}, {-7, -6}, {59, 54}, {60, 60}};
  for (const auto& [value, snapped] : cases) EXPECT_EQ(SnapToDesignGrid(value), snapped) << value;
}

TEST(DialogDesignTest, ACaptionStandsFivePixelsFromItsControl) {
  const TDesignRect control{100, 50, 120, 20};
  const TDesignRect size{0, 0, 40, 14};
  // Left: 100 - 5 - 40 = 55, keeping the control's top of 50. Right: 100 + 120 + 5 = 225. Top: 50
  // - 5 - 14 = 31. Bottom: 50 + 20 + 5 = 75; both top and bottom keep the control's left of 100.
  EXPECT_EQ(CaptionBounds(caLeft, control, size), (TDesignRect{55, 50, 40, 14}));
  EXPECT_EQ(CaptionBounds(caRight, control, size), (TDesignRect{225, 50, 40, 14}));
  EXPECT_EQ(CaptionBounds(caTop, control, size), (TDesignRect{100, 31, 40, 14}));
  EXPECT_EQ(CaptionBounds(caBottom, control, size), (TDesignRect{100, 75, 40, 14}));
}

TEST(DialogDesignTest, FramesMoveWholeOrByOneBorder) {
  const TDesignRect frame{60, 30, 120, 36};
  // With no border grabbed, both offsets move the frame and its size stays 120 by 36.
  EXPECT_EQ(DragFrame(frame, fbNone, 12, -6), (TDesignRect{72, 24, 120, 36}));
  // from the left or the top, the opposite border stays where it was
  const TDesignRect fromLeft = DragFrame(frame, fbLeft, -18, 0);
  EXPECT_EQ(fromLeft, (TDesignRect{42, 30, 138, 36}));
  EXPECT_EQ(fromLeft.Right(), frame.Right());
  // Top and right together: the top goes from 30 to 36, so the height drops to 30 with the bottom
  // kept at 66, and the right border moves 6, widening the frame to 126 from an unchanged left.
  EXPECT_EQ(DragFrame(frame, fbTop | fbRight, 6, 6), (TDesignRect{60, 36, 126, 30}));
  EXPECT_EQ(DragFrame(frame, fbBottom, 0, 12), (TDesignRect{60, 30, 120, 48}));
  // never smaller than a one-square control inside its grab margins
  EXPECT_EQ(DragFrame(frame, fbRight, -500, 0).Width, 18);
  // The same floor from the other side: the left border advances only until the width is 18, which
  // puts the left at 180 - 18 = 162.
  const TDesignRect squeezed = DragFrame(frame, fbLeft, 500, 0);
  EXPECT_EQ(squeezed.Width, 18);
  EXPECT_EQ(squeezed.Right(), frame.Right());
}

// DesignProblem gives the message to show for a control, or an empty string when its design is
// complete; the cases try each kind against a parameter list holding only Ville.
TEST(DialogDesignTest, TheCheckSaysWhatEachControlLacks) {
  TMxParamList params(nullptr);
  params.Add()->SetName("Ville");
  const std::string noParam =
      "Vous n'avez pas défini de paramètre pour certains composants dans votre fiche de "
      "requête.\nVoulez-vous réassigner un autre paramètre ?";
  const std::string missing =
      "Vous utilisez le paramètre 'Quartier' dans votre fiche de requête.\nCe paramètre "
      "n'existe plus ou a été renommé.\nVoulez-vous réassigner un autre paramètre ?";
  const std::string list =
      "Un paramètre de type liste n'est pas complètement défini.\nVoulez-vous modifier la "
      "définition de ce paramètre ?";
  // Each case builds one control from scratch. A tableId of 0 with no field name is a list source
  // not yet chosen, -1 means typed values, and 4 with a field name reads the list from a table.
  struct Case {
    const char* what;
    TDlgControlKind kind;
    std::string param;
    int tableId;
    std::string fieldName;
    std::vector<std::string> values;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"an edit bound to a parameter", ckEdit, "Ville", 0, "", {}, ""},
      {"names compare without case", ckEdit, "VILLE", 0, "", {}, ""},
      {"an edit bound to nothing", ckEdit, "", 0, "", {}, noParam},
      {"a parameter deleted or renamed", ckCheck, "Quartier", 0, "", {}, missing},
      {"a fresh combo box", ckCombo, "Ville", 0, "", {}, list},
      {"a fresh list box", ckListBox, "Ville", 0, "", {}, list},
      {"a list of typed values without any", ckListBox, "Ville", -1, "", {}, list},
      {"a list of typed values", ckCombo, "Ville", -1, "", {"Paris"}, ""},
      {"a list reading a field", ckCombo, "Ville", 4, "CITY", {}, ""},
      {"a radio button without value", ckRadio, "Ville", -1, "", {}, list},
      {"a label needs no parameter", ckLabel, "", 0, "", {}, ""},
      {"nor does a frame", ckBevel, "", 0, "", {}, ""},
  };
  for (const Case& c : cases) {
    TMxParamControl control(nullptr);
    control.SetKind(c.kind);
    control.SetParamName(c.param);
    control.SetTableId(c.tableId);
    control.SetFieldName(c.fieldName);
    for (const std::string& value : c.values) control.EditValues().Add(value);
    // The case's description rides along in the failure output, so a failing row is found by name.
    EXPECT_EQ(DesignProblem(control, params), c.expected) << c.what;
  }
}

// The arguments are the design's width and height, then one button's width and height. Under a
// wide design the height grows by 8 + 25 + 8 to 341; Cancel sits 8 from the right at 400 - 8 - 75
// = 317, and OK another 8 to the left at 234. Beside a high one the width grows by 8 + 75 + 8 to
// 291, with OK 8 from the top and Cancel at 8 + 25 + 8 = 41.
TEST(DialogDesignTest, ThePromptsButtonsGoUnderAWideDesignAndBesideAHighOne) {
  const TPrompterLayout wide = PrompterLayout(400, 300, 75, 25);
  EXPECT_EQ(wide.ClientWidth, 400);
  EXPECT_EQ(wide.ClientHeight, 341);
  EXPECT_EQ(wide.Cancel, (TDesignRect{317, 308, 75, 25}));
  EXPECT_EQ(wide.Ok, (TDesignRect{234, 308, 75, 25}));
  const TPrompterLayout high = PrompterLayout(200, 300, 75, 25);
  EXPECT_EQ(high.ClientWidth, 291);
  EXPECT_EQ(high.ClientHeight, 300);
  EXPECT_EQ(high.Ok, (TDesignRect{208, 8, 75, 25}));
  EXPECT_EQ(high.Cancel, (TDesignRect{208, 41, 75, 25}));
  // small designs still hold three buttons' room
  const TPrompterLayout small = PrompterLayout(100, 50, 75, 25);
  EXPECT_EQ(small.ClientWidth, 257);
  EXPECT_EQ(small.ClientHeight, 91);
  const TPrompterLayout square = PrompterLayout(60, 60, 75, 25);
  EXPECT_EQ(square.ClientHeight, 107) << "as high as wide: beside";
  EXPECT_EQ(square.ClientWidth, 151);
}

// ================================================================ the prompt window

class PromptWindowTest : public ::testing::Test {
 protected:
  // The design is 420 by 260 and holds one control of each answering kind plus a label, in a fixed
  // order. The tests reach each widget by that index, so inserting or reordering a control here
  // shifts every Widget call below. The edit's caption is set last, through its index, once the
  // list is filled.
  PromptWindowTest() : controls_(nullptr) {
    controls_.DesignW = 420;
    controls_.DesignH = 260;
    AddControl(controls_, ckEdit, "Ville", {"Paris"}, {96, 12, 180, 33});
    AddControl(controls_, ckListBox, "Produits", {"Vis", "Ecrou", "Rondelle"}, {96, 54, 180, 90})
        .SetAllowMultiSelect(true);
    AddControl(controls_, ckCheck, "Remise", {"0", "1"}, {96, 150, 180, 30})
        .SetCaption("Avec remise");
    AddControl(controls_, ckRadio, "Mode", {"Express", "Urgent"}, {96, 180, 180, 30})
        .SetCaption("Livraison express");
    AddControl(controls_, ckCombo, "Pays", {"France", "Belgique"}, {96, 210, 180, 36});
    AddControl(controls_, ckLabel, "", {}, {282, 12, 120, 30}).SetCaption("Choisissez");
    controls_.Items(0)->SetCaption("Ville :");
  }
  // Fetches the widget built for the control at index, in list order, and casts it to the expected
  // Qt class. A control of another kind throws, so the test stops with the index named instead of
  // dereferencing null.
  template <typename T>
  T& Widget(TfmParamPrompter& prompter, int index) {
    auto* widget =
        qobject_cast<T*>(prompter.Builder().Visuals()[static_cast<size_t>(index)]->RealControl());
    if (!widget) throw std::runtime_error("control " + std::to_string(index) + " of another kind");
    return *widget;
  }
  // The list the prompters read their controls from and write their answers back into; each test
  // builds its own prompter over it.
  TMxParamControlList controls_;
};

TEST_F(PromptWindowTest, EachKindOfControlAnswersWhatTheUserChose) {
  TfmParamPrompter prompter(nullptr, "Ventes", true, controls_);
  prompter.show();
  EXPECT_EQ(prompter.windowTitle(), "Ventes");

  // untouched: the edit's initial value, the check box's unchecked value, the combo's
  // first value; nothing from the list and the radio button
  prompter.WriteAnswers(controls_);
  EXPECT_EQ(Answers(*controls_.Items(0)), std::vector<std::string>{"Paris"});
  EXPECT_TRUE(Answers(*controls_.Items(1)).empty());
  EXPECT_EQ(Answers(*controls_.Items(2)), std::vector<std::string>{"0"});
  EXPECT_TRUE(Answers(*controls_.Items(3)).empty());
  EXPECT_EQ(Answers(*controls_.Items(4)), std::vector<std::string>{"France"});
  EXPECT_TRUE(Answers(*controls_.Items(5)).empty()) << "a label answers nothing";

  Retype(Widget<QLineEdit>(prompter, 0), "Lyon");
  auto& list = Widget<QListWidget>(prompter, 1);
  // The third line is clicked first and the first is added with Control, so the order expected
  // below comes from the list, not from the clicks.
  ClickLine(list, 2);
  ClickLine(list, 0, Qt::ControlModifier);
  QTest::mouseClick(&Widget<QCheckBox>(prompter, 2), Qt::LeftButton);
  // Once checked, the radio button answers every one of its values, Express and Urgent. The check
  // box answers one value only, its second once checked and its first while unchecked.
  QTest::mouseClick(&Widget<QRadioButton>(prompter, 3), Qt::LeftButton);
  // The combo's choice is set directly; index 1 is Belgique, its second value.
  Widget<QComboBox>(prompter, 4).setCurrentIndex(1);
  prompter.WriteAnswers(controls_);
  EXPECT_EQ(Answers(*controls_.Items(0)), std::vector<std::string>{"Lyon"});
  EXPECT_EQ(Answers(*controls_.Items(1)), (std::vector<std::string>{"Vis", "Rondelle"}))
      << "in line order";
  EXPECT_EQ(Answers(*controls_.Items(2)), std::vector<std::string>{"1"});
  EXPECT_EQ(Answers(*controls_.Items(3)), (std::vector<std::string>{"Express", "Urgent"}));
  EXPECT_EQ(Answers(*controls_.Items(4)), std::vector<std::string>{"Belgique"});

  // every line chosen restricts nothing
  list.setFocus();
  // Control+A selects all three lines; the assertion makes sure the keys did so before the empty
  // answer is checked.
  QTest::keyClick(&list, Qt::Key_A, Qt::ControlModifier);
  ASSERT_EQ(list.selectedItems().size(), 3);
  prompter.WriteAnswers(controls_);
  EXPECT_TRUE(Answers(*controls_.Items(1)).empty());
}

TEST_F(PromptWindowTest, ControlsStandWhereTheAuthorPutThem) {
  TfmParamPrompter prompter(nullptr, "Ventes", true, controls_);
  prompter.show();
  for (int i = 0; i < controls_.Count(); ++i) {
    const TMxParamControl& control = *controls_.Items(i);
    const TVParamControl& visual = *prompter.Builder().Visuals()[static_cast<size_t>(i)];
    // Each widget sits six pixels inside its design rectangle on every side: the edit's {96, 12,
    // 180, 33} becomes {102, 18, 168, 21}.
    EXPECT_EQ(Rect(visual.RealControl()->geometry()),
              (TDesignRect{control.DesignX() + 6, control.DesignY() + 6, control.DesignW() - 12,
                           control.DesignH() - 12}))
        << i;
  }
  // the edit's caption stands at its left, its right edge 5 pixels from the edit
  const QLabel* caption = prompter.Builder().Visuals()[0]->CaptionLabel();
  ASSERT_NE(caption, nullptr);
  EXPECT_EQ(caption->text(), "Ville :");
  // QRect::right() is the last pixel column, so right() + 1 is the caption's right edge. 102 is
  // the edit's left after the six-pixel inset, and the top of 18 is the edit's own top, as a left
  // caption keeps it.
  EXPECT_EQ(caption->geometry().right() + 1, 102 - 5);
  EXPECT_EQ(caption->geometry().top(), 18);
  EXPECT_EQ(prompter.Builder().Visuals()[2]->CaptionLabel(), nullptr)
      << "a check box shows its caption itself";
  // reading the answers changed nothing of what the query stores
  TMxParamControlList copy(nullptr);
  // Assign fills a separate list from controls_, and the serialised forms of the two must match
  // byte for byte.
  copy.Assign(&controls_);
  EXPECT_EQ(StreamBytes(copy), StreamBytes(controls_));
}

TEST_F(PromptWindowTest, AWideDesignHasItsButtonsUnderItAHighOneBesideIt) {
  {
    TfmParamPrompter prompter(nullptr, "Ventes", true, controls_);
    prompter.show();
    auto& ok = Control<QPushButton>(prompter, "btOk");
    auto& cancel = Control<QPushButton>(prompter, "btCancel");
    // 420 by 260 is wider than high, so the buttons go below the design; the window keeps the
    // design's width because 420 exceeds the 257 that three buttons need.
    EXPECT_GE(ok.y(), controls_.DesignH);
    EXPECT_EQ(ok.y(), cancel.y());
    EXPECT_LT(ok.x(), cancel.x());
    EXPECT_EQ(prompter.width(), controls_.DesignW);
    SaveScreenshot(prompter, "TfmParamPrompter");
  }
  // 300 by 300 is as high as wide, which puts the buttons beside the design; 300 is above the 107
  // that three stacked buttons need, so the window keeps the design's height.
  controls_.DesignW = 300;
  controls_.DesignH = 300;
  TfmParamPrompter prompter(nullptr, "Ventes", true, controls_);
  prompter.show();
  auto& ok = Control<QPushButton>(prompter, "btOk");
  auto& cancel = Control<QPushButton>(prompter, "btCancel");
  EXPECT_GE(ok.x(), 300);
  EXPECT_EQ(ok.x(), cancel.x());
  EXPECT_LT(ok.y(), cancel.y());
  EXPECT_EQ(prompter.height(), 300);
}

TEST_F(PromptWindowTest, ThePromptAnswersEvenWhenCancelled) {
  TServicesScope services;
  // With Prompt set to PromptParamControls, PromptValues opens the prompter window, and the
  // handler given to WhenModal plays the user once the window named fmParamPrompter is shown
  // modally.
  Services().Prompt = PromptParamControls;
  WhenModal("fmParamPrompter", [](QWidget& window) {
    Retype(*window.findChild<QLineEdit*>(), "Nantes");
    Click(window, "btOk");
  });
  // OK makes PromptValues return true, and the retyped city becomes the edit's answer.
  EXPECT_TRUE(controls_.PromptValues(nullptr, "Ventes", true));
  EXPECT_EQ(Answers(*controls_.Items(0)), std::vector<std::string>{"Nantes"});

  WhenModal("fmParamPrompter", [](QWidget& window) {
    Retype(*window.findChild<QLineEdit*>(), "Brest");
    Click(window, "btCancel");
  });
  // Cancel makes it return false, yet the edit's answer still becomes the city typed before
  // cancelling.
  EXPECT_FALSE(controls_.PromptValues(nullptr, "Ventes", true));
  EXPECT_EQ(Answers(*controls_.Items(0)), std::vector<std::string>{"Brest"});
}

// A date parameter's answer is typed in one form, whatever the locale: the entry shows it,
// and OK refuses another with the form expected, keeping the prompt open on the entry.
TEST_F(PromptWindowTest, ADateAnswerIsTypedInTheFormTheEntryShows) {
  TServicesScope services;
  Services().Prompt = PromptParamControls;
  TRecordingMessages messages;
  // With no edit values the entry starts empty, so its placeholder is what shows the expected
  // form.
  controls_.Items(0)->AnswerType = 'D';  // as the query marks the controls of date parameters
  controls_.Items(0)->EditValues().Clear();
  WhenModal("fmParamPrompter", [&messages](QWidget& window) {
    auto& edit = *window.findChild<QLineEdit*>();
    EXPECT_EQ(edit.placeholderText(), "jj/mm/aaaa");
    // Written month first, the date puts 13 where jj/mm/aaaa expects the month. OK must then leave
    // the window open, record one warning naming the typed text and the form, and give the focus
    // back to the entry.
    Retype(edit, "06/13/2021");
    Click(window, "btOk");
    EXPECT_TRUE(window.isVisible()) << "a date in another form was taken";
    EXPECT_EQ(messages.warnings,
              std::vector<std::string>{"La date 06/13/2021 doit être de la forme jj/mm/aaaa"});
    EXPECT_EQ(window.focusWidget(), &edit);
    Retype(edit, "13/06/2021");
    Click(window, "btOk");
  });
  // The second, well-formed date lets OK close the prompt, and the answer keeps the text exactly
  // as typed.
  EXPECT_TRUE(controls_.PromptValues(nullptr, "Ventes", true));
  EXPECT_EQ(Answers(*controls_.Items(0)), std::vector<std::string>{"13/06/2021"});
}

// ================================================================ the parameter editor//
// ================================================================ the parameter editor

class ParamEditorTest : public DemoTest {
 protected:
  // The demo query is loaded after its reference tables. The properties handler counts each
  // opening. With configure_ false it refuses and leaves the control as placed. Otherwise it turns
  // the control into a list of typed values, Paris and Lyon, which satisfies the design check, and
  // reports the change through Changed before accepting.
  void SetUp() override {
    DemoTest::SetUp();
    LoadQueryReferenceTables();
    LoadDemoQuery();
    // the properties stand-in configures a list as typed values, the way the dialog does
    dialogs_.EditControlProperties = [this](QWidget&, TMxParamControl& control, TMxParamList&,
                                            TMxDataModel*) {
      ++propertiesShown_;
      if (!configure_) return false;
      control.SetTableId(-1);
      control.EditValues().Add("Paris");
      control.EditValues().Add("Lyon");
      control.Changed();
      return true;
    };
  }
  void TearDown() override {
    DemoTest::TearDown();
    SetQueryGlobal(nullptr);
  }
  // The editor gets the query's data model, parameter controls, parameters and the fixture's
  // dialogs. The tests show that its edits reach the query only through WriteBack after OK. The
  // window is shown so that clicks and focus work.
  std::unique_ptr<TfmParamEditor> OpenEditor() {
    auto editor = std::make_unique<TfmParamEditor>(query_->DataModel(), *query_->ParamControls,
                                                   *query_->Params, dialogs_);
    editor->show();
    return editor;
  }
  // Returns the design frame of the control at index; the drag tests compare its geometry with
  // DesignX and DesignY directly.
  static QWidget& Frame(TfmParamEditor& editor, int index) {
    return *editor.Builder().Visuals()[static_cast<size_t>(index)];
  }
  static void ClickSurface(TfmParamEditor& editor, QPoint at) {
    // The point is in the surface's own coordinates, which the placement tests find equal to
    // design coordinates before snapping.
    QTest::mouseClick(editor.Builder().Surface(), Qt::LeftButton, {}, at);
  }
  // Triggers each action on the tbTools bar whose object name matches; an unknown name triggers
  // nothing and leaves the tool as it was.
  static void ChooseTool(TfmParamEditor& editor, const char* name) {
    auto& toolBar = Control<QToolBar>(editor, "tbTools");
    for (QAction* action : toolBar.actions())
      if (action->objectName() == name) action->trigger();
  }
  int propertiesShown_ = 0;
  // the dialogs the editor opens: stand-ins the tests set
  TParamDesignDialogs dialogs_;
  bool configure_ = true;
};

TEST_F(ParamEditorTest, OpensOnTheQuerysParametersAndDialogAndOkKeepsThemAsTheyWere) {
  // The query's controls and parameters are serialised before opening, so that OK followed by
  // WriteBack can be shown to change neither byte.
  const std::vector<uint8_t> controlsBefore = StreamBytes(*query_->ParamControls);
  const std::vector<uint8_t> paramsBefore = StreamBytes(*query_->Params);
  auto editor = OpenEditor();
  EXPECT_EQ(editor->windowTitle(), "Editeur de Paramètres");
  auto& params = Control<QListWidget>(*editor, "lbParams");
  ASSERT_EQ(params.count(), 1);
  EXPECT_EQ(params.item(0)->text(), "Ville");
  EXPECT_FALSE(Control<QPushButton>(*editor, "btModify").isEnabled()) << "none selected";
  ClickLine(params, 0);
  EXPECT_TRUE(Control<QPushButton>(*editor, "btDelete").isEnabled());
  ASSERT_EQ(editor->Builder().Visuals().size(), 1u);
  // The demo's only control is an edit bound to Ville, in a 360 by 60 design; the room checked
  // below adds six pixels on each side of the design.
  EXPECT_EQ(Rect(Frame(*editor, 0).geometry()), (TDesignRect{114, 12, 212, 33}));
  EXPECT_EQ(editor->Builder().DesignSize(), QSize(360, 60));
  EXPECT_GE(editor->Builder().Room().width(), 360 + 12) << "room for the dialog and its edges";
  EXPECT_GE(editor->Builder().Room().height(), 60 + 12);
  // a larger window is no larger dialog
  editor->resize(editor->size() + QSize(200, 150));

  // While this watch lives, OK must open no modal window, so a complete design passes the check
  // silently.
  ModalWatch none = ModalWatch::NoneExpected();
  Click(*editor, "btOk");
  EXPECT_EQ(editor->result(), QDialog::Accepted);
  editor->WriteBack(*query_->ParamControls, *query_->Params);
  EXPECT_EQ(StreamBytes(*query_->ParamControls), controlsBefore);
  EXPECT_EQ(StreamBytes(*query_->Params), paramsBefore);
}

TEST_F(ParamEditorTest, AToolClickPlacesAControlBoundToTheSelectedParameter) {
  // The properties handler will refuse, so the combo stays without a list source and fails the
  // check.
  configure_ = false;
  auto editor = OpenEditor();
  // Selecting Ville first is what binds the placed control to it.
  ClickLine(Control<QListWidget>(*editor, "lbParams"), 0);
  ChooseTool(*editor, "sbCombo");
  EXPECT_EQ(editor->Tool(), ckCombo);
  // The click at (100, 101) snaps to (96, 96) on the six-pixel grid, which becomes the combo's
  // design position; afterwards the selection tool returns and the new frame is the one selected.
  ClickSurface(*editor, {100, 101});
  EXPECT_EQ(propertiesShown_, 1) << "its properties open at once";
  EXPECT_EQ(editor->Tool(), 0) << "back to selection";
  TMxParamControlList& controls = editor->Builder().Controls();
  ASSERT_EQ(controls.Count(), 2);
  const TMxParamControl& combo = *controls.Items(1);
  EXPECT_EQ(combo.Kind(), ckCombo);
  EXPECT_EQ(combo.ParamName(), "Ville");
  EXPECT_EQ(combo.DesignX(), 96);
  EXPECT_EQ(combo.DesignY(), 96);
  EXPECT_GT(combo.DesignW(), 12);
  EXPECT_EQ(editor->Builder().FirstSelected(), editor->Builder().Visuals()[1]);

  // a combo box never configured fails the check: OK is refused while the author says No
  WhenMessageBox([](QWidget& box) {
    EXPECT_NE(box.findChild<QLabel*>("qt_msgbox_label")
                  ->text()
                  .indexOf("Un paramètre de type liste n'est pas complètement défini."),
              -1);
    // No keeps the editor open without reopening the properties, as the count still at 1 shows.
    ClickMessageButton(box, QMessageBox::No);
  });
  Click(*editor, "btOk");
  EXPECT_TRUE(editor->isVisible());
  EXPECT_EQ(propertiesShown_, 1);

  // Yes opens its properties, which complete it; then OK closes
  configure_ = true;
  WhenMessageBox([](QWidget& box) { ClickMessageButton(box, QMessageBox::Yes); });
  // Yes opens the properties a second time, and the handler now completes the combo. Only the next
  // OK, finding nothing to report, closes the editor. The two values written back are Paris and
  // Lyon from the handler.
  Click(*editor, "btOk");
  EXPECT_EQ(propertiesShown_, 2);
  EXPECT_TRUE(editor->isVisible()) << "a message was shown: the check goes round once more";
  Click(*editor, "btOk");
  EXPECT_FALSE(editor->isVisible());
  editor->WriteBack(*query_->ParamControls, *query_->Params);
  ASSERT_EQ(query_->ParamControls->Count(), 2);
  EXPECT_EQ(query_->ParamControls->Items(1)->Values().Count(), 2);
}

TEST_F(ParamEditorTest, ADeletedParameterLeavesItsControlsToTheCheck) {
  auto editor = OpenEditor();
  ClickLine(Control<QListWidget>(*editor, "lbParams"), 0);
  // Deleting Ville removes it from the editor's working parameters only; the edit control stays
  // bound to the name that is gone.
  Click(*editor, "btDelete");
  EXPECT_EQ(Control<QListWidget>(*editor, "lbParams").count(), 0);
  EXPECT_EQ(editor->WorkingParams().Count(), 0);
  EXPECT_EQ(query_->Params->Count(), 1) << "the query's own list waits for OK";
  WhenMessageBox([](QWidget& box) {
    EXPECT_NE(box.findChild<QLabel*>("qt_msgbox_label")
                  ->text()
                  .indexOf("Vous utilisez le paramètre 'Ville' dans votre fiche de requête."),
              -1);
    ClickMessageButton(box, QMessageBox::Cancel);
  });
  // The check now names Ville as missing, and Cancel in the message keeps the editor open.
  Click(*editor, "btOk");
  EXPECT_TRUE(editor->isVisible());
  // the title bar's close is refused as well; Cancel is not
  WhenMessageBox([](QWidget& box) { ClickMessageButton(box, QMessageBox::Cancel); });
  // Closing from the title bar runs the same check, answered Cancel again, so the window stays;
  // btCancel rejects without any check.
  editor->close();
  EXPECT_TRUE(editor->isVisible());
  Click(*editor, "btCancel");
  EXPECT_FALSE(editor->isVisible());
  EXPECT_EQ(editor->result(), QDialog::Rejected);
}

TEST_F(ParamEditorTest, NewParametersAreNamedAndTypedInTheirDialog) {
  std::vector<std::string> shown;
  bool confirm = true;
  // The type dialog records the name it receives, renames the parameter to Montant minimum with a
  // numeric type, and returns confirm as the author's answer.
  dialogs_.EditParamType = [&](QWidget&, std::string& name, TParamType& type) {
    shown.push_back(name);
    name = "Montant minimum";
    type = ptNumeric;
    return confirm;
  };
  auto editor = OpenEditor();
  Click(*editor, "btNew");
  auto& params = Control<QListWidget>(*editor, "lbParams");
  ASSERT_EQ(params.count(), 2);
  EXPECT_EQ(params.currentItem()->text(), "Montant minimum");
  const TMxParam& added = *editor->WorkingParams().Items(1);
  EXPECT_EQ(added.ParamType, ptNumeric);
  // The new parameter gets an id distinct from Ville's.
  EXPECT_NE(added.Id(), editor->WorkingParams().Items(0)->Id());
  // a cancelled new parameter is not kept
  confirm = false;
  Click(*editor, "btNew");
  EXPECT_EQ(params.count(), 2);
  EXPECT_EQ(editor->WorkingParams().Count(), 2);
  // a double-click modifies
  confirm = true;
  DoubleClickLine(params, 0);
  // Both New clicks open the dialog with an empty name, while the double-click passes Ville's
  // current name; confirming renames that first line.
  EXPECT_EQ(shown, (std::vector<std::string>{"", "", "Ville"}));
  EXPECT_EQ(params.item(0)->text(), "Montant minimum");
}

TEST_F(ParamEditorTest, SelectedControlsMoveTogetherAndResizeFromTheirBorders) {
  auto editor = OpenEditor();
  TDialogBuilder& builder = editor->Builder();
  // PlaceControl puts a check box bound to Ville at design (30, 102), a point already on the grid,
  // and keeps it as given.
  builder.PlaceControl(30, 102, ckCheck, "Ville");
  TMxParamControl& edit = *builder.Controls().Items(0);
  TMxParamControl& check = *builder.Controls().Items(1);
  EXPECT_EQ(check.DesignX(), 30);
  EXPECT_EQ(check.DesignY(), 102);
  QWidget& editFrame = Frame(*editor, 0);
  QWidget& checkFrame = Frame(*editor, 1);
  QTest::mouseClick(&editFrame, Qt::LeftButton, {}, editFrame.rect().center());
  // Shift on the press adds the check box to the selection that the plain click on the edit
  // started.
  SendMouse(checkFrame, QEvent::MouseButtonPress, checkFrame.rect().center(), Qt::LeftButton,
            Qt::ShiftModifier);
  SendMouse(checkFrame, QEvent::MouseButtonRelease, checkFrame.rect().center(), Qt::NoButton);
  ASSERT_EQ(builder.SelectedVisuals().size(), 2u);

  // the grabbed point follows the hand by whole squares of the grid: (214, 22) to
  // (234, 35) is (210, 18) to (234, 30) on the grid, 24 across and 12 down
  const QPoint grabbed = editFrame.geometry().topLeft() + QPoint(100, 10);
  ASSERT_EQ(grabbed, QPoint(214, 22));
  // Both selected controls move by the same 24 and 12: the edit from (114, 12) to (138, 24) and
  // the check box from (30, 102) to (54, 114), with its frame following.
  Drag(editFrame, grabbed, grabbed + QPoint(20, 13));
  EXPECT_EQ((TDesignRect{edit.DesignX(), edit.DesignY(), edit.DesignW(), edit.DesignH()}),
            (TDesignRect{138, 24, 212, 33}));
  EXPECT_EQ(check.DesignX(), 54);
  EXPECT_EQ(check.DesignY(), 114);
  EXPECT_EQ(Rect(checkFrame.geometry()).Left, 54);

  // from the left border's handle, the right border stays; a click on the empty surface
  // first, as a click on a control of the group keeps the group
  ClickSurface(*editor, {390, 290});
  EXPECT_TRUE(builder.SelectedVisuals().empty());
  QTest::mouseClick(&editFrame, Qt::LeftButton, {}, editFrame.rect().center());
  ASSERT_EQ(builder.SelectedVisuals().size(), 1u);
  const int right = edit.DesignX() + edit.DesignW();
  // The handle point is two pixels inside the frame's left side, at half its height. Pulling it 12
  // to the left moves the left border from 138 to 126 and widens the edit by 12.
  const QPoint handle = editFrame.geometry().topLeft() + QPoint(2, editFrame.height() / 2);
  Drag(editFrame, handle, handle - QPoint(12, 0));
  EXPECT_EQ(edit.DesignX(), 126);
  EXPECT_EQ(edit.DesignX() + edit.DesignW(), right);
  // The real control stays inset by six pixels: left 126 + 6 = 132, top 24 + 6 = 30, height 33 -
  // 12 = 21.
  EXPECT_EQ(Rect(builder.Visuals()[0]->RealControl()->geometry()),
            (TDesignRect{132, 30, edit.DesignW() - 12, 21}));

  // Delete takes the selected controls away, wherever the focus is
  editor->activateWindow();
  // The window is made active, and its activation awaited, so the Delete key reaches the editor
  // while the list holds the focus.
  ASSERT_TRUE(QTest::qWaitForWindowActive(editor.get()));
  Control<QListWidget>(*editor, "lbParams").setFocus();
  QTest::keyClick(&Control<QListWidget>(*editor, "lbParams"), Qt::Key_Delete);
  ASSERT_EQ(builder.Controls().Count(), 1);
  // The same check box object remains, now first in the list.
  EXPECT_EQ(builder.Controls().Items(0), &check);
}

TEST_F(ParamEditorTest, TheDialogIsSizedByDraggingTheEdgesOfItsArea) {
  auto editor = OpenEditor();
  QWidget& surface = *editor->Builder().Surface();
  // the corner, from (360, 60) to (301, 125): 300 by 120 on the grid
  Drag(surface, surface.mapToParent(QPoint(361, 61)), surface.mapToParent(QPoint(301, 125)));
  EXPECT_EQ(editor->Builder().DesignSize(), QSize(300, 120));
  // the bottom edge alone; never below six squares
  Drag(surface, surface.mapToParent(QPoint(100, 121)), surface.mapToParent(QPoint(100, 3)));
  EXPECT_EQ(editor->Builder().DesignSize(), QSize(300, 36));
  EXPECT_TRUE(editor->Builder().Controls().Count() == 1) << "no control placed by these drags";
  Click(*editor, "btOk");
  editor->WriteBack(*query_->ParamControls, *query_->Params);
  // WriteBack carries the design size into the query's control list.
  EXPECT_EQ(query_->ParamControls->DesignW, 300);
  EXPECT_EQ(query_->ParamControls->DesignH, 36);
}

TEST_F(ParamEditorTest, AParameterDroppedWithAControlToolPlacesThatControl) {
  auto editor = OpenEditor();
  QWidget& surface = *editor->Builder().Surface();
  QMimeData data;
  data.setData(kParamMimeType, "Ville");
  ClickLine(Control<QListWidget>(*editor, "lbParams"), 0);
  // Dropping Ville while the selection tool is active places nothing, and the drop is refused.
  EXPECT_EQ(DeliverDrop(data, Qt::CopyAction, surface, QPoint(60, 125)), Qt::IgnoreAction)
      << "the selection tool places nothing";
  ChooseTool(*editor, "sbEdit");
  // With the edit tool, the drop places an edit bound to Ville at the snapped point, (65, 125)
  // becoming (60, 120). Unlike a tool click on the surface, it opens no properties.
  EXPECT_NE(DeliverDrop(data, Qt::CopyAction, surface, QPoint(65, 125)), Qt::IgnoreAction);
  TMxParamControlList& controls = editor->Builder().Controls();
  ASSERT_EQ(controls.Count(), 2);
  EXPECT_EQ(controls.Items(1)->Kind(), ckEdit);
  EXPECT_EQ(controls.Items(1)->ParamName(), "Ville");
  EXPECT_EQ(controls.Items(1)->DesignX(), 60);
  EXPECT_EQ(controls.Items(1)->DesignY(), 120);
  EXPECT_EQ(propertiesShown_, 0);
}

TEST_F(ParamEditorTest, TheTestShowsTheDialogWithoutReadingTheDatabase) {
  Services().Prompt = PromptParamControls;
  auto editor = OpenEditor();
  bool shown = false;
  WhenModal("fmParamPrompter", [&shown](QWidget& window) {
    shown = true;
    EXPECT_EQ(window.windowTitle(), "Aperçu dialogue");
    EXPECT_EQ(window.findChild<QLineEdit*>()->text(), "Paris");
    Click(window, "btCancel");
  });
  // btTest opens the prompter over the editor's design; cancelling it leaves the editor open and
  // the query's own controls without answers.
  Click(*editor, "btTest");
  EXPECT_TRUE(shown);
  EXPECT_TRUE(editor->isVisible());
  EXPECT_EQ(query_->ParamControls->Items(0)->Answers.Count(), 0) << "the query's own controls";

  // a design to look at: a list of typed values and a check box beside the demo's edit
  TDialogBuilder& builder = editor->Builder();
  builder.PlaceControl(90, 60, ckListBox, "Ville");
  // A table id of -1 with the four values added next makes the placed list box a list of typed
  // values.
  builder.Controls().Items(1)->SetTableId(-1);
  for (const char* city : {"Paris", "Lyon", "Marseille", "Lille"})
    builder.Controls().Items(1)->EditValues().Add(city);
  builder.Controls().Items(1)->SetCaption("Villes :");
  TVParamControl& check = *builder.PlaceControl(90, 168, ckCheck, "Ville");
  // The width given at placement is kept so the width after the caption is set, and after growing
  // to it, can be compared with it.
  const int placedWidth = check.Control().DesignW();
  check.Control().SetCaption("Clients fidèles");
  check.Control().EditValues().Add("N");
  check.Control().EditValues().Add("O");
  check.Control().Changed();
  EXPECT_EQ(check.Control().DesignW(), placedWidth) << "a caption given later keeps the size";
  // GrowToCaption widens the check box by more than 40 to fit Clients fidèles, while its left
  // stays at 90.
  check.GrowToCaption();
  EXPECT_GT(check.Control().DesignW(), placedWidth + 40) << "until it is grown to show it";
  EXPECT_EQ(check.Control().DesignX(), 90);
  // The design is set to 432 by 216, both multiples of six, before the screenshot is saved.
  builder.SetDesignSize(QSize(432, 216));
  SaveScreenshot(*editor, "TfmParamEditor");
}

}  // namespace
}  // namespace sorbelin::testing
