// What a window does with the errors its commands raise: they go to the process-wide
// handler (framework/F_Errors.h: a warning for the system's own errors, the error window
// for any other), naming the control that ran the command, and never travel through Qt's
// event handling, which is not made for exceptions.
#pragma once

#include <QAbstractItemView>
#include <QMessageBox>
#include <QObject>
#include <exception>
#include <string>
#include <type_traits>
#include <utility>

#include "framework/F_Errors.h"

namespace sorbelin {

// Asks `text` in a message box under the program's name with `buttons`, the box named
// `name` so that tests find and answer it; answers the button clicked (the escape button
// when the box was closed otherwise).
QMessageBox::StandardButton AskQuestion(QWidget* parent, QMessageBox::Icon icon, const char* name,
                                        const std::string& text,
                                        QMessageBox::StandardButtons buttons);

// A failure the user asked for (a login dialog cancelled): an abort without message, which
// a window reports to nobody.
bool SilentAbort(const std::exception& error);

// The class name the error window names for a sender ("QPushButton", "TStatusLine": our
// own classes without their namespace); empty for none.
std::string SenderClassName(const QObject* sender);

// Ends the edit of the view's current cell, if one is open, keeping what was typed: a
// command that reads the cells (OK, a switch of table) counts the cell being edited.
void CommitOpenEditor(QAbstractItemView& view);

// Calls `command` without the arguments a signal gave: a call that depends on them, so
// that a command which takes arguments never has this call checked.
template <typename Command, typename... Ignored>
void CallWithoutArguments(Command& command, Ignored&&... /*ignored*/) {
  command();
}

// `command` (a slot's body) wrapped so that an error it raises reaches HandleException
// with `sender` as the control that ran it:
//   connect(miOpen, &QAction::triggered, this, HandledCommand(miOpen, [this] { Open(); }));
template <typename Command>
auto HandledCommand(const QObject* sender, Command command) {
  // the return type is given so that a caller checking which arguments the wrapper takes
  // (Qt's connect) need not instantiate its body
  return [sender, command = std::move(command)](auto&&... arguments) mutable -> void {
    try {
      // a signal may give more than the command takes (QAction::triggered's bool)
      if constexpr (std::is_invocable_v<Command&, decltype(arguments)...>)
        command(std::forward<decltype(arguments)>(arguments)...);
      else
        CallWithoutArguments(command, arguments...);
    } catch (const std::exception& error) {
      HandleException(SenderClassName(sender), error);
    }
  };
}

}  // namespace sorbelin
