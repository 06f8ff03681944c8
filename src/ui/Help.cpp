#include "ui/Help.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeySequence>
#include <QShortcut>
#include <QWidget>

#include <QPointer>

#include <utility>

#include "ui/AppState.h"
#include "ui/HelpWindow.h"

namespace orvik::ui {

QString HelpFileName(HelpPage page) {
    switch (page) {
        case HelpPage::Contents: return QStringLiteral("README.md");
        case HelpPage::Main: return QStringLiteral("02-main-window.md");
        case HelpPage::Summary: return QStringLiteral("03-summary.md");
        case HelpPage::Text: return QStringLiteral("04-text.md");
        case HelpPage::Chart: return QStringLiteral("05-chart.md");
        case HelpPage::History: return QStringLiteral("07-history.md");
        case HelpPage::Settings: return QStringLiteral("12-settings.md");
        case HelpPage::Service: return QStringLiteral("08-service.md");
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
#ifdef ORVIK_SOURCE_MANUAL_DIR
    // A program started from its build tree reads the manual of its sources.
    if (const QString sources = QStringLiteral(ORVIK_SOURCE_MANUAL_DIR);
        QFileInfo::exists(sources + QLatin1Char('/') + contents))
        return sources;
#endif
    return shared;
}

QUrl ManualPageUrl(HelpPage page) {
    return QUrl::fromLocalFile(ManualFolder() + QLatin1Char('/') + HelpFileName(page));
}

THelpWindow* ShowHelp(QWidget& window, HelpPage page) {
    // One help window for the program. It belongs to the window F1 was
    // pressed in, so that it answers while that window is modal and goes
    // with it.
    static QPointer<THelpWindow> help;
    if (help == nullptr) {
        help = new THelpWindow(&window);
    } else if (help->parentWidget() != &window) {
        const QRect where = help->geometry();
        help->setParent(&window, help->windowFlags());
        help->setGeometry(where);
    }
    help->ShowPage(ManualFolder(), HelpFileName(page));
    return help;
}

void InstallHelpKey(QWidget& window, AppState& state, HelpPage page) {
    InstallHelpKey(window, state, [page] { return page; });
}

void InstallHelpKey(QWidget& window, AppState&, std::function<HelpPage()> page) {
    auto* key = new QShortcut(QKeySequence(Qt::Key_F1), &window);
    key->setObjectName(QStringLiteral("HelpKey"));
    key->setContext(Qt::WindowShortcut);
    QObject::connect(key, &QShortcut::activated, &window,
                     [&window, page = std::move(page)] { ShowHelp(window, page()); });
}

}  // namespace orvik::ui
