#pragma once

#include "core/models/workspace_models.h"
#include "tooling/nvm/nvm_windows.h"
#include "tooling/resolve/executable_resolver.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

namespace tooling {

// The versions a version manager (fvm, hvm, nvm-windows, an asdf plug-in) has installed, as
// plain texts in the manager's own order. Never fails: a failure gives fewer or no versions.
class ManagedToolVersions
{
public:
    ManagedToolVersions(ExecutableResolver &resolver, NvmWindows &nvm);

    QCoro::Task<QStringList> loadManagedToolVersions(core::DeveloperToolStatus status);
    QCoro::Task<QStringList> loadAsdfPluginVersions(QString pluginName);
    QCoro::Task<QStringList> loadFvmInstalledVersions();
    QCoro::Task<QStringList> loadHvmInstalledVersions();
    // asdf's decoded output with the asdf environment; none when missing, failing or late.
    QCoro::Task<std::optional<QString>> runAsdfCommand(QStringList arguments);

    static QStringList parseFvmList(const QString &output);
    static QStringList parseHvmStatus(const QString &output);
    static QStringList parseAsdfList(const QString &output);
    // What asdf is given on top of the app's environment: ASDF_DATA_DIR, and the search path
    // (shims, bin, asdf's own folder, the old PATH) under both "PATH" and "Path", joined with
    // the platform's list separator.
    static ProcessEnvironment asdfProcessEnvironment(const QString &asdfExecutablePath);

private:
    ExecutableResolver &m_resolver;
    NvmWindows &m_nvm;
};

} // namespace tooling
