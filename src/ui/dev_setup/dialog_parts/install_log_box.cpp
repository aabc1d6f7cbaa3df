/*
 * Shows a growing log in a read-only text document and lets the box grow with it up to a limit.
 * appendLine starts a new text block with the state's icon as an inline image, followed by the
 * message. Icons are kept as resources of the document, so repeated states reuse them. After an
 * append or a resize, fitHeight measures the document and fixes the height of the box.
 */
#include "ui/dev_setup/dialog_parts/install_log_box.h"

#include "ui/pictures/material_icons.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QtMath>

namespace ui {

namespace {

constexpr int kIconSize = 16;
constexpr int kIconGap = 8;
constexpr int kLineGap = 8;
constexpr int kPadding = 12;
constexpr int kTextPixelSize = 12;
// The progress dialog's failure mark, a fixed light red rather than a palette colour.
const QColor kLightRed = QColor::fromRgba(0xFFFF7F8B);

// This URL is only a key: addResource and the image format must use the same one for the icon to
// be found. It holds the colour as well as the state, so after a theme change new lines get a
// newly tinted icon and older lines keep theirs.
QUrl iconUrl(core::DeveloperToolInstallState state, const QColor &color)
{
    return QUrl(QStringLiteral("corvane-log-icon:%1/%2").arg(valueName(state), color.name(QColor::HexArgb)));
}

} // namespace

QString InstallLogBox::iconName(core::DeveloperToolInstallState state)
{
    using core::DeveloperToolInstallState;
    switch (state) {
    case DeveloperToolInstallState::running:
        return QStringLiteral("keyboard_control");
    case DeveloperToolInstallState::success:
        return QStringLiteral("check_circle");
    case DeveloperToolInstallState::failure:
        return QStringLiteral("error");
    case DeveloperToolInstallState::cancelled:
        break;
    }
    // Cancelled leaves the switch and shares this return with values outside the enum. Having no
    // default label lets the compiler warn when a new state is not handled.
    return QStringLiteral("cancel");
}

QColor InstallLogBox::iconColor(core::DeveloperToolInstallState state, const AppColorPalette &colors,
                                InstallLogFailureTone failureTone)
{
    using core::DeveloperToolInstallState;
    switch (state) {
    case DeveloperToolInstallState::running:
        return colors.primary;
    case DeveloperToolInstallState::success:
        return colors.success;
    case DeveloperToolInstallState::failure:
        return failureTone == InstallLogFailureTone::lightRed ? kLightRed : colors.warning;
    case DeveloperToolInstallState::cancelled:
        break;
    }
    return colors.textSecondary;
}

InstallLogBox::InstallLogBox(Options options, QWidget *parent)
    : QFrame(parent)
    , m_options(options)
    , m_view(new QTextEdit)
{
    setObjectName(QStringLiteral("local-install-log"));
    setProperty("corvaneBox", QStringLiteral("panel"));
    auto *layout = new QVBoxLayout(this);
    // Top and bottom are 12 - 4 = 8, which the document margin of 4 set below brings back to 12.
    // The right side is only 4, which puts the scroll bar close to the edge.
    layout->setContentsMargins(kPadding, kPadding - 4, 4, kPadding - 4);
    m_view->setObjectName(QStringLiteral("local-install-log-lines"));
    m_view->setReadOnly(true);
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setUndoRedoEnabled(false);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_view->viewport()->setAutoFillBackground(false);
    m_view->setAutoFillBackground(false);
    QTextDocument *document = m_view->document();
    document->setUndoRedoEnabled(false);
    document->setDocumentMargin(4);
    // Qt takes zero or less as no limit at all, so maxLines is raised to at least 1.
    document->setMaximumBlockCount(qMax(1, m_options.maxLines));
    QFont small = m_view->font();
    small.setPixelSize(kTextPixelSize);
    document->setDefaultFont(small);
    layout->addWidget(m_view);
    fitHeight();
}

void InstallLogBox::appendLine(core::DeveloperToolInstallState state, const QString &message)
{
    QScrollBar *bar = m_view->verticalScrollBar();
    // Read before anything is inserted, since new text raises the maximum and a view at the end
    // would no longer look like one. While everything fits, value and maximum are equal and the
    // view counts as following.
    const bool following = bar->value() >= bar->maximum();
    const AppColorPalette &colors = AppColors::of(this);
    const QColor iconTint = iconColor(state, colors, m_options.failureTone);
    QTextDocument *document = m_view->document();
    const QUrl url = iconUrl(state, iconTint);
    if (!document->resource(QTextDocument::ImageResource, url).isValid()) {
        const qreal ratio = devicePixelRatioF();
        // The gap to the text is part of the picture, so the text starts where wrapped lines do.
        QImage icon(QSize(kIconSize + kIconGap, kIconSize) * ratio, QImage::Format_ARGB32_Premultiplied);
        // At a ratio of 2 the image has 48 by 32 pixels and still measures 24 by 16 in the text.
        // The ratio is set before painting so that the painter works in the same logical units.
        icon.setDevicePixelRatio(ratio);
        icon.fill(Qt::transparent);
        QPainter painter(&icon);
        painter.drawPixmap(0, 0, paintMaterialIcon(iconName(state), kIconSize, iconTint, ratio));
        painter.end();
        document->addResource(QTextDocument::ImageResource, url, icon);
    }

    QTextCursor cursor(document);
    cursor.movePosition(QTextCursor::End);
    QTextBlockFormat block;
    // A hanging indent: wrapped lines start under the text, not under the icon.
    block.setLeftMargin(kIconSize + kIconGap);
    // The negative indent pulls the first line back by 24, where the icon picture, also 24 wide,
    // brings the text to the left margin again.
    block.setTextIndent(-(kIconSize + kIconGap));
    block.setTopMargin(m_lines == 0 ? 0 : kLineGap);
    // A fresh document already holds one empty block. The first message uses it, as insertBlock
    // would leave a blank line on top.
    if (m_lines == 0)
        cursor.setBlockFormat(block);
    else
        cursor.insertBlock(block);
    QTextImageFormat image;
    image.setName(url.toString());
    image.setWidth(kIconSize + kIconGap);
    image.setHeight(kIconSize);
    image.setVerticalAlignment(QTextCharFormat::AlignMiddle);
    cursor.insertImage(image);
    QTextCharFormat text;
    text.setForeground(colors.textSecondary);
    cursor.insertText(message, text);
    ++m_lines;
    fitHeight();
    // Comes after fitHeight, because a changed height also changes the scroll range.
    if (following)
        bar->setValue(bar->maximum());
}

int InstallLogBox::lineCount() const
{
    // An empty document still reports one block, hence the test. Lines dropped by the block limit
    // are no longer counted, although m_lines still includes them.
    return m_lines == 0 ? 0 : m_view->document()->blockCount();
}

QString InstallLogBox::lineText(int index) const
{
    // The index starts at the oldest line still held, so it shifts once old lines are dropped.
    const QTextBlock block = m_view->document()->findBlockByNumber(index);
    if (!block.isValid())
        return QString();
    // The icon is the object character before the message.
    QString text = block.text();
    if (text.startsWith(QChar::ObjectReplacementCharacter))
        text.remove(0, 1);
    return text;
}

void InstallLogBox::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    // A new width wraps the text differently, so a box that was at its limit may now need less
    // height and has to be measured again.
    m_atMaxHeight = false;
    fitHeight();
}

void InstallLogBox::fitHeight()
{
    // Once the box is as high as it may be, more lines only scroll: nothing to measure.
    if (m_atMaxHeight)
        return;
    const QMargins margins = layout()->contentsMargins();
    const int chrome = margins.top() + margins.bottom() + 2 * frameWidth();
    const int content = m_lines == 0 ? 0 : qCeil(m_view->document()->documentLayout()->documentSize().height());
    // With content 100 and chrome 18 the box is 118 high; content 400 would need 418 and is cut to
    // a maxHeight of 280. An empty log gets at least 24.
    const int wanted = qMin(m_options.maxHeight, qMax(content + chrome, 24));
    m_atMaxHeight = wanted >= m_options.maxHeight;
    if (wanted != height() || minimumHeight() != wanted)
        setFixedHeight(wanted);
}

} // namespace ui
