/*
 * Supplies the overview page's texts in two languages, each as one constant table that is built on
 * first use and handed out by reference. Both tables fill the same struct by position, so they
 * have to stay in step with its field order and with each other.
 */
#include "remote/overview_page/overview_labels.h"

namespace remote {

const OverviewLabels &germanOverviewLabels()
{
    // Entries are matched to fields by position alone: the seventh, "Starten", becomes start and
    // the eighth becomes clone. All 26 fields are strings, so two swapped entries still compile
    // and simply show the wrong text, and a missing last entry leaves its field empty. Quoted
    // pieces inside one QStringLiteral join into a single entry.
    static const OverviewLabels labels{
        QStringLiteral("Remote-Entwicklung"),
        QStringLiteral("Starte für jedes Projekt eine browserbasierte VS-Code-Sitzung auf diesem Gerät."),
        QStringLiteral("Angemeldet als"),
        QStringLiteral("Organisation"),
        QStringLiteral("Host"),
        QStringLiteral("Noch keine Projekte mit diesem Workspace verknüpft."),
        QStringLiteral("Starten"),
        QStringLiteral("Projekt klonen"),
        QStringLiteral("Stoppen"),
        QStringLiteral("Öffnen"),
        QStringLiteral("Aktion fehlgeschlagen. Bitte erneut versuchen."),
        QStringLiteral("Der Workspace-Agent ist offline. Bitte starte die Corvane App neu oder aktiviere "
                       "Remote-Entwicklung erneut."),
        QStringLiteral("Es fehlen noch Tools. Bitte installiere sie in der Corvane App unter Devtools und versuche "
                       "es erneut."),
        QStringLiteral("Fehlende Tools"),
        QStringLiteral("Für „{project}“ fehlen noch Tools. Installiere sie remote in der Corvane App unter Devtools "
                       "auf diesem Workspace und versuche es erneut."),
        QStringLiteral("Remote auf diesem Workspace installieren (Corvane App → Devtools)."),
        QStringLiteral("Projekt wird geklont"),
        QStringLiteral("{project} wird gerade geklont. Die Remote-Entwicklung startet danach automatisch."),
        QStringLiteral("läuft"),
        QStringLiteral("startet"),
        QStringLiteral("gestoppt"),
        QStringLiteral("Fehler"),
        QStringLiteral("macOS"),
        QStringLiteral("Windows"),
        QStringLiteral("Ubuntu"),
        QStringLiteral("Unbekanntes OS"),
    };
    // The table is static, so the reference stays valid after the call and callers need no copy.
    return labels;
}

const OverviewLabels &englishOverviewLabels()
{
    // A field added to the struct needs an entry at the same position here and in the German
    // table. The page script looks for the literal "{project}" and replaces its first occurrence
    // with the project's name, so translations keep that marker unchanged and use it once per
    // text.
    static const OverviewLabels labels{
        QStringLiteral("Remote development"),
        QStringLiteral("Start a browser-based VS Code session for each project on this device."),
        QStringLiteral("Signed in as"),
        QStringLiteral("Organization"),
        QStringLiteral("Host"),
        QStringLiteral("No projects linked to this workspace yet."),
        QStringLiteral("Start"),
        QStringLiteral("Clone project"),
        QStringLiteral("Stop"),
        QStringLiteral("Open"),
        QStringLiteral("Action failed. Please try again."),
        QStringLiteral("The workspace agent is offline. Restart the Corvane App or re-enable remote development."),
        QStringLiteral("Required tools are missing. Install them in the Corvane App Devtools and try again."),
        QStringLiteral("Missing tools"),
        QStringLiteral("These tools are missing for “{project}”. Install them remotely in the Corvane App under "
                       "Devtools on this workspace, then try again."),
        QStringLiteral("Install remotely on this workspace (Corvane App → Devtools)."),
        QStringLiteral("Project is being cloned"),
        QStringLiteral("{project} is being cloned. The remote development session starts automatically afterwards."),
        QStringLiteral("running"),
        QStringLiteral("starting"),
        QStringLiteral("stopped"),
        QStringLiteral("error"),
        QStringLiteral("macOS"),
        QStringLiteral("Windows"),
        QStringLiteral("Ubuntu"),
        QStringLiteral("Unknown OS"),
    };
    return labels;
}

} // namespace remote
