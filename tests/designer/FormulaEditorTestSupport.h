// Acting in the formula editor window (TfmFormula) as a user does, for the tests that
// open it directly and those that reach it from the designer window: double-clicking
// operators and fields, typing constants, reading the items and the check's message.
#pragma once

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "designer/EntityOutline.h"
#include "tests/controls/DialogTestSupport.h"

namespace sorbelin::testing::formula_window {

using testing::Control;

// The rows of the formula list, the end marker last.
inline std::vector<std::string> FormulaRows(QWidget& window) {
  std::vector<std::string> rows;
  auto& list = Control<QListWidget>(window, "lbFormula");
  for (int row = 0; row < list.count(); ++row) rows.push_back(list.item(row)->text().toStdString());
  return rows;
}
// What the check says.
inline std::string Result(QWidget& window) {
  return Control<QLabel>(window, "laResult").text().toStdString();
}
inline bool OkEnabled(QWidget& window) { return Control<QPushButton>(window, "btOk").isEnabled(); }
inline void Click(QWidget& window, const char* name) {
  QTest::mouseClick(&Control<QAbstractButton>(window, name), Qt::LeftButton);
}
// btEmpty, when there is something to empty.
inline void Empty(QWidget& window) {
  auto& empty = Control<QPushButton>(window, "btEmpty");
  if (empty.isEnabled()) QTest::mouseClick(&empty, Qt::LeftButton);
}

// Double-clicks the operator row of that text.
inline void DoubleClickOperator(QWidget& window, const QString& text) {
  auto& operators = Control<QListWidget>(window, "lbOperator");
  QList<QListWidgetItem*> found = operators.findItems(text, Qt::MatchExactly);
  ASSERT_FALSE(found.isEmpty()) << "no operator " << text.toStdString();
  DoubleClickLine(operators, operators.row(found.front()));
}

// The node of the field tree: an entity, or a field of it; invalid when absent.
inline QModelIndex TreeNode(QWidget& window, const QString& entity, const QString& field = {}) {
  auto& tree = Control<TEntityOutline>(window, "olFields");
  QAbstractItemModel& model = *tree.model();
  for (int row = 0; row < model.rowCount(); ++row) {
    QModelIndex root = model.index(row, 0);
    if (root.data().toString() != entity) continue;
    if (field.isEmpty()) return root;
    for (int child = 0; child < model.rowCount(root); ++child)
      if (model.index(child, 0, root).data().toString() == field)
        return model.index(child, 0, root);
  }
  return {};
}

// The fields the tree offers, as "entity/field".
inline std::vector<std::string> TreeFields(QWidget& window) {
  std::vector<std::string> fields;
  QAbstractItemModel& model = *Control<TEntityOutline>(window, "olFields").model();
  for (int row = 0; row < model.rowCount(); ++row) {
    QModelIndex root = model.index(row, 0);
    for (int child = 0; child < model.rowCount(root); ++child)
      fields.push_back(root.data().toString().toStdString() + "/" +
                       model.index(child, 0, root).data().toString().toStdString());
  }
  return fields;
}

// Opens the entity and double-clicks the field in the tree.
inline void DoubleClickField(QWidget& window, const QString& entity, const QString& field) {
  auto& tree = Control<TEntityOutline>(window, "olFields");
  QModelIndex root = TreeNode(window, entity);
  ASSERT_TRUE(root.isValid()) << "no entity " << entity.toStdString();
  tree.expand(root);
  QModelIndex node = TreeNode(window, entity, field);
  ASSERT_TRUE(node.isValid()) << "no field " << field.toStdString();
  tree.scrollTo(node);
  const QPoint center = tree.visualRect(node).center();
  // as DoubleClickLine: the view must see the first press of the double click
  QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, center);
  QTest::mouseDClick(tree.viewport(), Qt::LeftButton, {}, center);
  QTest::mouseRelease(tree.viewport(), Qt::LeftButton, {}, center);
}

// Types a constant into the constant entry and presses Enter there.
inline void EnterConstant(QWidget& window, const QString& text) {
  auto& entry = Control<QLineEdit>(window, "me");
  entry.setFocus();
  Retype(entry, text);
  QTest::keyClick(&entry, Qt::Key_Return);
}

}  // namespace sorbelin::testing::formula_window
