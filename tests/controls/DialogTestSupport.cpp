/*
 * Drives Qt widgets the way a user would, through QTest key and mouse events sent to the widgets
 * or their viewports rather than through setters, so that each widget's own signals, selection and
 * validation run. List lines, table cells, combo rows and tabs are first found by row, text or
 * index, and a missing one fails the test through a gtest assertion before any event is sent.
 * OpenedDocuments installs a small shell script as the open command. The script writes each path
 * it is given as one line into a named pipe in its directory, and Next reads those lines back one
 * at a time, in the order they were written, within a deadline.
 */
#include "tests/controls/DialogTestSupport.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QTabBar>
#include <QTest>
#include <cerrno>
#include <stdexcept>

namespace sorbelin::testing {

void TypeText(QWidget& widget, const QString& text) {
  // Printable ASCII goes through as an ordinary key click; any other character, such as "é" or a
  // control character, is sent as a key event with Qt::Key_unknown that carries the character as
  // its text, so the widget still inserts it.
  for (uint code : text.toUcs4()) {
    if (code < 0x80 && QChar::isPrint(code)) {
      QTest::keyClick(&widget, static_cast<char>(code));
    } else {
      auto character = static_cast<char32_t>(code);
      QTest::sendKeyEvent(QTest::Click, &widget, Qt::Key_unknown, QString::fromUcs4(&character, 1),
                          Qt::NoModifier);
    }
  }
}

void Retype(QLineEdit& edit, const QString& text) {
  // Ctrl+A then Delete empties the field before typing, so an empty text leaves the field empty.
  QTest::keyClick(&edit, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(&edit, Qt::Key_Delete);
  TypeText(edit, text);
}

void ClickLine(QListWidget& list, int row, Qt::KeyboardModifiers modifiers) {
  QListWidgetItem* item = list.item(row);
  // ASSERT_NE returns from this function on failure, so no click goes to a missing row.
  ASSERT_NE(item, nullptr) << list.objectName().toStdString() << " has no line " << row;
  // The line is scrolled into view first so that its visual rectangle lies inside the viewport,
  // where the view receives mouse events.
  list.scrollToItem(item);
  // The modifiers are passed on, so Ctrl adds the line to an extended selection instead of
  // replacing it.
  QTest::mouseClick(list.viewport(), Qt::LeftButton, modifiers, list.visualItemRect(item).center());
}

void ClickLineOf(QListWidget& list, const QString& text, Qt::KeyboardModifiers modifiers) {
  QList<QListWidgetItem*> found = list.findItems(text, Qt::MatchExactly);
  // Exactly one exact match is required, and the message lists every line joined with '|' to show
  // what the list held.
  ASSERT_EQ(found.size(), 1) << text.toStdString() << " in "
                             << LinesOf(list).join('|').toStdString();
  ClickLine(list, list.row(found.front()), modifiers);
}

QStringList LinesOf(const QListWidget& list) {
  QStringList lines;
  for (int row = 0; row < list.count(); ++row) lines << list.item(row)->text();
  return lines;
}

namespace {

void DoubleClickAt(QAbstractItemView& view, const QModelIndex& index) {
  // The item is scrolled into view first, because its visual rectangle is only clickable inside
  // the viewport.
  view.scrollTo(index);
  QPoint center = view.visualRect(index).center();
  // QTest's double click on a widget is the second press alone; a view that did not see
  // the first press takes it for a single press.
  QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, center);
  QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, center);
  QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, center);
}

}  // namespace

void DoubleClickLine(QListWidget& list, int row) {
  QListWidgetItem* item = list.item(row);
  ASSERT_NE(item, nullptr) << list.objectName().toStdString() << " has no line " << row;
  DoubleClickAt(list, list.indexFromItem(item));
}

void DoubleClickCell(QTableWidget& table, int row, int column) {
  QTableWidgetItem* item = table.item(row, column);
  ASSERT_NE(item, nullptr) << table.objectName().toStdString() << " has no cell " << row << ", "
                           << column;
  DoubleClickAt(table, table.indexFromItem(item));
}

void ChooseLine(QComboBox& combo, int row) {
  // The popup is opened and the row is made current in its view, then Return accepts it there, the
  // same way a user picking from the list would.
  combo.setFocus();
  combo.showPopup();
  QAbstractItemView* view = combo.view();
  view->setCurrentIndex(combo.model()->index(row, 0));
  QTest::keyClick(view, Qt::Key_Return);
}

void ChooseText(QComboBox& combo, const QString& text) {
  const int row = combo.findText(text);
  // findText gives -1 for a text that is not in the combo, and that fails here.
  ASSERT_GE(row, 0) << text.toStdString();
  ChooseLine(combo, row);
}

void ClickTab(QTabWidget& pages, int index) {
  QTabBar* tabs = pages.tabBar();
  ASSERT_LT(index, tabs->count()) << pages.objectName().toStdString();
  QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(index).center());
}

// ---------------------------------------------------------------- Qt's file dialogs

void EnterFileName(QWidget& dialog, const QString& name) {
  // The child named fileNameEdit marks Qt's own file dialog widget; any other dialog has none, so
  // it fails with its class and object name.
  auto* edit = dialog.findChild<QLineEdit*>("fileNameEdit");
  ASSERT_NE(edit, nullptr) << dialog.metaObject()->className() << " "
                           << dialog.objectName().toStdString()
                           << " is not one of Qt's file dialogs";
  // The name is placed on the clipboard and pasted over a select-all, replacing the field's whole
  // text in one step, and Return then accepts the dialog. This overwrites whatever the clipboard
  // held.
  QApplication::clipboard()->setText(name);
  QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
  QTest::keyClick(edit, Qt::Key_Return);
}

// ---------------------------------------------------------------- the desktop opener

OpenedDocuments::OpenedDocuments() {
  std::string pipe = directory_ / "opened";
  // The pipe is only readable and writable by its owner, because of mode 0600.
  if (::mkfifo(pipe.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
  // Read and write: the pipe always has a writer, so reading waits for a line instead of
  // seeing the end, and the script's open never waits for a reader.
  fd_ = ::open(pipe.c_str(), O_RDWR);
  if (fd_ < 0) throw std::runtime_error("cannot open the pipe");
  std::string script = directory_ / "opener.sh";
  // The script prints its first argument with a newline into the pipe. The pipe's path is
  // single-quoted inside the script.
  WriteBytes(script, "#!/bin/sh\nprintf '%s\\n' \"$1\" > '" + pipe + "'\n");
  // owner_all makes the script executable by its owner, so it can be run as the open command.
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  SetOpenCommand(script);
}

OpenedDocuments::~OpenedDocuments() {
  // The open command is reset before the pipe's descriptor is closed.
  SetOpenCommand("");
  ::close(fd_);
}

std::string OpenedDocuments::Next(std::chrono::milliseconds timeout) {
  using Clock = std::chrono::steady_clock;
  // A single deadline is shared by the whole line, so the time left is computed again before each
  // byte. With a 2000 ms timeout and 500 ms already spent, poll waits at most 1500 ms for the next
  // byte.
  const Clock::time_point deadline = Clock::now() + timeout;
  std::string line;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    pollfd wait{fd_, POLLIN, 0};
    // Once the time left reaches zero, poll is no longer called and ready stays 0, which is
    // treated as a timeout.
    int ready = left.count() > 0 ? ::poll(&wait, 1, static_cast<int>(left.count())) : 0;
    // A poll interrupted by a signal is retried with the recomputed time left.
    if (ready < 0 && errno == EINTR) continue;
    char c = 0;
    if (ready <= 0 || ::read(fd_, &c, 1) != 1) {
      // On a timeout or a failed read, the test is marked as failed and the characters read so far
      // are returned.
      ADD_FAILURE() << "nothing opened within " << timeout.count() << " ms (so far: \"" << line
                    << "\")";
      return line;
    }
    // The newline ends the line and is not part of the result. For example, when the script writes
    // "a.pdf\n", the call returns "a.pdf".
    if (c == '\n') return line;
    line += c;
  }
}

}  // namespace sorbelin::testing
