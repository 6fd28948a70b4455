// The batch's worker thread.
#include "core/worker_thread.h"

#include <utility>

namespace vistrel {

// Starts the function at once on construction. Destruction and move assignment both wait in join()
// before letting go of the thread, because destroying a QThread that still runs aborts the
// program.
WorkerThread::WorkerThread(std::function<void()> work)
    : thread_(QThread::create(std::move(work))) {
    thread_->start();
}

WorkerThread& WorkerThread::operator=(WorkerThread&& other) noexcept {
    if (this != &other) {
        join();
        thread_ = std::move(other.thread_);
    }
    return *this;
}

WorkerThread::~WorkerThread() {
    join();
}

void WorkerThread::join() {
    if (thread_) {
        thread_->wait();
        thread_.reset();
    }
}

}  // namespace vistrel
