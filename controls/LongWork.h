// Long work of the core (loading a large model, running steps) started from a window. It
// runs on a thread of its own, so that the windows keep painting and the Cancel button of
// the status line can stop it, while the windows' commands wait: menus, tool bars and
// central areas of the working windows are disabled until it ends.
#pragma once

#include <functional>

namespace sorbelin {

class TStatusLine;

enum class TWorkEnd { weDone, weInterrupted };

// Runs `work` with the busy cursor, and the gauge and the Cancel button in `statusLine`.
// Messages the work shows and the questions it asks through the services (login, prompt,
// a file to relocate) are shown on the windows' thread while the work waits for the
// answer. The model's notifications the work fires (designer/ItemBridge.h) reach the
// windows on their thread once the work has ended, in the order fired. Cancel raises the
// interruption flag (framework/MxInterrupt.h) and cancels the statement the engine is
// working on, again every tenth of a second until the work ends, so that a statement
// started just after the click stops too; the files being written go with their
// temporary files. Failures reported after a cancel are its consequence and are not
// shown. An error the work raises is raised again here, except the interruption, which
// answers weInterrupted.
//
// Called again while one runs (from the work, or from a dialog it shows), or without an
// application, the work runs at once on the calling thread.
TWorkEnd RunLongWork(TStatusLine* statusLine, const std::function<void()>& work);

// True while RunLongWork runs: a working window refuses to close meanwhile.
bool LongWorkRunning();

// While it lives, the arrow cursor shows over a dialog even when long work shows the
// busy cursor.
class TDialogCursor {
 public:
  TDialogCursor();
  ~TDialogCursor();
  TDialogCursor(const TDialogCursor&) = delete;
  TDialogCursor& operator=(const TDialogCursor&) = delete;

 private:
  bool pushed_;
};

}  // namespace sorbelin
