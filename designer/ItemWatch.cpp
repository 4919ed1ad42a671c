#include "designer/ItemWatch.h"

#include <utility>

namespace sorbelin {

TItemWatch::TToken::~TToken() {
  if (Watch) Watch->Gone();
}

void TItemWatch::Watch(TMxItem* item, const void* client, TItemEvent onChange, TItemEvent onAdd,
                       TItemEvent onRemove, std::function<void()> onGone) {
  Release();
  if (!item) return;
  auto token = std::make_shared<TToken>();
  token->Watch = this;
  token_ = token;
  item_ = item;
  client_ = client;
  onGone_ = std::move(onGone);
  // OnChange always holds the token, so that the hook keeps it even without handlers
  TItemEvent change = [token, handler = std::move(onChange)](TMxItem* sender) {
    if (handler) handler(sender);
  };
  TItemEvent add, remove;
  if (onAdd) add = [token, handler = std::move(onAdd)](TMxItem* entry) { handler(entry); };
  if (onRemove) remove = [token, handler = std::move(onRemove)](TMxItem* entry) { handler(entry); };
  token.reset();  // the hook alone holds it from now on
  item->AddHook(client, std::move(change), std::move(add), std::move(remove));
}

void TItemWatch::Release() {
  std::shared_ptr<TToken> token = token_.lock();
  TMxItem* item = item_;
  item_ = nullptr;
  onGone_ = nullptr;
  token_.reset();
  if (!token || !item) return;
  token->Watch = nullptr;  // the hook's end is ours, not the item's
  token.reset();
  item->RemoveHook(client_);
}

void TItemWatch::Gone() {
  std::function<void()> onGone = std::move(onGone_);
  onGone_ = nullptr;
  item_ = nullptr;
  token_.reset();
  if (onGone) onGone();
}

}  // namespace sorbelin
