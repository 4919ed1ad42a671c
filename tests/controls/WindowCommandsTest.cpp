// Errors raised by a window's commands: they reach the process-wide handler, naming the
// control that ran the command, and the window goes on.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QPushButton>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "controls/StatusLine.h"
#include "controls/WindowCommands.h"
#include "tests/framework/SettingsTestSupport.h"

namespace sorbelin::testing {
namespace {

// Each case builds its sender, wraps the command with HandledCommand and calls the slot directly.
// An std::exception is reported as "(Exception)" and std::out_of_range as "(ERangeError)". A class
// of this program is named without its namespace. Without a sender only the bare message is sent.
// EMxAbort becomes a warning.
TEST(HandledCommand, ErrorsReachTheHandlerNamingTheSender) {
  struct Case {
    const char* what;
    // Each case returns a new sender, so the slot never refers to one destroyed by an earlier
    // case.
    std::function<std::unique_ptr<QObject>()> sender;  // nullptr: none
    std::function<void()> command;
    std::vector<std::string> warnings, errors;
  };
  const Case cases[] = {
      {"an unexpected error of a button",
       [] { return std::make_unique<QPushButton>("OK"); },
       [] { throw std::runtime_error("disque plein"); },
       {},
       {"Un objet de classe QPushButton a déclenché l'erreur suivante (Exception): disque plein"}},
      {"a range error of a menu item",
       [] { return std::make_unique<QAction>("Ouvrir"); },
       [] { throw std::out_of_range("index 3"); },
       {},
       {"Un objet de classe QAction a déclenché l'erreur suivante (ERangeError): index 3"}},
      {"a control of our own, named without its namespace",
       [] { return std::make_unique<TStatusLine>(); },
       [] { throw std::logic_error("état"); },
       {},
       {"Un objet de classe TStatusLine a déclenché l'erreur suivante (Exception): état"}},
      {"no sender",
       [] { return nullptr; },
       [] { throw std::runtime_error("sans émetteur"); },
       {},
       {"sans émetteur"}},
      {"the system's own error is a warning with its message",
       [] { return std::make_unique<QPushButton>("Exécuter"); },
       [] { throw EMxAbort("Abandon par l'utilisateur"); },
       {"Abandon par l'utilisateur"},
       {}},
      {"a command that runs through says nothing",
       [] { return std::make_unique<QPushButton>("OK"); },
       [] {},
       {},
       {}},
  };
  for (const Case& test : cases) {
    // A fresh recorder in each case keeps the messages of one case out of the next.
    RecordingHandler messages;
    std::unique_ptr<QObject> sender = test.sender();
    // The sender pointer must still be alive when the slot runs; here the unique_ptr outlives the
    // call.
    auto slot = HandledCommand(sender.get(), test.command);
    slot();
    EXPECT_EQ(messages.warnings, test.warnings) << test.what;
    EXPECT_EQ(messages.errors, test.errors) << test.what;
  }
}

// Three clicks give true, false, true, and only the second throws. The third still reaching the
// command shows the connection survives the error. The action's command takes no arguments
// although triggered passes a bool, and HandledCommand accepts it.
TEST(HandledCommand, TakesTheSignalsArgumentsWhenItWantsThemAndTheWindowGoesOn) {
  RecordingHandler messages;
  QCheckBox box("Tout");
  std::vector<bool> states;
  QObject::connect(&box, &QCheckBox::toggled, HandledCommand(&box, [&states](bool checked) {
    states.push_back(checked);
    if (!checked) throw std::runtime_error("décoché");
  }));
  QAction action("Ouvrir");
  int triggered = 0;
  // QAction::triggered gives a bool the command does not take
  QObject::connect(&action, &QAction::triggered,
                   HandledCommand(&action, [&triggered] { ++triggered; }));
  box.click();
  box.click();
  box.click();
  action.trigger();
  EXPECT_EQ(states, (std::vector<bool>{true, false, true})) << "still working after the error";
  EXPECT_EQ(triggered, 1);
  ASSERT_EQ(messages.errors.size(), 1u);
  // The one error names the check box's class, since that box was given to HandledCommand as the
  // sender.
  EXPECT_NE(messages.errors[0].find("QCheckBox"), std::string::npos) << messages.errors[0];
}

// Names come without any namespace, a plain QObject gives "QObject", and a null sender gives an
// empty string.
TEST(HandledCommand, SenderClassNames) {
  QPushButton button;
  TStatusLine line;
  QObject plain;
  EXPECT_EQ(SenderClassName(&button), "QPushButton");
  EXPECT_EQ(SenderClassName(&line), "TStatusLine");
  EXPECT_EQ(SenderClassName(&plain), "QObject");
  EXPECT_EQ(SenderClassName(nullptr), "");
}

}  // namespace
}  // namespace sorbelin::testing
