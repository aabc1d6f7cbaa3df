#pragma once

#include <QWidget>

#include <functional>

class QLabel;

namespace ui {

class AppLocalizations;

// A plain page with one heading from the text table: what a route shows until its screen
// exists, and the frame of simple screens.
class RoutePage : public QWidget
{
    Q_OBJECT

public:
    using Title = std::function<QString(const AppLocalizations &)>;

    RoutePage(QWidget *parent, Title title);

private:
    Title m_title;
    QLabel *m_heading;
};

} // namespace ui
