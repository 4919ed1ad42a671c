/*
 * Translates the texts of a window and everything it holds, right after the window is built. Only
 * a text that begins with the marker is translated; any other text is left exactly as written.
 * TranslateWidgetTexts collects the window and all of its child widgets, and gathers every action
 * once. It then passes each widget to TranslateWidget, skipping menus, and passes each action to
 * TranslateAction. A hint tooltip may come back as "tooltip|second part"; SplitHint divides it,
 * and its status-line text only fills a status tip that is still empty.
 */
#include "controls/WindowTexts.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSet>
#include <QTabBar>
#include <QTableWidget>
#include <QTextEdit>
#include <QToolBox>
#include <QToolButton>
#include <QTreeWidget>
#include <QWidget>

#include "localisation/LangClient.h"
#include "localisation/MxLang.h"

namespace sorbelin {
namespace {

const QChar kMarker = QLatin1Char('|');

// Only a leading bar counts as the marker, so the separator inside an already translated
// "tooltip|status" hint does not make that text marked.
bool Marked(const QString& text) { return text.startsWith(kMarker); }

// Calls `set` with the translation when `text` is marked; nothing otherwise.
template <typename Setter>
void Translate(const QString& text, Setter&& set) {
  if (Marked(text)) set(TranslatedWindowText(text));
}

// A widget's hint: the tooltip, and the status-line text when the widget has none.
void TranslateHint(QWidget& widget) {
  // The widget's own status tip has already been translated by TranslateWidget, so it is non-empty
  // and the hint's second part cannot replace it. Widgets have no use for a short caption, so that
  // part is dropped.
  if (!Marked(widget.toolTip())) return;
  THint hint = SplitHint(TranslatedWindowText(widget.toolTip()));
  widget.setToolTip(hint.ToolTip);
  if (!hint.StatusTip.isEmpty() && widget.statusTip().isEmpty())
    widget.setStatusTip(hint.StatusTip);
}

void TranslateAction(QAction& action) {
  // the text first: an action without a tooltip of its own shows its text as tooltip
  Translate(action.text(), [&action](const QString& text) { action.setText(text); });
  // The status tip and the What's This text are translated before the tooltip, so that a status
  // tip the action has of its own wins over the second part of the hint.
  Translate(action.statusTip(), [&action](const QString& text) { action.setStatusTip(text); });
  Translate(action.whatsThis(), [&action](const QString& text) { action.setWhatsThis(text); });
  if (Marked(action.toolTip())) {
    THint hint = SplitHint(TranslatedWindowText(action.toolTip()));
    action.setToolTip(hint.ToolTip);
    if (!hint.StatusTip.isEmpty() && action.statusTip().isEmpty())
      action.setStatusTip(hint.StatusTip);
    // For example, a tooltip that translates to "Open the file|*Open" gives the tooltip "Open the
    // file" and the icon text "Open".
    if (!hint.ShortCaption.isEmpty()) action.setIconText(hint.ShortCaption);
  }
}

// Handles every column of the item, then recurses through its children, so the whole subtree below
// a top-level item is covered.
void TranslateItemTexts(QTreeWidgetItem& item) {
  for (int column = 0; column < item.columnCount(); ++column) {
    Translate(item.text(column),
              [&item, column](const QString& text) { item.setText(column, text); });
    Translate(item.toolTip(column),
              [&item, column](const QString& text) { item.setToolTip(column, text); });
  }
  for (int i = 0; i < item.childCount(); ++i) TranslateItemTexts(*item.child(i));
}

void TranslateTableItem(QTableWidgetItem* item) {
  // A table cell or header section that has never been given an item returns null.
  if (!item) return;
  Translate(item->text(), [item](const QString& text) { item->setText(text); });
  Translate(item->toolTip(), [item](const QString& text) { item->setToolTip(text); });
}

// The texts a widget of each kind shows itself; menus are done through their action.
void TranslateWidget(QWidget& widget) {
  Translate(widget.windowTitle(), [&widget](const QString& text) { widget.setWindowTitle(text); });
  Translate(widget.statusTip(), [&widget](const QString& text) { widget.setStatusTip(text); });
  Translate(widget.whatsThis(), [&widget](const QString& text) { widget.setWhatsThis(text); });
  TranslateHint(widget);

  // A tool button that has a default action shows the action's text. That text is translated once,
  // through the action, so the button's own text is left alone.
  if (auto* button = qobject_cast<QAbstractButton*>(&widget)) {
    auto* toolButton = qobject_cast<QToolButton*>(button);
    if (!toolButton || !toolButton->defaultAction())  // else the action's text shows
      Translate(button->text(), [button](const QString& text) { button->setText(text); });
  } else if (auto* label = qobject_cast<QLabel*>(&widget)) {
    Translate(label->text(), [label](const QString& text) { label->setText(text); });
  } else if (auto* group = qobject_cast<QGroupBox*>(&widget)) {
    Translate(group->title(), [group](const QString& text) { group->setTitle(text); });
  } else if (auto* tabs = qobject_cast<QTabBar*>(&widget)) {  // also a QTabWidget's tabs
    for (int i = 0; i < tabs->count(); ++i) {
      Translate(tabs->tabText(i), [tabs, i](const QString& text) { tabs->setTabText(i, text); });
      Translate(tabs->tabToolTip(i),
                [tabs, i](const QString& text) { tabs->setTabToolTip(i, text); });
    }
  } else if (auto* toolBox = qobject_cast<QToolBox*>(&widget)) {
    for (int i = 0; i < toolBox->count(); ++i) {
      Translate(toolBox->itemText(i),
                [toolBox, i](const QString& text) { toolBox->setItemText(i, text); });
      Translate(toolBox->itemToolTip(i),
                [toolBox, i](const QString& text) { toolBox->setItemToolTip(i, text); });
    }
  } else if (auto* combo = qobject_cast<QComboBox*>(&widget)) {
    for (int i = 0; i < combo->count(); ++i)
      Translate(combo->itemText(i),
                [combo, i](const QString& text) { combo->setItemText(i, text); });
  } else if (auto* line = qobject_cast<QLineEdit*>(&widget)) {
    Translate(line->placeholderText(),
              [line](const QString& text) { line->setPlaceholderText(text); });
  } else if (auto* textEdit = qobject_cast<QTextEdit*>(&widget)) {
    Translate(textEdit->placeholderText(),
              [textEdit](const QString& text) { textEdit->setPlaceholderText(text); });
  } else if (auto* plainEdit = qobject_cast<QPlainTextEdit*>(&widget)) {
    Translate(plainEdit->placeholderText(),
              [plainEdit](const QString& text) { plainEdit->setPlaceholderText(text); });
  } else if (auto* list = qobject_cast<QListWidget*>(&widget)) {
    for (int i = 0; i < list->count(); ++i) {
      QListWidgetItem* item = list->item(i);
      Translate(item->text(), [item](const QString& text) { item->setText(text); });
      Translate(item->toolTip(), [item](const QString& text) { item->setToolTip(text); });
    }
  } else if (auto* tree = qobject_cast<QTreeWidget*>(&widget)) {
    // Only the header's texts are translated here; the rows are handled by TranslateItemTexts.
    if (QTreeWidgetItem* header = tree->headerItem()) {
      for (int column = 0; column < header->columnCount(); ++column)
        Translate(header->text(column),
                  [header, column](const QString& text) { header->setText(column, text); });
    }
    for (int i = 0; i < tree->topLevelItemCount(); ++i) TranslateItemTexts(*tree->topLevelItem(i));
  } else if (auto* table = qobject_cast<QTableWidget*>(&widget)) {
    // Horizontal headers are done once for the whole table, and each vertical header is done with
    // its row.
    for (int column = 0; column < table->columnCount(); ++column)
      TranslateTableItem(table->horizontalHeaderItem(column));
    for (int row = 0; row < table->rowCount(); ++row) {
      TranslateTableItem(table->verticalHeaderItem(row));
      for (int column = 0; column < table->columnCount(); ++column)
        TranslateTableItem(table->item(row, column));
    }
  }
}

}  // namespace

QString TranslatedWindowText(const QString& text) {
  // When no translation component is present, the marker is simply removed, so "|Cancel" becomes
  // "Cancel". Otherwise the text goes through the core's translation as UTF-8.
  if (!Marked(text)) return text;
  if (!TCustomLang::ModuleInstance()) return text.mid(1);
  return ToQString(TranslateWindowText(ToStdString(text)));
}

THint SplitHint(const QString& hint) {
  THint parts;
  // Only the first bar splits the hint. "a|b|c" gives the tooltip "a" and the status text "b|c".
  qsizetype bar = hint.indexOf(kMarker);
  parts.ToolTip = hint.left(bar);  // the whole hint when there is no bar
  if (bar < 0) return parts;
  QString second = hint.mid(bar + 1);
  // "Open|*Op" gives the short caption "Op". "Open|Opens a file" gives the status text "Opens a
  // file".
  if (second.startsWith(QLatin1Char('*')))
    parts.ShortCaption = second.mid(1);
  else
    parts.StatusTip = second;
  return parts;
}

void TranslateWidgetTexts(QWidget& window) {
  QList<QWidget*> widgets = window.findChildren<QWidget*>();
  // The window is put at the front of the list so that its own title and hints are translated
  // along with its children.
  widgets.prepend(&window);
  // Every action once: those the window's objects own and those shown by its widgets
  // (menus, tool bars, buttons), a menu through the action that shows it.
  QSet<QAction*> actions;
  // The set is used to skip duplicates. The list keeps the order in which actions were first met,
  // which a QSet does not.
  QList<QAction*> ordered;
  auto addAction = [&actions, &ordered](QAction* action) {
    if (action && !actions.contains(action)) {
      actions.insert(action);
      ordered.append(action);
    }
  };
  for (QWidget* widget : widgets) {
    // A menu's title is carried by its menuAction, so the menu is translated through that action.
    if (auto* menu = qobject_cast<QMenu*>(widget)) addAction(menu->menuAction());
    for (QAction* action : widget->actions()) addAction(action);
  }
  // Actions owned by the window but shown by none of its widgets are still collected here.
  for (QAction* action : window.findChildren<QAction*>()) addAction(action);

  for (QWidget* widget : widgets)
    if (!qobject_cast<QMenu*>(widget)) TranslateWidget(*widget);
  // Each action is translated exactly once. A translation that itself begins with the marker would
  // otherwise be looked up a second time.
  for (QAction* action : ordered) TranslateAction(*action);
}

}  // namespace sorbelin
