// The batch's worker thread, started and ended by Qt.
#pragma once

#include <QThread>
#include <functional>
#include <memory>

namespace vistrel {

// Runs one function on a thread of its own, joined like std::thread. Qt starts and ends it, so
// what the function leaves in Qt's per-thread data (the fonts a contact sheet was drawn with
// above all) is cleaned up on this thread as it ends. A std::thread that draws text is adopted
// by Qt instead, and on Windows its data is cleaned up afterwards on a watcher thread of Qt's,
// where freeing the font faces crashed the program at the end of a batch.
class WorkerThread {
  public:
    WorkerThread() = default;
    explicit WorkerThread(std::function<void()> work);
    WorkerThread(WorkerThread&&) noexcept = default;
    WorkerThread& operator=(WorkerThread&& other) noexcept;
    ~WorkerThread();

    bool joinable() const { return thread_ != nullptr; }
    // Waits for the function to return; the thread is then no longer joinable.
    void join();

  private:
    std::unique_ptr<QThread> thread_;
};

}  // namespace vistrel
