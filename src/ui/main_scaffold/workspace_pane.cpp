/*
 * Shows one of five pages, chosen by workspacePaneState() from the inputs of each rebuild. The
 * constructor builds the skeleton, the spinner and the empty shells for content and settings;
 * show() then drives everything else. It creates the failed panel, a section's content or the
 * settings content when first needed and reuses them afterwards. Section contents sit in a second
 * stack inside one shared scroll area, under the reload bar. Clicks and content creation go out
 * through Actions, whose entries may be empty.
 */
#include "ui/main_scaffold/workspace_pane.h"

#include "ui/kit/centered_column.h"
#include "ui/kit/circular_spinner.h"
#include "ui/kit/project_list_loading_skeleton.h"
#include "ui/kit/rounded_progress_bar.h"
#include "ui/l10n/app_localizations.h"
#include "ui/main_scaffold/shell/empty_state.h"
#include "ui/main_scaffold/shell/panel_surface.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace ui {

namespace {

constexpr int kFailedPanelMaxWidth = 560;
constexpr int kScrollBottomSpace = 12;
constexpr int kReloadBarHeight = 2;
// Top margin of the sections while the reload bar shows: at the top scroll position the 2-pixel
// bar covers half of these 4 pixels, so 2 stay clear above the content.
constexpr int kContentShiftUnderBar = 4;

QWidget *centredSpinner(QWidget *parent)
{
    auto *page = new QWidget(parent);
    auto *layout = new QVBoxLayout(page);
    layout->addStretch(1);
    auto *spinner = new CircularSpinner(32, std::nullopt, {}, page);
    spinner->setObjectName(QStringLiteral("workspace-pane-spinner"));
    layout->addWidget(spinner, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return page;
}

} // namespace

WorkspacePane::WorkspacePane(Actions actions, ShimmerScope::Options shimmer, QWidget *parent)
    : QWidget(parent)
    , m_actions(std::move(actions))
    , m_shimmer(shimmer)
{
    setObjectName(QStringLiteral("workspace-pane"));
    m_pages = new QStackedLayout(this);
    m_pages->setContentsMargins(0, 0, 0, 0);

    m_skeletonPage = scrollArea(QStringLiteral("workspace_projects_skeleton"));
    auto *skeleton = new ProjectListLoadingSkeleton(4, m_shimmer, m_skeletonPage);
    skeleton->setObjectName(QStringLiteral("workspace-projects-skeleton"));
    m_skeletonPage->setWidget(skeleton);
    m_pages->addWidget(m_skeletonPage);

    m_spinnerPage = centredSpinner(this);
    m_pages->addWidget(m_spinnerPage);

    // The failed panel is rare: it is built the first time a load fails.

    // The section's scroll area with the reload bar lying over its top edge.
    m_contentPage = new QWidget(this);
    auto *contentLayout = new QGridLayout(m_contentPage);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    m_contentScroll = scrollArea(QStringLiteral("workspace_main_scroll"));
    auto *sections = new QWidget(m_contentScroll);
    auto *sectionsLayout = new QVBoxLayout(sections);
    sectionsLayout->setContentsMargins(0, 0, 0, kScrollBottomSpace);
    sectionsLayout->setSpacing(0);
    // The stack needs a widget of its own so that the stretch below it can take the spare height
    // and a short section stays at the top. show() reaches the outer layout through this nesting.
    auto *sectionStack = new QWidget(sections);
    m_sections = new QStackedLayout(sectionStack);
    m_sections->setContentsMargins(0, 0, 0, 0);
    sectionsLayout->addWidget(sectionStack);
    sectionsLayout->addStretch(1);
    m_contentScroll->setWidget(sections);
    contentLayout->addWidget(m_contentScroll, 0, 0);
    m_reloadBar = new RoundedProgressBar(
        RoundedProgressBar::Options{.height = kReloadBarHeight, .reducedMotion = m_shimmer.reducedMotion},
        m_contentPage);
    m_reloadBar->setObjectName(QStringLiteral("workspace-reload-bar"));
    m_reloadBar->setValue(std::nullopt);
    m_reloadBar->hide();
    // The bar shares cell 0,0 with the scroll area, so it overlays the content instead of pushing
    // it down. It is created after the scroll area joined the page, which makes it the later
    // sibling and puts it on top.
    contentLayout->addWidget(m_reloadBar, 0, 0, Qt::AlignTop);
    m_pages->addWidget(m_contentPage);

    // Stays without a widget until show() first reaches the settings state.
    m_settingsPage = scrollArea(QStringLiteral("workspace_settings_scroll"));
    m_pages->addWidget(m_settingsPage);
}

// The key becomes the object name. The inner widget follows the viewport's width, and with the
// horizontal bar off, content whose minimum width is larger is cut off at the edge.
QScrollArea *WorkspacePane::scrollArea(const QString &key)
{
    auto *area = new QScrollArea(this);
    area->setObjectName(key);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setProperty("corvaneScroll", QStringLiteral("plain"));
    area->viewport()->setAutoFillBackground(false);
    return area;
}

// Runs once, from show(), and also sets m_failedErrorBox and m_failedError, which show() fills on
// every failure. Widgets made here without a parent get one when their layout is attached to a
// widget.
QWidget *WorkspacePane::buildFailedPage()
{
    const AppLocalizations &t = AppLocalizations::of(this);
    auto *page = new QWidget(this);
    auto *outer = new QVBoxLayout(page);
    outer->addStretch(1);
    auto *panel = new QWidget(page);
    panel->setObjectName(QStringLiteral("workspace-load-failed"));
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(new EmptyState(t.local_workspace_load_failed_title(), t.local_workspace_load_failed_body()));

    m_failedErrorBox = new QFrame;
    m_failedErrorBox->setObjectName(QStringLiteral("workspace-load-failed-error"));
    m_failedErrorBox->setProperty("corvaneBox", QStringLiteral("muted"));
    auto *boxLayout = new QVBoxLayout(m_failedErrorBox);
    boxLayout->setContentsMargins(12, 10, 12, 10);
    m_failedError = new QLabel;
    // Error text is shown literally; with the label's automatic format, a message containing tags
    // could be rendered as rich text.
    m_failedError->setTextFormat(Qt::PlainText);
    m_failedError->setWordWrap(true);
    m_failedError->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_failedError->setProperty("corvaneRole", QStringLiteral("secondary"));
    boxLayout->addWidget(m_failedError);
    layout->addWidget(m_failedErrorBox);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    auto *reload = new QPushButton(t.local_action_reload());
    reload->setObjectName(QStringLiteral("workspace-load-failed-reload"));
    connect(reload, &QPushButton::clicked, this, [this] {
        if (m_actions.reload)
            m_actions.reload();
    });
    auto *login = new QPushButton(t.local_action_go_to_login());
    login->setObjectName(QStringLiteral("workspace-load-failed-login"));
    login->setProperty("corvaneButton", QStringLiteral("filled"));
    connect(login, &QPushButton::clicked, this, [this] {
        if (m_actions.goToLogin)
            m_actions.goToLogin();
    });
    buttons->addWidget(reload);
    buttons->addWidget(login);
    buttons->addStretch(1);
    // Until this call the row belongs to no widget; adding it gives both buttons the panel as
    // their parent.
    layout->addLayout(buttons);
    outer->addWidget(new CenteredColumn(panel, kFailedPanelMaxWidth, QMargins(0, 0, 0, 0), page));
    outer->addStretch(1);
    return page;
}

bool WorkspacePane::reloadBarShown() const
{
    // isVisibleTo() answers even while the pane itself is off screen. The bar is only updated in
    // the content state and may stay switched on behind another page, so the current page is
    // checked too.
    return m_reloadBar->isVisibleTo(this) && m_pages->currentWidget() == m_contentPage;
}

// Safe to repeat with the same inputs: pages and contents are reused, not rebuilt. The name hides
// QWidget::show(), so making the pane itself visible goes through setVisible() or a QWidget
// pointer.
void WorkspacePane::show(const WorkspacePaneInputs &inputs,
                         const std::optional<core::DeveloperWorkspaceSnapshot> &snapshot,
                         const std::optional<QString> &error)
{
    m_state = workspacePaneState(inputs);
    switch (m_state) {
    case WorkspacePaneState::skeleton:
        m_pages->setCurrentWidget(m_skeletonPage);
        break;
    case WorkspacePaneState::spinner:
        m_pages->setCurrentWidget(m_spinnerPage);
        break;
    case WorkspacePaneState::loadFailed: {
        // A missing error and one of only white space both end up empty, which hides the box below
        // and leaves just the title, body and buttons.
        const QString text = error.value_or(QString()).trimmed();
        if (!m_failedPage) {
            m_failedPage = buildFailedPage();
            m_pages->addWidget(m_failedPage);
        }
        m_failedError->setText(text);
        m_failedErrorBox->setVisible(!text.isEmpty());
        m_pages->setCurrentWidget(m_failedPage);
        break;
    }
    case WorkspacePaneState::content: {
        const bool bar = showsReloadBar(inputs);
        m_reloadBar->setVisible(bar);
        // Two parents up from the section stack is the scroll area's inner widget, so this path
        // must follow the nesting built in the constructor. The margins become 4 on top and 12
        // below with the bar, 0 and 12 without it.
        m_sections->parentWidget()->parentWidget()->layout()->setContentsMargins(0, bar ? kContentShiftUnderBar : 0, 0,
                                                                                 kScrollBottomSpace);
        // Gives null for a section not yet created. If the factory is empty or returns null,
        // nothing is stored, so the next rebuild tries again and the stack keeps what it showed
        // before.
        QWidget *content = m_sectionContents.value(int(inputs.section));
        if (!content && m_actions.createSection) {
            content = m_actions.createSection(inputs.section, m_sections->parentWidget());
            if (content) {
                m_sectionContents.insert(int(inputs.section), content);
                m_sections->addWidget(content);
            }
        }
        if (content) {
            // Runs before the switch below, so a section comes to the front already filled from
            // this snapshot.
            if (m_actions.updateSection && snapshot)
                m_actions.updateSection(inputs.section, content, *snapshot);
            // A rebuild of the same section skips this branch and keeps its scroll offset. The
            // first section skips it too, because the stack makes its first widget current by
            // itself. On a real switch the others must be Ignored: a 300-pixel section beside a
            // 900-pixel one would otherwise scroll through 600 empty pixels.
            if (m_sections->currentWidget() != content) {
                // Only the shown section decides the scroll height.
                for (QWidget *other : std::as_const(m_sectionContents))
                    other->setSizePolicy(other == content ? QSizePolicy::Preferred : QSizePolicy::Ignored,
                                         other == content ? QSizePolicy::Preferred : QSizePolicy::Ignored);
                m_sections->setCurrentWidget(content);
                m_contentScroll->verticalScrollBar()->setValue(0);
            }
        }
        m_pages->setCurrentWidget(m_contentPage);
        break;
    }
    case WorkspacePaneState::settings: {
        // If the factory returns null, an empty holder is installed and the next visit tries
        // again; setWidget() deletes the holder it replaces.
        if (!m_settingsContent && m_actions.settingsContent) {
            auto *holder = new QWidget(m_settingsPage);
            auto *layout = new QVBoxLayout(holder);
            layout->setContentsMargins(0, 0, 0, kScrollBottomSpace);
            m_settingsContent = m_actions.settingsContent(holder);
            if (m_settingsContent)
                layout->addWidget(new PanelSurface(m_settingsContent, holder));
            layout->addStretch(1);
            m_settingsPage->setWidget(holder);
        }
        m_pages->setCurrentWidget(m_settingsPage);
        break;
    }
    }
}

} // namespace ui
