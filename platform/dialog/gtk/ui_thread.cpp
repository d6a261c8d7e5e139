// The GTK thread and the hand-over of work to it.
#include "dialog/gtk/ui_thread.h"

#include <gtk/gtk.h>

#include <condition_variable>
#include <future>

namespace platform::dialog::gtk {
namespace {

gboolean QuitLoop(gpointer loop) {
  g_main_loop_quit(static_cast<GMainLoop*>(loop));
  return G_SOURCE_REMOVE;
}

// Always queued (g_main_context_invoke would run the work on the caller's thread while the
// context has no owner).
void Queue(GSourceFunc fn, gpointer data) {
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, fn, data, nullptr);
  g_source_attach(source, nullptr);
  g_source_unref(source);
}

}  // namespace

// The work reaches the thread through the handovers' queue under mutex_, and its end returns
// under the hand-over's own mutex, so that both orders are the system's own and do not rest on
// GLib's internal locking.
struct UiThread::Handover {
  const std::function<void()>* work;  // set before the hand-over is queued, read-only after
  std::mutex mutex;
  std::condition_variable cv;
  bool done = false;  // mutex
};

int UiThread::RunNextSource(void* self) {
  static_cast<UiThread*>(self)->RunNext();
  return G_SOURCE_REMOVE;
}

void UiThread::RunNext() {
  Handover* h;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (handovers_.empty()) return;
    h = handovers_.front();
    handovers_.pop_front();
  }
  (*h->work)();
  std::lock_guard<std::mutex> lock(h->mutex);
  h->done = true;
  h->cv.notify_one();
}

bool UiThread::Start() {
  std::promise<bool> started;
  std::future<bool> ok = started.get_future();
  thread_ = std::thread(&UiThread::Main, this, &started);
  if (ok.get()) return true;
  thread_.join();
  return false;
}

void UiThread::Main(std::promise<bool>* started) {
  id_ = std::this_thread::get_id();
  if (!gtk_init_check(nullptr, nullptr)) {
    started->set_value(false);
    return;
  }
  loop_ = g_main_loop_new(nullptr, FALSE);
  started->set_value(true);
  g_main_loop_run(loop_);
  // Work handed over before the stop still runs, so that no caller waits for ever.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  g_main_loop_unref(loop_);
}

UiThread::~UiThread() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
    Queue(QuitLoop, loop_);
  }
  thread_.join();
}

void UiThread::Run(const std::function<void()>& work) {
  if (OnThread()) {
    work();
    return;
  }
  Handover h;
  h.work = &work;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopped_) return;
    handovers_.push_back(&h);
    Queue(RunNextSource, this);
  }
  std::unique_lock<std::mutex> lock(h.mutex);
  h.cv.wait(lock, [&] { return h.done; });
}

}  // namespace platform::dialog::gtk
