// Qt implementation of the dialogs interface.
#include "app/dialogs.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QUrl>

namespace vistrel {

void QtDialogs::information(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox::information(parent, title, text);
}

void QtDialogs::warning(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox::warning(parent, title, text);
}

void QtDialogs::error(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox::critical(parent, title, text);
}

QStringList QtDialogs::choose_files(QWidget* parent, const QString& title,
                                    const QStringList& filters) {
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
    if (folder.isEmpty()) {
        return std::nullopt;
    }
    return QDir::toNativeSeparators(folder);
}

void QtDialogs::open_url(const QString& url) {
    QDesktopServices::openUrl(QUrl(url));
}

}  // namespace vistrel
