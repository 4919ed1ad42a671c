// One hook on one model item that also learns when the item is gone. An item takes its
// hooks with it when it is destroyed, so the watch learns it from its own handlers going
// away, and never unhooks from an item that no longer exists. It is the hook behind
// TItemBridge (designer/ItemBridge.h), through which every window follows the model;
// views do not use it directly.
#pragma once

#include <functional>
#include <memory>

#include "framework/MxClass.h"

namespace sorbelin {

class TItemWatch {
 public:
  TItemWatch() = default;
  ~TItemWatch() { Release(); }
  TItemWatch(const TItemWatch&) = delete;
  TItemWatch& operator=(const TItemWatch&) = delete;

  // Registers the handlers on `item` under `client` (any of them may be empty) and
  // releases the item watched before. Registering on a list replays OnAdd for its
  // entries, as every hook does. `onGone` runs when the item is destroyed while watched;
  // it must not touch the item.
  void Watch(TMxItem* item, const void* client, TItemEvent onChange, TItemEvent onAdd = {},
             TItemEvent onRemove = {}, std::function<void()> onGone = {});
  // Removes the hook while the item lives (a list replays OnRemove for its entries);
  // nothing when there is no item or it is gone.
  void Release();
  // The item watched, nullptr when none or once it is gone.
  TMxItem* Item() const { return item_; }

 private:
  // Shared by the handlers of the hook: the last of them to go ends the token, and a
  // token that still points to its watch tells it the item is gone.
  struct TToken {
    TItemWatch* Watch = nullptr;
    ~TToken();
  };
  void Gone();

  TMxItem* item_ = nullptr;
  const void* client_ = nullptr;
  std::weak_ptr<TToken> token_;  // the hook's handlers hold it
  std::function<void()> onGone_;
};

}  // namespace sorbelin
