/*
 * Carries out the framework's message interface with Qt. Message boxes and the error window run on
 * the GUI thread through RunOnGuiThread. Status texts, row counts, the busy cursor and progress
 * are posted there through PostToGuiThread. The members status_ and busy_ are read and written
 * only inside posted lambdas, so only on the GUI thread. Each box finds its parent through
 * MessageParent, and the status line updates target the line TStatusLine::Active() reports.
 */
#include "shell/windows/QtMessages.h"

#include <QApplication>
#include <QMessageBox>

#include "controls/GuiThread.h"
#include "controls/LongWork.h"
#include "controls/StatusLine.h"
#include "framework/MxTranslate.h"
#include "shell/windows/ErrorWindow.h"

namespace sorbelin {
namespace {

void ShowBox(QMessageBox::Icon icon, const std::string& text) {
  // The title is the application's display name. With a null parent, the box is a top-level
  // window.
  QMessageBox box(icon, QGuiApplication::applicationDisplayName(), QString::fromStdString(text),
                  QMessageBox::Ok, MessageParent());
  box.setObjectName(QStringLiteral("MessageBox"));
  // Plain text shows error texts with angle brackets literally.
  box.setTextFormat(Qt::PlainText);
  TDialogCursor cursor;
  box.exec();
}

}  // namespace

QWidget* MessageParent() {
  TStatusLine* line = TStatusLine::Active();
  QWidget* window = line ? line->window() : nullptr;
  // With no active status line, or a hidden window, boxes open without a parent.
  return window && window->isVisible() ? window : nullptr;
}

void TQtMessageHandler::ShowWarning(const std::string& text) {
  // The text is captured by reference for a call that does not post its work.
  RunOnGuiThread([&text] { ShowBox(QMessageBox::Warning, text); });
}

void TQtMessageHandler::ShowInformation(const std::string& text) {
  RunOnGuiThread([&text] { ShowBox(QMessageBox::Information, text); });
}

void TQtMessageHandler::ShowError(const std::string& text) {
  RunOnGuiThread([&text] { ShowBox(QMessageBox::Critical, text); });
}

TErrorChoice TQtMessageHandler::ShowErrorWindow(const std::string& caption,
                                                const std::string& detail) {
  TErrorChoice choice = TErrorChoice::ecIgnore;
  RunOnGuiThread([&] {
    // The choice is written inside the lambda and read after RunOnGuiThread returns; it stays
    // ecIgnore if the lambda never assigns it.
    choice = sorbelin::ShowErrorWindow(QString::fromStdString(caption),
                                       QString::fromStdString(detail), MessageParent());
  });
  return choice;
}

void TQtMessageHandler::ShowStatus(const std::string& text) {
  // The text is copied into the posted lambda, because the caller's string may be gone when it
  // runs.
  PostToGuiThread([this, text] {
    status_ = text;
    if (TStatusLine* line = TStatusLine::Active()) line->ShowText(QString::fromStdString(text));
  });
}

void TQtMessageHandler::ShowRowsWritten(long long rows) {
  PostToGuiThread([this, rows] {
    TStatusLine* line = TStatusLine::Active();
    if (!line) return;
    std::string count = TranslateFormat("%d lignes écrites", rows);
    // Example: status "Writing" and 1200 rows give "Writing", two spaces, then the translated
    // count. With no status, only the count shows.
    line->ShowText(QString::fromStdString(status_.empty() ? count : status_ + "  " + count));
  });
}

void TQtMessageHandler::BeginBusy() {
  PostToGuiThread([this] {
    // Each BeginBusy pushes one override cursor, and each EndBusy pops one.
    ++busy_;
    QApplication::setOverrideCursor(Qt::WaitCursor);
  });
}

void TQtMessageHandler::EndBusy() {
  PostToGuiThread([this] {
    // An EndBusy with no matching BeginBusy does nothing, so it never pops a cursor it did not
    // push.
    if (busy_ == 0) return;
    --busy_;
    QApplication::restoreOverrideCursor();
  });
}

void TQtMessageHandler::StartProgress(int max) {
  PostToGuiThread([max] {
    // With no active status line, progress calls are dropped.
    if (TStatusLine* line = TStatusLine::Active()) line->StartProgress(max);
  });
}

void TQtMessageHandler::StepProgress() {
  PostToGuiThread([] {
    if (TStatusLine* line = TStatusLine::Active()) line->StepProgress();
  });
}

void TQtMessageHandler::EndProgress() {
  PostToGuiThread([] {
    if (TStatusLine* line = TStatusLine::Active()) line->EndProgress();
  });
}

}  // namespace sorbelin
