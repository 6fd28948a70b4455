// The dark theme: colours, fonts and the application-wide style.
#pragma once

#include <QFont>
#include <QString>

class QApplication;

namespace vistrel {

inline const QString DARK_BG = QStringLiteral("#22252b");
inline const QString DARK_PANEL = QStringLiteral("#2a2e35");
inline const QString DARK_PANEL_2 = QStringLiteral("#252931");
inline const QString DARK_BORDER = QStringLiteral("#4a4f59");
inline const QString DARK_TEXT = QStringLiteral("#eceff4");
inline const QString DARK_MUTED = QStringLiteral("#b8bec9");
inline const QString DARK_ACCENT = QStringLiteral("#c2a15a");
inline const QString INPUT_BG = QStringLiteral("#313640");
inline const QString INPUT_DISABLED = QStringLiteral("#3a3f49");
// A video's state in the list: what went well, what failed.
inline const QString STATE_GOOD = QStringLiteral("#8fc98a");
inline const QString STATE_BAD = QStringLiteral("#ec8a80");

// The interface font: "Segoe UI" where it exists (Windows), a close sans-serif elsewhere.
QFont ui_font(int point_size);

// The program's fonts, by kind of control; failures are harmless (Qt falls back on its own).
void apply_default_fonts(QApplication& application);

// Fusion with a dark palette and a style sheet: Qt's counterpart of a flat themed toolkit.
void apply_dark_theme(QApplication& application);

}  // namespace vistrel
