/*
 * Holds the German labels that androidSdkPlan gives its steps for Studio, the JDK and the SDK
 * script.
 */
#pragma once

#include <QString>

namespace tooling::android_texts {

inline const QString studioStepLabel = QStringLiteral("Android Studio installieren");
inline const QString jdkStepLabel = QStringLiteral("OpenJDK 17 installieren");
inline const QString sdkStepLabel = QStringLiteral("Android SDK und Emulator einrichten");

} // namespace tooling::android_texts
