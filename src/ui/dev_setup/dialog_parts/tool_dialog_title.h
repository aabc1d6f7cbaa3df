#pragma once

#include "core/models/workspace_models.h"

#include <QWidget>

#include <optional>

class QLabel;

namespace ui {

class AssetOrIcon;

// The head of a tool's dialog: the tool's picture, tinted success when it is installed and
// textSecondary otherwise, and beside it the title in bold, or the tool's name when no title is
// given. Every dialog of the app passes icon size 28 and font size 22.
class ToolDialogTitle : public QWidget
{
    Q_OBJECT

public:
    explicit ToolDialogTitle(const core::DeveloperToolStatus &tool, std::optional<QString> title = std::nullopt,
                             int iconSize = 28, int fontSize = 22, QWidget *parent = nullptr);

    QString text() const;
    AssetOrIcon *icon() const { return m_icon; }

private:
    AssetOrIcon *m_icon;
    QLabel *m_title;
};

} // namespace ui
