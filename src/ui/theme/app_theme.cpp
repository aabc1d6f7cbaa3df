/*
 * Turns one brightness into a complete look: a QPalette and a style sheet are built from the same
 * AppColorPalette and then installed on the application together. The palette colours what the
 * sheet leaves alone, while the sheet adds shapes, spacing and variants selected by widget
 * properties. Both builders only return values and can be called on their own; applyCorvaneTheme
 * changes process-wide state and finishes by recording the brightness that AppColors::current()
 * reads.
 */
#include "ui/theme/app_theme.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>

namespace ui {

QPalette corvanePalette(Brightness brightness)
{
    const AppColorPalette &p = AppColorPalette::forBrightness(brightness);
    QPalette palette;
    // Filling the three groups alike keeps colours steady when a window loses focus, and leaves no
    // role listed here to Qt's default palette, which could belong to the other brightness.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Window, p.background);
        palette.setColor(group, QPalette::WindowText, p.textPrimary);
        palette.setColor(group, QPalette::Base, p.surface);
        palette.setColor(group, QPalette::AlternateBase, p.surfaceMuted);
        palette.setColor(group, QPalette::ToolTipBase, p.shellSurface);
        palette.setColor(group, QPalette::ToolTipText, p.textPrimary);
        palette.setColor(group, QPalette::PlaceholderText, p.textSecondary);
        palette.setColor(group, QPalette::Text, p.textPrimary);
        palette.setColor(group, QPalette::Button, p.surface);
        palette.setColor(group, QPalette::ButtonText, p.textPrimary);
        palette.setColor(group, QPalette::BrightText, Qt::white);
        palette.setColor(group, QPalette::Highlight, p.primary);
        palette.setColor(group, QPalette::HighlightedText, Qt::white);
        palette.setColor(group, QPalette::Link, p.primary);
        // Styles draw bevels and frames from these five roles. They run from the surface colour to
        // the strong border colour, with Dark and Shadow sharing the latter, so edges stay within
        // the app's own colours.
        palette.setColor(group, QPalette::Light, p.surface);
        palette.setColor(group, QPalette::Midlight, p.surfaceMuted);
        palette.setColor(group, QPalette::Mid, p.border);
        palette.setColor(group, QPalette::Dark, p.borderStrong);
        palette.setColor(group, QPalette::Shadow, p.borderStrong);
    }
    // Has to follow the loop, which gave the disabled group the normal text colour; run earlier,
    // these three settings would be overwritten and disabled text would look enabled.
    palette.setColor(QPalette::Disabled, QPalette::WindowText, p.textSecondary);
    palette.setColor(QPalette::Disabled, QPalette::Text, p.textSecondary);
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, p.textSecondary);
    return palette;
}

QString corvaneStyleSheet(Brightness brightness)
{
    const AppColorPalette &p = AppColorPalette::forBrightness(brightness);
    // HexRgb writes #rrggbb without alpha, a form style sheets accept: the light background
    // becomes "#f5f7fb".
    const auto c = [](const QColor &color) { return color.name(QColor::HexRgb); };
    // The @ names are placeholders, not style sheet syntax, and are exchanged for colours below.
    // Where rules overlap, the one with more conditions wins: a disabled filled button takes
    // primarySoft, but with corvaneBusy="true" a third condition matches and it keeps the primary
    // colour. Qt does not re-evaluate property selectors by itself when a property changes on a
    // widget already styled; that widget must be polished again.
    QString sheet = QStringLiteral(R"(
QWidget#corvaneRouteHost, QWidget#corvaneRoutePage { background: @background; }
QLabel { color: @textPrimary; }
QLabel[corvaneRole="title"] { font-size: 20px; font-weight: 800; color: @textPrimary; }
QLabel[corvaneRole="secondary"] { color: @textSecondary; }
QLabel[corvaneRole="muted"], QLabel[corvaneRole="brandCaption"] { color: @textMuted; }
QLabel[corvaneRole="danger"] { color: @danger; }
QLabel[corvaneRole="onPrimary"] { color: #FFFFFF; }
QPushButton { border-radius: 6px; padding: 6px 14px; border: 1px solid @border; background: @surface; color: @textPrimary; }
QPushButton:hover { border-color: @borderStrong; }
QPushButton[corvaneButton="filled"] { background: @primary; color: #FFFFFF; border: 1px solid @primary; }
QPushButton:disabled { color: @textSecondary; border-color: @border; background: @surfaceMuted; }
QPushButton[corvaneButton="filled"]:disabled { background: @primarySoft; color: @textSecondary; border-color: @primarySoft; }
QPushButton[corvaneButton="filled"][corvaneBusy="true"]:disabled { background: @primary; border-color: @primary; }
QPushButton[corvaneButton="text"] { background: transparent; color: @primary; border: none; padding: 4px 8px; }
QPushButton[corvaneButton="warning"] { background: @warning; color: #FFFFFF; border: 1px solid @warning; }
QPushButton[corvaneButton="danger"] { background: transparent; color: @danger; border: 1px solid @danger; }
QPushButton[corvaneButton="menu"] { background: transparent; border: none; border-radius: 6px; padding: 8px 14px; text-align: left; font-size: 13px; color: @textPrimary; }
QPushButton[corvaneButton="menu"]:hover, QPushButton[corvaneButton="menu"]:focus { background: @surfaceMuted; }
QFrame[corvaneBox="muted"] { background: @surfaceMuted; border: 1px solid @border; border-radius: 8px; }
QFrame[corvaneBox="panel"] { background: @panel; border: 1px solid @border; border-radius: 8px; }
QScrollArea[corvaneScroll="plain"] { background: transparent; border: none; }
QScrollBar:vertical { background: transparent; width: 10px; margin: 0; border: none; }
QScrollBar::handle:vertical { background: @borderStrong; border-radius: 3px; min-height: 32px; margin: 2px; }
QScrollBar:horizontal { background: transparent; height: 10px; margin: 0; border: none; }
QScrollBar::handle:horizontal { background: @borderStrong; border-radius: 3px; min-width: 32px; margin: 2px; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; background: none; }
QScrollBar::add-page, QScrollBar::sub-page { background: none; }
QScrollArea[corvaneScroll="plain"] > QWidget > QWidget { background: transparent; }
QFrame[corvaneDialogCard="true"] { background: @surface; border: 1px solid @border; border-radius: 8px; }
QFrame#corvaneSnackBar { background: @shellSurface; border: 1px solid @border; border-radius: 6px; }
QFrame#corvaneSnackBar QLabel { color: @textPrimary; }
QProgressBar { background: @surfaceMuted; border: none; border-radius: 1px; }
QProgressBar::chunk { background: @primary; }
QCheckBox::indicator:checked { background: @primary; border-radius: 7px; }
QCheckBox::indicator:unchecked { background: @surfaceMuted; border-radius: 7px; }
QTabBar::tab:selected { background: @primarySoft; }
QToolTip { background: @shellSurface; color: @textPrimary; border: 1px solid @border; }
)");
    // The array order is the order of replacement. With @surface first, the light sheet's
    // "@surfaceMuted" would become "#ffffffMuted" and the later entry would find nothing to
    // replace. The @ is part of each name, so @primary does not match inside @textPrimary, and the
    // inserted values contain no @ that a later pass could pick up.
    const std::pair<const char *, QColor> names[] = {
        {"@background", p.background},   {"@surfaceMuted", p.surfaceMuted},
        {"@surface", p.surface},         {"@shellSurface", p.shellSurface},
        {"@primarySoft", p.primarySoft}, {"@primary", p.primary},
        {"@textPrimary", p.textPrimary}, {"@textSecondary", p.textSecondary},
        {"@textMuted", p.textMuted},     {"@borderStrong", p.borderStrong},
        {"@border", p.border},           {"@danger", p.danger},
        {"@warning", p.warning},
    };
    // Longer names first where one is a prefix of another (@surfaceMuted before @surface, …).
    for (const auto &[name, color] : names)
        sheet.replace(QLatin1String(name), c(color));
    return sheet;
}

void applyCorvaneTheme(QApplication *application, Brightness brightness)
{
    // Without an application nothing is touched, and the recorded brightness keeps its earlier
    // value too.
    if (!application)
        return;
    // Fusion draws from the palette, whereas native styles may take colours from the platform and
    // ignore it. The name is compared without regard to case, and QApplication takes ownership of
    // the created style.
    if (QApplication::style()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) != 0)
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(corvanePalette(brightness));
    application->setStyleSheet(corvaneStyleSheet(brightness));
    // Recorded last, so code that runs during the calls above, such as a handler for a palette or
    // style change, still gets the previous brightness from lastKnownBrightness().
    setLastKnownBrightness(brightness);
}

} // namespace ui
