#include "ui/HelpWindow.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QPushButton>
#include <QShortcut>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <QtGlobal>

#include "orvik/Version.h"
#include "ui/Help.h"

namespace orvik::ui {

QString AboutText() {
    return QStringLiteral("# О программе\n\n"
                          "**ОРВИК-01**, версия %1: считывание и просмотр архива переносного расходомера "
                          "«ОРВИК-01» и обслуживание блока ЛВТК.\n\n"
                          "Работает на Qt %2 (собрана с Qt %3).\n\n"
                          "## Лицензии\n\n"
                          "- Qt 6 (модули Core, Gui, Widgets, PrintSupport): GNU LGPL версии 3. "
                          "Исходные тексты Qt: https://download.qt.io/\n"
                          "- В сборке для Windows также среда выполнения MinGW-w64 (свободные лицензии, "
                          "в том числе исключение GCC Runtime Library Exception).\n")
        .arg(QString::fromLatin1(kVersion), QString::fromLatin1(qVersion()), QStringLiteral(QT_VERSION_STR));
}

THelpWindow::THelpWindow(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowTitle(QStringLiteral("Руководство оператора"));
    setModal(false);
    resize(760, 620);

    auto makeButton = [this](const QString& text, const char* name) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        return b;
    };
    btnContents_ = makeButton(QStringLiteral("содержание"), "btnContents");
    btnBack_ = makeButton(QStringLiteral("назад"), "btnBack");
    btnForward_ = makeButton(QStringLiteral("вперёд"), "btnForward");
    btnAbout_ = makeButton(QStringLiteral("о программе"), "btnAbout");
    btnBack_->setToolTip(QStringLiteral("назад (Alt+Влево)"));
    btnForward_->setToolTip(QStringLiteral("вперёд (Alt+Вправо)"));

    browser_ = new QTextBrowser(this);
    browser_->setObjectName(QStringLiteral("HelpText"));
    browser_->setAccessibleName(QStringLiteral("текст руководства"));
    browser_->setOpenExternalLinks(true);
    browser_->setOpenLinks(true);

    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {btnContents_, btnBack_, btnForward_, btnAbout_}) buttons->addWidget(b);
    buttons->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(browser_, 1);
    setTabOrder(btnContents_, btnBack_);
    setTabOrder(btnBack_, btnForward_);
    setTabOrder(btnForward_, btnAbout_);
    setTabOrder(btnAbout_, browser_);

    connect(btnContents_, &QPushButton::clicked, this, &THelpWindow::ShowContents);
    connect(btnBack_, &QPushButton::clicked, this, &THelpWindow::Back);
    connect(btnForward_, &QPushButton::clicked, browser_, &QTextBrowser::forward);
    connect(btnAbout_, &QPushButton::clicked, this, &THelpWindow::ShowAbout);
    connect(browser_, &QTextBrowser::historyChanged, this, &THelpWindow::UpdateButtons);
    auto* back = new QShortcut(QKeySequence(QKeySequence::Back), this);
    connect(back, &QShortcut::activated, this, &THelpWindow::Back);
    auto* forward = new QShortcut(QKeySequence(QKeySequence::Forward), this);
    connect(forward, &QShortcut::activated, browser_, &QTextBrowser::forward);
    UpdateButtons();
}

void THelpWindow::ShowPage(const QString& folder, const QString& file) {
    folder_ = folder;
    showingAbout_ = false;
    const QString path = folder + QLatin1Char('/') + file;
    if (QFileInfo(path).isFile()) {
        browser_->setSearchPaths({folder});
        browser_->setSource(QUrl::fromLocalFile(path), QTextDocument::MarkdownResource);
    } else {
        browser_->setMarkdown(QStringLiteral("# Руководство не найдено\n\nНет файла руководства: ") + path);
    }
    UpdateButtons();
    show();
    raise();
    activateWindow();
    browser_->setFocus();
}

void THelpWindow::ShowContents() { ShowPage(folder_.isEmpty() ? ManualFolder() : folder_, HelpFileName(HelpPage::Contents)); }

void THelpWindow::ShowAbout() {
    showingAbout_ = true;
    browser_->setMarkdown(AboutText());
    UpdateButtons();
    show();
    raise();
    browser_->setFocus();
}

QUrl THelpWindow::Page() const { return browser_->source(); }

// Back from the page about the program is the manual's page it covered.
void THelpWindow::Back() {
    if (showingAbout_) {
        showingAbout_ = false;
        if (browser_->source().isEmpty()) ShowContents();
        else browser_->reload();
        UpdateButtons();
        return;
    }
    browser_->backward();
}

void THelpWindow::UpdateButtons() {
    btnBack_->setEnabled(showingAbout_ || browser_->isBackwardAvailable());
    btnForward_->setEnabled(browser_->isForwardAvailable());
}

}  // namespace orvik::ui
