// A bounded work queue: jobs done in order on a thread of their own, the pusher held back while
// the queue is full, so memory stays bounded whatever the producer's pace.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace vistrel {

// The producer (a reader of a child's output, say) keeps reading while the jobs are done: a
// reader that stopped to do each job would leave its child stalled on a full pipe. A job that
// throws ends the queue: the failure is thrown at the next push or drain, and the jobs still
// waiting are dropped. Jobs still waiting at destruction are dropped too.
template <typename Job>
class BoundedWorkQueue {
  public:
    BoundedWorkQueue(std::size_t capacity, std::function<void(Job&)> work)
        : capacity_(capacity), work_(std::move(work)), thread_([this] { loop(); }) {}

    ~BoundedWorkQueue() {
        {
            const std::lock_guard lock(mutex_);
            closing_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }

    BoundedWorkQueue(const BoundedWorkQueue&) = delete;
    BoundedWorkQueue& operator=(const BoundedWorkQueue&) = delete;

    // Waits while the queue is full; a failure of an earlier job is thrown here.
    void push(Job job) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return jobs_.size() < capacity_ || failure_; });
        rethrow_failure();
        jobs_.push_back(std::move(job));
        changed_.notify_all();
    }

    // Waits until every job pushed is done; a failure of one is thrown here.
    void drain() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return (jobs_.empty() && !busy_) || failure_; });
        rethrow_failure();
    }

  private:
    void rethrow_failure() {
        if (failure_) {
            std::rethrow_exception(failure_);
        }
    }

    void loop() {
        std::unique_lock lock(mutex_);
        while (true) {
            changed_.wait(lock, [this] { return !jobs_.empty() || closing_; });
            if (closing_) {
                return;
            }
            std::optional<Job> job(std::move(jobs_.front()));
            jobs_.pop_front();
            busy_ = true;
            lock.unlock();
            std::exception_ptr failure;
            try {
                work_(*job);
            } catch (...) {
                failure = std::current_exception();
            }
            job.reset();  // freed outside the lock
            lock.lock();
            busy_ = false;
            if (failure) {
                failure_ = failure;
                jobs_.clear();
            }
            changed_.notify_all();
        }
    }

    const std::size_t capacity_;
    std::function<void(Job&)> work_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Job> jobs_;
    bool busy_ = false;
    bool closing_ = false;
    std::exception_ptr failure_;
    std::thread thread_;  // last: it starts once everything it uses is ready
};

}  // namespace vistrel
