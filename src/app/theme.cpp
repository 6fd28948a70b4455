// Dark theme: palette, style sheet and fonts.
#include "app/theme.h"

#include <QApplication>
#include <QFile>
#include <QPainter>
#include <QPalette>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>

namespace vistrel {

namespace {

// "Segoe UI" and "Consolas" where they exist (Windows), close relatives elsewhere.
const QStringList UI_FAMILIES = {QStringLiteral("Segoe UI"), QStringLiteral("Noto Sans"),
                                 QStringLiteral("DejaVu Sans")};
// Qt tries the families in order, so the semibold face wins where it is installed and the regular
// one follows.
const QStringList TITLE_FAMILIES = {QStringLiteral("Segoe UI Semibold"), QStringLiteral("Segoe UI"),
                                    QStringLiteral("Noto Sans"), QStringLiteral("DejaVu Sans")};
const QStringList LOG_FAMILIES = {QStringLiteral("Consolas"), QStringLiteral("DejaVu Sans Mono"),
                                  QStringLiteral("monospace")};

QFont font_of(const QStringList& families, int point_size) {
    QFont font;
    font.setFamilies(families);
    font.setPointSize(point_size);
    return font;
}

// Fusion draws check-box frames and arrows from the palette's dark shades, which vanish on this
// theme; these two primitives are drawn in the theme's own colours instead.
class DarkStyle : public QProxyStyle {
  public:
    // QProxyStyle takes ownership of the base style.
    explicit DarkStyle(QStyle* base) : QProxyStyle(base) {}

    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override {
        // One value for width and height keeps the check box square; every other metric comes from
        // the base style.
        if (metric == PM_IndicatorWidth || metric == PM_IndicatorHeight) {
            return 18;
        }
        return QProxyStyle::pixelMetric(metric, option, widget);
    }

    // Draws the two elements it handles completely and returns, so the base style never paints
    // over them; all others go to the base. The painter is shared with the caller, so each branch
    // saves and restores its state.
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        const bool enabled = option->state & State_Enabled;
        const QColor ink(enabled ? DARK_TEXT : DARK_MUTED);
        if (element == PE_IndicatorCheckBox) {
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            // A one-pixel pen is centred on its path, so the half-pixel inset puts the frame on
            // whole pixels. An 18 x 18 rectangle at the origin gives a box from 0.5 to 17.5, 17
            // wide, and the stroke stays inside the rectangle.
            const QRectF box = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
            const bool focused = option->state & State_HasFocus;
            painter->setPen(QColor(focused ? DARK_ACCENT : DARK_BORDER));
            painter->setBrush(QColor(enabled ? INPUT_BG : INPUT_DISABLED));
            painter->drawRect(box);
            if (option->state & State_On) {
                QPen pen(QColor(enabled ? DARK_ACCENT : DARK_MUTED), 2.2);
                pen.setCapStyle(Qt::RoundCap);
                pen.setJoinStyle(Qt::RoundJoin);
                painter->setPen(pen);
                const qreal w = box.width();
                const qreal h = box.height();
                // The corners are fractions of the box, so the tick scales with it. In a 17-pixel
                // box they lie at about (3.7, 8.8), (7.1, 12.2) and (13.3, 4.8) from the top left:
                // down to the right, then up.
                const QPointF tick[] = {box.topLeft() + QPointF(w * 0.22, h * 0.52),
                                        box.topLeft() + QPointF(w * 0.42, h * 0.72),
                                        box.topLeft() + QPointF(w * 0.78, h * 0.28)};
                painter->drawPolyline(tick, 3);
            }
            painter->restore();
            return;
        }
        if (element == PE_IndicatorArrowDown) {
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(Qt::NoPen);
            painter->setBrush(ink);
            const QPointF c = QRectF(option->rect).center();
            // A triangle pointing down, 9 wide and 5 tall, centred on the rectangle but not scaled
            // to it.
            const QPointF arrow[] = {c + QPointF(-4.5, -2.0), c + QPointF(4.5, -2.0),
                                     c + QPointF(0.0, 3.0)};
            painter->drawPolygon(arrow, 3);
            painter->restore();
            return;
        }
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
};

// Turns the style sheet resource into a usable sheet by replacing colour and font names with their
// values. The names are replaced as plain text wherever they occur, so a new name must not be part
// of another one that is replaced later.
QString style_sheet() {
    // Fonts by kind of control live here: the style sheet applies them while polishing, whereas
    // a setFont on each control re-polishes it and its children (and Qt ignores per-class
    // application fonts once a style sheet is set).
    QFile file(QStringLiteral(":/vistrel/theme.qss"));
    // If the resource can't be opened the sheet stays empty, the replacements find nothing, and
    // the program runs with the style and palette alone.
    QString sheet = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    // DARK_PANEL_2 must come before DARK_PANEL: the shorter name is also the start of the longer
    // one, and replacing it first would leave "#2a2e35_2" in the sheet.
    const std::pair<const char*, const QString*> colours[] = {
        {"DARK_PANEL_2", &DARK_PANEL_2},
        {"DARK_PANEL", &DARK_PANEL},
        {"DARK_BG", &DARK_BG},
        {"DARK_BORDER", &DARK_BORDER},
        {"DARK_TEXT", &DARK_TEXT},
        {"DARK_MUTED", &DARK_MUTED},
        {"DARK_ACCENT", &DARK_ACCENT},
        {"INPUT_BG", &INPUT_BG},
        {"INPUT_DISABLED", &INPUT_DISABLED},
    };
    for (const auto& [name, colour] : colours) {
        sheet.replace(QLatin1String(name), *colour);
    }
    // Builds a font list with each family in its own quotes, as names with spaces need: "Segoe
    // UI", "Noto Sans", "DejaVu Sans".
    const auto quoted = [](const QStringList& families) {
        return QLatin1Char('"') + families.join(QStringLiteral("\", \"")) + QLatin1Char('"');
    };
    sheet.replace(QLatin1String("UI_FAMILIES"), quoted(UI_FAMILIES));
    sheet.replace(QLatin1String("TITLE_FAMILIES"), quoted(TITLE_FAMILIES));
    sheet.replace(QLatin1String("LOG_FAMILIES"), quoted(LOG_FAMILIES));
    return sheet;
}

QPalette dark_palette() {
    QPalette palette;
    // Without a colour group, setColor sets the role for the active, inactive and disabled groups
    // alike.
    const auto set = [&palette](QPalette::ColorRole role, const QString& colour) {
        palette.setColor(role, QColor(colour));
    };
    set(QPalette::Window, DARK_BG);
    set(QPalette::WindowText, DARK_TEXT);
    set(QPalette::Base, INPUT_BG);
    set(QPalette::AlternateBase, DARK_PANEL);
    set(QPalette::Text, DARK_TEXT);
    set(QPalette::Button, INPUT_BG);
    set(QPalette::ButtonText, DARK_TEXT);
    set(QPalette::Highlight, DARK_ACCENT);
    set(QPalette::HighlightedText, DARK_BG);
    set(QPalette::ToolTipBase, DARK_PANEL);
    set(QPalette::ToolTipText, DARK_TEXT);
    set(QPalette::Light, DARK_BORDER);
    set(QPalette::Mid, DARK_BORDER);
    set(QPalette::Dark, DARK_PANEL_2);
    // A drop-down list shows an unlisted stored text as its placeholder: same colour as text.
    set(QPalette::PlaceholderText, DARK_TEXT);
    // These disabled colours must follow the general ones above, which would otherwise overwrite
    // them.
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        palette.setColor(QPalette::Disabled, role, QColor(DARK_MUTED));
    }
    palette.setColor(QPalette::Disabled, QPalette::Base, QColor(INPUT_DISABLED));
    palette.setColor(QPalette::Disabled, QPalette::Button, QColor(INPUT_DISABLED));
    return palette;
}

}  // namespace

QFont ui_font(int point_size) {
    return font_of(UI_FAMILIES, point_size);
}

void apply_default_fonts(QApplication& application) {
    application.setFont(ui_font(10));
}

void apply_dark_theme(QApplication& application) {
    // create returns null when the style is not available; the application then keeps its current
    // style but still gets the palette and the sheet. setStyle takes ownership of the new style,
    // which in turn owns Fusion.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) {
        application.setStyle(new DarkStyle(fusion));
    }
    application.setPalette(dark_palette());
    // The sheet works on top of the style and palette: what it has no rule for is still drawn by
    // DarkStyle in the palette's colours.
    application.setStyleSheet(style_sheet());
}

}  // namespace vistrel
