#pragma once

#include <QString>

#include <optional>

namespace core {

// Reading the build-time settings (build_settings.h holds the compiled table). Every call
// reads the compiled value anew; nothing is cached. The placeholder "not-configured" counts as unset, like an empty or blank value.

// The trimmed value; throws StateError ("Required env NAME is not configured.") when it is
// unset.
QString requireEnvString(const QString &name);

// requireEnvString with one trailing "/" removed (only one, so "x//" keeps one).
QString requireEnvUrl(const QString &name);

// The remote development gateway's local port. Throws StateError when it is unset or when
// its trimmed text is not a decimal integer (an optional leading "+" or "-" is allowed; any
// other character, a fraction or a value beyond the int range is not).
int requireEnvInt();

// The editor extension's download URL override, trimmed; none when unset.
std::optional<QString> optionalEnvString();

} // namespace core
