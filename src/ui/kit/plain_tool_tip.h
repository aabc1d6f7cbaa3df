#pragma once

#include <QString>

namespace ui {

// A tooltip that shows the text exactly as it is. Qt reads a tooltip as rich text whenever
// Qt::mightBeRichText guesses so, and rich text loads the pictures it names from disk or from
// a network share (on Windows, a path that starts with two separators reaches the server it
// names). Every tooltip that carries text from outside (names, descriptions, paths) goes
// through this; a text that Qt would show plainly anyway stays untouched.
QString plainToolTip(const QString &text);

} // namespace ui
