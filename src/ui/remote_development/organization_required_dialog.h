#pragma once

#include <QWidget>

namespace ui {

class AppLocalizations;

// Cloud access registers this computer for an organization: without a selected one, this says
// where to choose it. Its one button closes it.
class OrganizationRequiredDialog : public QWidget
{
    Q_OBJECT

public:
    explicit OrganizationRequiredDialog(const AppLocalizations &t, QWidget *parent = nullptr);

Q_SIGNALS:
    void closeRequested();
};

} // namespace ui
