// How windows hear about the model (designer/ItemBridge.h): at once when the model changes
// on the windows' thread; queued for the windows' thread, in the order fired, when long
// work changes it on a thread of its own; nothing for an item let go of or gone meanwhile.
#include <gtest/gtest.h>

#include <QApplication>
#include <QThread>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "controls/GuiThread.h"
#include "controls/LongWork.h"
#include "designer/ItemBridge.h"
#include "framework/MxClass.h"

namespace sorbelin::testing {
namespace {

// What a window's slot was called with, and on which thread it ran.
struct TSeen {
  std::string Signal;
  TMxItem* Item;
  QThread* Thread;
  bool operator==(const TSeen&) const = default;
};

void PrintTo(const TSeen& seen, std::ostream* out) {
  *out << seen.Signal << "(" << seen.Item << ") on "
       << (seen.Thread == qApp->thread() ? "the windows' thread" : "another thread");
}

// A window following one item through its bridge.
class TFollowingWindow : public QObject {
 public:
  TFollowingWindow() {
    connect(&bridge, &TItemBridge::Changed, this, [this](TMxItem* item) { Note("Changed", item); });
    connect(&bridge, &TItemBridge::Added, this, [this](TMxItem* item) { Note("Added", item); });
    connect(&bridge, &TItemBridge::Removed, this, [this](TMxItem* item) { Note("Removed", item); });
    connect(&bridge, &TItemBridge::Gone, this, [this] { Note("Gone", nullptr); });
  }
  void Forget() {
    seen.clear();
    calls = 0;
  }
  TItemBridge bridge;
  std::vector<TSeen> seen;
  std::atomic<int> calls = 0;  // read by the work's thread

 private:
  void Note(const char* signal, TMxItem* item) {
    seen.push_back({signal, item, QThread::currentThread()});
    ++calls;
  }
};

TSeen OnWindows(const char* signal, TMxItem* item) { return {signal, item, qApp->thread()}; }

TEST(ItemBridgeTest, OnTheWindowsThreadTheSignalsComeAtOnce) {
  TMxList list(nullptr);
  TMxItem* first = list.Add();
  TFollowingWindow window;
  window.bridge.Watch(&list);
  EXPECT_EQ(window.seen, std::vector<TSeen>{OnWindows("Added", first)}) << "the entries replayed";

  window.Forget();
  list.Changed();
  EXPECT_EQ(window.seen, std::vector<TSeen>{OnWindows("Changed", &list)});
  TMxItem* second = list.Add();
  EXPECT_EQ(window.seen.back(), OnWindows("Added", second));
  first->Free();
  EXPECT_EQ(window.seen.back(), OnWindows("Removed", first));
  EXPECT_EQ(window.seen.size(), 3u);
}

// Long work (a run, a model being loaded) changes the model on its own thread: the
// window's slots run on the windows' thread, after the work, in the order fired.
TEST(ItemBridgeTest, TheNotificationsOfLongWorkComeOnTheWindowsThreadOnceItHasEnded) {
  TMxList list(nullptr);
  TMxItem* first = list.Add();
  TFollowingWindow window;
  window.bridge.Watch(&list);
  window.Forget();

  TMxItem* added = nullptr;
  std::thread::id workThread;
  int callsDuringWork = -1;
  ASSERT_EQ(RunLongWork(nullptr,
                        [&] {
                          workThread = std::this_thread::get_id();
                          list.Changed();
                          added = list.Add();
                          first->Free();
                          // the windows' thread runs its events meanwhile (as when the
                          // work asks the user something)
                          RunOnGuiThread([] {});
                          callsDuringWork = window.calls;
                        }),
            TWorkEnd::weDone);
  EXPECT_NE(workThread, std::this_thread::get_id()) << "the work ran on a thread of its own";
  EXPECT_EQ(callsDuringWork, 0) << "nothing reached the window while the work ran";
  EXPECT_EQ(window.seen, (std::vector<TSeen>{OnWindows("Changed", &list), OnWindows("Added", added),
                                             OnWindows("Removed", first)}));
}

// What was fired for an item that went, or that the window let go of, before the
// notifications could be delivered says nothing more; a destroyed item says Gone.
TEST(ItemBridgeTest, AnItemLetGoOfOrGoneBeforeDeliveryTellsNothingMore) {
  {
    TMxItem item(nullptr);
    TFollowingWindow window;
    window.bridge.Watch(&item);
    {
      THoldAfterWork hold;  // as long work holds them
      std::thread work([&item] { item.Changed(); });
      work.join();
      window.bridge.Release();
    }
    EXPECT_TRUE(window.seen.empty()) << "released before delivery";
  }
  {
    auto item = std::make_unique<TMxItem>(nullptr);
    TFollowingWindow window;
    window.bridge.Watch(item.get());
    ASSERT_EQ(RunLongWork(nullptr,
                          [&item] {
                            item->Changed();
                            item.reset();
                          }),
              TWorkEnd::weDone);
    EXPECT_EQ(window.seen, std::vector<TSeen>{OnWindows("Gone", nullptr)});
    EXPECT_EQ(window.bridge.Item(), nullptr);
  }
}

}  // namespace
}  // namespace sorbelin::testing
