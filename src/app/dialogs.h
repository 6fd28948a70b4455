// Every dialog the window opens, and the hand-off to the browser, behind one interface so tests
// can answer them and record what was asked.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class QMessageBox;
class QWidget;

namespace vistrel {

class Dialogs {
  public:
    virtual ~Dialogs() = default;

    // Modal boxes; each returns when the user has closed it.
    virtual void information(QWidget* parent, const QString& title, const QString& text) = 0;
    virtual void warning(QWidget* parent, const QString& title, const QString& text) = 0;
    virtual void error(QWidget* parent, const QString& title, const QString& text) = 0;

    // Chosen files (empty when cancelled); `filters` are Qt name filters.
    virtual QStringList choose_files(QWidget* parent, const QString& title,
                                     const QStringList& filters) = 0;
    // Chosen folder, or nothing when cancelled.
    virtual std::optional<QString> choose_folder(QWidget* parent, const QString& title) = 0;

    // Opens an address in the desktop's browser; failures are not reported.
    virtual void open_url(const QString& url) = 0;
    // Opens a file or folder in the desktop's own application for it (an image viewer, a file
    // manager); failures are not reported.
    virtual void open_path(const QString& path) = 0;
};

// A modal box that shows `text` as plain text: names, paths and FFmpeg's words are the user's
// and the world's, never markup to render or images to load.
enum class BoxKind { information, warning, error };
std::unique_ptr<QMessageBox> make_message_box(QWidget* parent, BoxKind kind, const QString& title,
                                              const QString& text);

// The real thing: Qt message boxes, the system's file dialogs, the desktop's browser.
class QtDialogs final : public Dialogs {
  public:
    void information(QWidget* parent, const QString& title, const QString& text) override;
    void warning(QWidget* parent, const QString& title, const QString& text) override;
    void error(QWidget* parent, const QString& title, const QString& text) override;
    QStringList choose_files(QWidget* parent, const QString& title,
                             const QStringList& filters) override;
    std::optional<QString> choose_folder(QWidget* parent, const QString& title) override;
    void open_url(const QString& url) override;
    void open_path(const QString& path) override;
};

}  // namespace vistrel
