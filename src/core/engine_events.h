// What the engine tells the front ends while it works: small typed events, posted from the
// worker thread through a queue that never blocks, drained and rendered on the front end's own
// thread. Neither front end reads meaning back out of a text.
#pragma once

#include <QString>
#include <QStringList>
#include <deque>
#include <mutex>
#include <utility>
#include <variant>

namespace vistrel {

// The batch's progress bar, with the running text that goes with it when there is one
// ("clip.mp4: image 3 of 12").
struct ProgressEvent {
    double percent = 0.0;  // of the whole batch, kept as posted
    QString status;        // empty when only the bar moves

    bool operator==(const ProgressEvent&) const = default;
};

// A step of a video's work; `logged` when the log keeps it as well.
struct StatusEvent {
    QString text;
    bool logged = false;

    bool operator==(const StatusEvent&) const = default;
};

struct LogEvent {
    QString text;

    bool operator==(const LogEvent&) const = default;
};

// A video's work begins: its place among the videos the batch takes (from 1).
struct VideoStartedEvent {
    int index = 0;
    int total = 0;
    QString file_name;

    bool operator==(const VideoStartedEvent&) const = default;
};

// The current video's images under their final names, in order, as soon as they have them
// (before its contact sheet and review video are made).
struct ImagesSavedEvent {
    QStringList paths;

    bool operator==(const ImagesSavedEvent&) const = default;
};

using EngineEvent =
    std::variant<ProgressEvent, StatusEvent, LogEvent, VideoStartedEvent, ImagesSavedEvent>;

// One callable of overloads, for std::visit over an event variant: a renderer names every event
// it shows, so an event added to the variant does not compile until each renderer takes it.
template <class... Handlers>
struct Overloaded : Handlers... {
    using Handlers::operator()...;
};
// Spelled out for compilers without C++20's deduction for aggregates (clang before 17).
template <class... Handlers>
Overloaded(Handlers...) -> Overloaded<Handlers...>;

// Where the engine posts its events; callable from any thread, never blocks beyond a brief lock.
class EngineEvents {
  public:
    virtual ~EngineEvents() = default;
    virtual void post(EngineEvent event) = 0;
};

// An unbounded queue, oldest first: posted to from any thread, taken whole without waiting.
template <class Event>
class EventQueue {
  public:
    void post(Event event) {
        std::lock_guard lock(mutex_);
        events_.push_back(std::move(event));
    }
    std::deque<Event> take_all() {
        std::deque<Event> taken;
        std::lock_guard lock(mutex_);
        taken.swap(events_);
        return taken;
    }

  private:
    std::mutex mutex_;
    std::deque<Event> events_;
};

// The engine's events on their own, for running the engine without a batch around it.
class EngineEventQueue final : public EngineEvents {
  public:
    void post(EngineEvent event) override { queue_.post(std::move(event)); }
    std::deque<EngineEvent> take_all() { return queue_.take_all(); }

  private:
    EventQueue<EngineEvent> queue_;
};

void post_progress(EngineEvents& events, double percent, const QString& status = {});
void post_status(EngineEvents& events, const QString& text);
// A status the log keeps too.
void post_logged_status(EngineEvents& events, const QString& text);
void post_log(EngineEvents& events, const QString& text);

}  // namespace vistrel
