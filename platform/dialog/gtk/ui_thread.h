// The one thread that runs GTK: it opens the display, then runs the default main context until
// the module goes at the end of the process. Other threads hand it work and wait.
#pragma once

#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

typedef struct _GMainLoop GMainLoop;

namespace platform::dialog::gtk {

class UiThread {
 public:
  UiThread() = default;
  ~UiThread();
  UiThread(const UiThread&) = delete;
  UiThread& operator=(const UiThread&) = delete;

  // Starts the thread; false, with the thread gone again, when GTK cannot open the display.
  bool Start();
  // Runs work on the thread and returns when it is done (at once on the thread itself); after the
  // thread has stopped, does nothing.
  void Run(const std::function<void()>& work);
  bool OnThread() const { return std::this_thread::get_id() == id_; }

 private:
  struct Handover;
  void Main(std::promise<bool>* started);
  // Runs the oldest work handed over; called on the thread by the main loop.
  void RunNext();
  static int RunNextSource(void* self);

  std::thread thread_;
  std::thread::id id_;         // set before Start returns, read-only after
  GMainLoop* loop_ = nullptr;  // the thread's, created before Start returns
  std::mutex mutex_;
  bool stopped_ = false;              // mutex_
  std::deque<Handover*> handovers_;  // mutex_; each waits on its caller's stack until done
};

}  // namespace platform::dialog::gtk
