#pragma once

#include <QString>

namespace tooling {

// Whether a start-up file's text puts the cv client's folder on PATH: a block of the scripts,
// or a line the user wrote that names the install folder. Plain substring tests.
bool cvCliPathIsConfigured(const QString &text);

} // namespace tooling
