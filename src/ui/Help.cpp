#include "ui/Help.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeySequence>
#include <QShortcut>
#include <QWidget>

#include "ui/AppState.h"
#include "ui/Dialogs.h"

namespace orvik::ui {

QString HelpFileName(HelpPage page) {
    switch (page) {
        case HelpPage::Contents: return QStringLiteral("README.md");
        case HelpPage::Main: return QStringLiteral("02-main-window.md");
        case HelpPage::Summary: return QStringLiteral("03-summary.md");
        case HelpPage::Text: return QStringLiteral("04-text.md");
        case HelpPage::Chart: return QStringLiteral("05-chart.md");
    }
    return QStringLiteral("README.md");
}

QString ManualFolder() {
    const QString chosen = qEnvironmentVariable("ORVIK_MANUAL_DIR");
    if (!chosen.isEmpty()) return QDir::cleanPath(chosen);
    const QString program = QCoreApplication::applicationDirPath();
    const QString beside = QDir::cleanPath(program + QStringLiteral("/doc"));
    const QString shared = QDir::cleanPath(program + QStringLiteral("/../share/doc/orvik"));
    const QString contents = HelpFileName(HelpPage::Contents);
    for (const QString& folder : {beside, shared})
        if (QFileInfo::exists(folder + QLatin1Char('/') + contents)) return folder;
    return shared;
}

QUrl ManualPageUrl(HelpPage page) {
    return QUrl::fromLocalFile(ManualFolder() + QLatin1Char('/') + HelpFileName(page));
}

void InstallHelpKey(QWidget& window, AppState& state, HelpPage page) {
    auto* key = new QShortcut(QKeySequence(Qt::Key_F1), &window);
    key->setObjectName(QStringLiteral("HelpKey"));
    key->setContext(Qt::WindowShortcut);
    QObject::connect(key, &QShortcut::activated, &window, [&window, &state, page] {
        const QUrl url = ManualPageUrl(page);
        if (!state.dialogs->OpenUrl(url))
            state.dialogs->Message(&window, BoxKind::Error,
                                   QStringLiteral("Не удалось открыть руководство: ") + url.toLocalFile());
    });
}

}  // namespace orvik::ui
