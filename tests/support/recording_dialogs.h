// A Dialogs stand-in for tests: records every request and answers from a script.
#pragma once

#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "app/dialogs.h"

namespace vistrel::testing {

struct DialogRequest {
    QString kind;  // "information", "warning", "error", "files", "folder", "url", "open"
    QString title;
    QString text;  // message text, joined filters, or the address
};

class RecordingDialogs final : public Dialogs {
  public:
    std::vector<DialogRequest> requests;
    // Answers for choosers, taken in order; an empty queue means "cancelled".
    std::deque<QStringList> file_answers;
    std::deque<std::optional<QString>> folder_answers;
    // Runs while a message box is "open", to observe the program at that moment.
    std::function<void(const DialogRequest&)> while_box_open;

    void information(QWidget* parent, const QString& title, const QString& text) override;
    void warning(QWidget* parent, const QString& title, const QString& text) override;
    void error(QWidget* parent, const QString& title, const QString& text) override;
    QStringList choose_files(QWidget* parent, const QString& title,
                             const QStringList& filters) override;
    std::optional<QString> choose_folder(QWidget* parent, const QString& title) override;
    void open_url(const QString& url) override;
    void open_path(const QString& path) override;

  private:
    void box(const QString& kind, const QString& title, const QString& text);
};

}  // namespace vistrel::testing
