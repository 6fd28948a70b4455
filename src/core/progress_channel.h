// The one road from the worker to the window: a thread-safe, unbounded queue of progress messages.
#pragma once

#include <QString>
#include <deque>
#include <mutex>
#include <variant>

namespace vistrel {

// `action` is one of "progress", "status", "current_file", "log", "done_message",
// "error_message", "finish"; `value` carries a number for "progress" and a text for the next
// three; `title` and `message` belong to the two box kinds.
struct ProgressMessage {
    QString action;
    std::variant<std::monostate, double, QString> value;
    QString title;
    QString message;

    bool operator==(const ProgressMessage&) const = default;
};

class ProgressChannel {
  public:
    // Never blocks beyond the brief lock; callable from any thread.
    void post(ProgressMessage message);
    // Everything waiting, oldest first, without waiting for more.
    std::deque<ProgressMessage> take_all();

  private:
    std::mutex mutex_;
    std::deque<ProgressMessage> messages_;
};

// The posting operations every stage of the pipeline uses.
void queue_progress(ProgressChannel& channel, double percent);
void queue_status(ProgressChannel& channel, const QString& text);
void queue_current_file(ProgressChannel& channel, const QString& text);
void queue_log(ProgressChannel& channel, const QString& text);
void queue_done_message(ProgressChannel& channel, const QString& title, const QString& message);
void queue_error_message(ProgressChannel& channel, const QString& title, const QString& message);
void queue_finish(ProgressChannel& channel);

}  // namespace vistrel
