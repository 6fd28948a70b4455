// Qt implementation of the dialogs interface.
#include "app/dialogs.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QUrl>

namespace vistrel {

// Puts message boxes, file pickers and desktop hand-offs on Qt. The three message methods share
// one builder, differing only in the kind they pass, and block in exec() until the user closes the
// box, which its unique_ptr then destroys. The pickers return paths with the platform's own
// separators, and the two open methods ignore the result Qt gives back.
std::unique_ptr<QMessageBox> make_message_box(QWidget* parent, BoxKind kind, const QString& title,
                                              const QString& text) {
    const QMessageBox::Icon icon = kind == BoxKind::information ? QMessageBox::Information
                                   : kind == BoxKind::warning   ? QMessageBox::Warning
                                                                : QMessageBox::Critical;
    auto box = std::make_unique<QMessageBox>(icon, title, QString(), QMessageBox::Ok, parent);
    box->setTextFormat(Qt::PlainText);  // before the text, so it is never taken for markup
    box->setText(text);
    return box;
}

void QtDialogs::information(QWidget* parent, const QString& title, const QString& text) {
    make_message_box(parent, BoxKind::information, title, text)->exec();
}

void QtDialogs::warning(QWidget* parent, const QString& title, const QString& text) {
    make_message_box(parent, BoxKind::warning, title, text)->exec();
}

void QtDialogs::error(QWidget* parent, const QString& title, const QString& text) {
    make_message_box(parent, BoxKind::error, title, text)->exec();
}

QStringList QtDialogs::choose_files(QWidget* parent, const QString& title,
                                    const QStringList& filters) {
    // Qt takes the filters as one string parted by ";;". Cancelling gives an empty list, which
    // passes through the loop below as it is.
    const QStringList chosen =
        QFileDialog::getOpenFileNames(parent, title, QString(), filters.join(QStringLiteral(";;")));
    QStringList native;
    for (const QString& path : chosen) {
        native.append(QDir::toNativeSeparators(path));
    }
    return native;
}

std::optional<QString> QtDialogs::choose_folder(QWidget* parent, const QString& title) {
    const QString folder = QFileDialog::getExistingDirectory(parent, title);
    // Qt reports a cancelled dialog as an empty string.
    if (folder.isEmpty()) {
        return std::nullopt;
    }
    return QDir::toNativeSeparators(folder);
}

void QtDialogs::open_url(const QString& url) {
    QDesktopServices::openUrl(QUrl(url));
}

void QtDialogs::open_path(const QString& path) {
    // fromLocalFile keeps characters such as "#" in the name; parsed as a plain address,
    // "clip#1.jpg" would lose its end as a fragment.
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

}  // namespace vistrel
