// Scripted dialogs for tests.
#include "support/recording_dialogs.h"

namespace vistrel::testing {

// Stands in for real dialogs by noting each request and returning without showing anything. The
// three message kinds share one path that records the request and then runs the test's hook, so
// the hook finds it already in the list. The choosers also record first, then take one scripted
// answer from the front of their queue; opening a URL or path is recorded and nothing more.
void RecordingDialogs::box(const QString& kind, const QString& title, const QString& text) {
    requests.push_back({kind, title, text});
    if (while_box_open) {
        while_box_open(requests.back());
    }
}

void RecordingDialogs::information(QWidget*, const QString& title, const QString& text) {
    box(QStringLiteral("information"), title, text);
}

void RecordingDialogs::warning(QWidget*, const QString& title, const QString& text) {
    box(QStringLiteral("warning"), title, text);
}

void RecordingDialogs::error(QWidget*, const QString& title, const QString& text) {
    box(QStringLiteral("error"), title, text);
}

QStringList RecordingDialogs::choose_files(QWidget*, const QString& title,
                                           const QStringList& filters) {
    requests.push_back({QStringLiteral("files"), title, filters.join(QStringLiteral(";;"))});
    if (file_answers.empty()) {
        return {};
    }
    QStringList answer = file_answers.front();
    file_answers.pop_front();
    return answer;
}

std::optional<QString> RecordingDialogs::choose_folder(QWidget*, const QString& title) {
    requests.push_back({QStringLiteral("folder"), title, {}});
    if (folder_answers.empty()) {
        return std::nullopt;
    }
    // Unwrapped before the pop: GCC 12 at -O2 takes a copied optional<QString> for uninitialised.
    const std::optional<QString>& next = folder_answers.front();
    const QString folder = next.value_or(QString());
    // A queued nullopt is a scripted cancel and uses up its place, while a queued empty string
    // comes back as a chosen folder.
    const bool chosen = next.has_value();
    folder_answers.pop_front();
    return chosen ? std::optional<QString>(folder) : std::nullopt;
}

void RecordingDialogs::open_url(const QString& url) {
    requests.push_back({QStringLiteral("url"), {}, url});
}

void RecordingDialogs::open_path(const QString& path) {
    requests.push_back({QStringLiteral("open"), {}, path});
}

}  // namespace vistrel::testing
