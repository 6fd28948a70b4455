// Progress channel and its posting helpers.
#include "core/progress_channel.h"

#include <utility>

namespace vistrel {

void ProgressChannel::post(ProgressMessage message) {
    std::lock_guard lock(mutex_);
    // The message arrives by value and is moved in, so the lock covers little more than the
    // append.
    messages_.push_back(std::move(message));
}

std::deque<ProgressMessage> ProgressChannel::take_all() {
    std::deque<ProgressMessage> taken;
    std::lock_guard lock(mutex_);
    // Swapping with an empty deque hands over the whole backlog in constant time and leaves the
    // queue empty, so no message is taken twice and posters are hardly held up.
    taken.swap(messages_);
    return taken;
}

void queue_progress(ProgressChannel& channel, double percent) {
    channel.post({QStringLiteral("progress"), percent, {}, {}});
}

void queue_status(ProgressChannel& channel, const QString& text) {
    channel.post({QStringLiteral("status"), text, {}, {}});
}

void queue_current_file(ProgressChannel& channel, const QString& text) {
    channel.post({QStringLiteral("current_file"), text, {}, {}});
}

void queue_log(ProgressChannel& channel, const QString& text) {
    channel.post({QStringLiteral("log"), text, {}, {}});
}

void queue_done_message(ProgressChannel& channel, const QString& title, const QString& message) {
    // The empty braces leave `value` as std::monostate; a reader must not expect a number or text
    // there.
    channel.post({QStringLiteral("done_message"), {}, title, message});
}

void queue_error_message(ProgressChannel& channel, const QString& title, const QString& message) {
    channel.post({QStringLiteral("error_message"), {}, title, message});
}

void queue_finish(ProgressChannel& channel) {
    // Queued behind earlier messages, so a reader going front to back meets them before the
    // finish.
    channel.post({QStringLiteral("finish"), {}, {}, {}});
}

}  // namespace vistrel
