// TItemBridge: how a window hears about one model item. It holds the item's hook and turns
// the model's notifications into Qt signals: Changed, Added and Removed as the model fires
// them, and Gone when the item is destroyed while followed. Fired on the windows' thread,
// the signals are emitted at once, inside the model's call, so that a view is in step
// before the model goes on (a removed entry is let go of before it is destroyed). Fired
// by long work on another thread (a run, a model being loaded), they are queued for the
// windows' thread and come once the work has ended (controls/GuiThread.h, RunAfterWork),
// in the order fired; those of an item released or gone meanwhile are dropped.
//
// A view owns one bridge per item it follows, connects its slots, then calls Watch: a
// list replays Added for its entries as the bridge starts following it. The connections
// end with the bridge, which nobody clears by hand.
#pragma once

#include <QObject>
#include <memory>

#include "designer/ItemWatch.h"

namespace sorbelin {

class TItemBridge : public QObject {
  Q_OBJECT
 public:
  explicit TItemBridge(QObject* parent = nullptr);
  // Lets go of the item without signals: the view going with it needs none.
  ~TItemBridge() override;

  // Follows `item` (none: nothing), after letting go of the item followed before.
  void Watch(TMxItem* item);
  // Lets go of the item while it lives (a list replays Removed for its entries).
  void Release();
  // The item followed; none when none, or once it is gone.
  TMxItem* Item() const { return watch_.Item(); }

 signals:
  // `item` (the item followed) changed.
  void Changed(TMxItem* item);
  // `entry` joined the list followed (some lists give the item they were handed).
  void Added(TMxItem* entry);
  // `entry` is leaving the list followed. Queued from another thread it may be destroyed
  // by now: a slot compares it, never reads it.
  void Removed(TMxItem* entry);
  // The item was destroyed while followed; it must not be touched.
  void Gone();

 private:
  struct TSession;
  // Emits at once on the windows' thread, else queues it for after the work.
  void Deliver(const std::shared_ptr<TSession>& session, void (TItemBridge::*signal)(TMxItem*),
               TMxItem* item);

  TItemWatch watch_;
  std::shared_ptr<TSession> session_;  // of the item followed now
};

}  // namespace sorbelin
