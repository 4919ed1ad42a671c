/*
 * Turns one item's hook into the bridge's signals through a session shared by the hook's handlers
 * and every queued delivery. Watch makes a new session for each item; Release marks the old one
 * unfollowed, so queued signals of a released item are dropped when they arrive.
 */
#include "designer/ItemBridge.h"

#include <atomic>

#include "controls/GuiThread.h"

namespace sorbelin {

// One following of one item: what the queued notifications check when they arrive.
struct TItemBridge::TSession {
  explicit TSession(TItemBridge& bridge) : Bridge(bridge) {}
  TItemBridge& Bridge;
  bool Followed = true;            // not released since (the windows' thread alone)
  std::atomic<bool> Alive = true;  // the item is not destroyed (set by any thread)
};

TItemBridge::TItemBridge(QObject* parent) : QObject(parent) {}

TItemBridge::~TItemBridge() {
  // Blocked first, so the Removed signals a list replays while being let go reach no slot.
  blockSignals(true);
  Release();
}

void TItemBridge::Deliver(const std::shared_ptr<TSession>& session,
                          void (TItemBridge::*signal)(TMxItem*), TMxItem* item) {
  if (OnGuiThread()) {
    (this->*signal)(item);
    return;
  }
  RunAfterWork([session, signal, item] {
    // Checked on arrival: the closure's own copy of the session outlives the bridge's reset.
    if (session->Followed && session->Alive) (session->Bridge.*signal)(item);
  });
}

void TItemBridge::Watch(TMxItem* item) {
  Release();
  if (!item) return;
  auto session = std::make_shared<TSession>(*this);
  session_ = session;
  watch_.Watch(
      item, this,
      [this, session](TMxItem* sender) { Deliver(session, &TItemBridge::Changed, sender); },
      [this, session](TMxItem* entry) { Deliver(session, &TItemBridge::Added, entry); },
      [this, session](TMxItem* entry) { Deliver(session, &TItemBridge::Removed, entry); },
      [session] {
        // Set before either path, so deliveries still queued for this item are dropped.
        session->Alive = false;
        if (OnGuiThread()) {
          emit session->Bridge.Gone();
          return;
        }
        RunAfterWork([session] {
          if (session->Followed) emit session->Bridge.Gone();
        });
      });
}

void TItemBridge::Release() {
  if (session_) session_->Followed = false;
  session_.reset();
  watch_.Release();
}

}  // namespace sorbelin
