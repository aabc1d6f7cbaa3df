#pragma once

#include <QImage>
#include <QList>
#include <QString>

// The pictures of one run, in the order they were taken.
struct ScreenShot
{
    QString name;
    QImage image;
};

// All shots in a grid of thumbnails with their names under them.
QImage composeContactSheet(const QList<ScreenShot> &shots, int columns = 6, int thumbnailWidth = 360);
