#pragma once

#include <QString>

namespace platform {

// Qt's regular expressions refuse text that is not valid UTF-16: one unpaired surrogate
// anywhere (a pair cut in two by an earlier truncation, say) and nothing in the text matches.
// Whatever scans outside text for things to hide must read it through this first. Each unpaired
// half becomes one replacement character, so every position in the result is the same
// position in the text.
QString withLoneSurrogatesReplaced(const QString &text);

} // namespace platform
