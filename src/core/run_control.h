// Cancel flag and current-child slot shared by the window thread (Cancel) and the worker.
#pragma once

#include <atomic>
#include <mutex>
#include <vector>

#include "core/child_process.h"

namespace vistrel {

class RunControl {
  public:
    // Window thread: sets the flag and asks the running extraction child, if any, to stop.
    void request_cancel() {
        cancel_requested_ = true;
        std::lock_guard lock(mutex_);
        if (current_ != nullptr) {
            current_->request_termination();
        }
    }
    void clear_cancel() { cancel_requested_ = false; }

    // Window closing: Cancel, and the children of the controls that follow this one stop too
    // (the review outputs run theirs under a control of their own, which Cancel leaves alone).
    void request_exit() {
        request_cancel();
        std::lock_guard lock(mutex_);
        exit_requested_ = true;
        for (RunControl* follower : followers_) {
            follower->request_cancel();
        }
    }
    void follow_exit(RunControl* follower) {
        std::lock_guard lock(mutex_);
        followers_.push_back(follower);
        if (exit_requested_) {
            follower->request_cancel();
        }
    }
    void unfollow_exit(RunControl* follower) {
        std::lock_guard lock(mutex_);
        std::erase(followers_, follower);
    }
    bool cancel_requested() const { return cancel_requested_; }

    // Worker: publishes the child before reading from it. A child started after Cancel was
    // pressed is asked to stop at once, so no wait for it can hang.
    void set_current(ChildProcess* child) {
        std::lock_guard lock(mutex_);
        current_ = child;
        if (child != nullptr && cancel_requested_) {
            child->request_termination();
        }
    }
    void clear_current(ChildProcess* child) {
        std::lock_guard lock(mutex_);
        if (current_ == child) {
            current_ = nullptr;
        }
    }

  private:
    std::atomic<bool> cancel_requested_{false};
    std::mutex mutex_;
    ChildProcess* current_ = nullptr;
    bool exit_requested_ = false;
    std::vector<RunControl*> followers_;
};

// A control of its own for children that Cancel lets finish but closing the window stops (the
// review outputs' FFmpeg runs), following `leader` for as long as it lives.
class ExitFollowingControl {
  public:
    explicit ExitFollowingControl(RunControl& leader) : leader_(leader) {
        leader_.follow_exit(&own_);
    }
    ~ExitFollowingControl() { leader_.unfollow_exit(&own_); }
    ExitFollowingControl(const ExitFollowingControl&) = delete;
    ExitFollowingControl& operator=(const ExitFollowingControl&) = delete;
    RunControl& control() { return own_; }

  private:
    RunControl& leader_;
    RunControl own_;
};

}  // namespace vistrel
