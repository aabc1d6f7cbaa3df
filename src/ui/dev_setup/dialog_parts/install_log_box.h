#pragma once

#include "core/models/workspace_models.h"
#include "ui/theme/app_colors.h"

#include <QFrame>
#include <QString>

class QTextEdit;

namespace ui {

// How a log line marks a failure: the progress dialog's fixed light red, or the palette's
// warning as the task detail shows it.
enum class InstallLogFailureTone { lightRed, warning };

struct InstallLogBoxOptions
{
    int maxHeight = 280;
    // The oldest lines give way beyond this many, so a chatty operation cannot grow the box
    // without bound.
    int maxLines = 5000;
    InstallLogFailureTone failureTone = InstallLogFailureTone::lightRed;
};

// The log of one operation: a panel box, at most maxHeight high and scrolling by itself, one
// line per progress event with the icon of its state and the message in small textSecondary
// text, wrapping. Lines are appended, never re-set, so each one costs the same however many
// came before; while the end of the log is in view, the box follows new lines.
class InstallLogBox : public QFrame
{
    Q_OBJECT

public:
    using Options = InstallLogBoxOptions;

    explicit InstallLogBox(Options options = {}, QWidget *parent = nullptr);

    void appendLine(core::DeveloperToolInstallState state, const QString &message);
    int lineCount() const;
    // The message of one line as shown.
    QString lineText(int index) const;
    QTextEdit *view() const { return m_view; }

    // Running: three dots; success: filled check circle; failure: filled error circle;
    // cancelled: filled cancel circle.
    static QString iconName(core::DeveloperToolInstallState state);
    static QColor iconColor(core::DeveloperToolInstallState state, const AppColorPalette &colors,
                            InstallLogFailureTone failureTone);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void fitHeight();

    Options m_options;
    QTextEdit *m_view;
    int m_lines = 0;
    bool m_atMaxHeight = false;
};

} // namespace ui
