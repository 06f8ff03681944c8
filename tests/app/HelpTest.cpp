// F1 in each window of the program shows the operator's manual at the page
// about that window, in the program's own help window, and every page, link
// and picture of the manual is found there.

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPushButton>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include "AppTestBase.h"
#include "app/Application.h"
#include "app/MainForm.h"
#include "support/Bytes.h"
#include "support/QtDialogs.h"
#include "support/SampleRecordings.h"
#include "ui/Help.h"
#include "ui/HelpWindow.h"
#include "views/HistoryForm.h"
#include "views/SettingsForm.h"
#include "views/GraphForm.h"
#include "views/ReceptForm.h"
#include "views/TextForm.h"

using namespace orvik;

namespace {

// The manual's sources. A Windows build of the tests finds them deployed in
// "orvik-doc" beside itself (not "doc": a test below makes and removes that).
QString DocDir() {
#ifdef ORVIK_DOC_DIR_BESIDE_PROGRAM
    return QCoreApplication::applicationDirPath() + QStringLiteral("/orvik-doc");
#else
    return QStringLiteral(ORVIK_DOC_DIR);
#endif
}

}  // namespace

class HelpTest : public test::AppTestBase {
    Q_OBJECT

private:
    // Presses F1 in `window`, shown and active; returns the help window
    // that shows, or null.
    ui::THelpWindow* PressF1(QWidget& window) {
        window.show();
        QApplication::setActiveWindow(&window);
        if (!QTest::qWaitForWindowActive(&window)) return nullptr;
        QTest::keyClick(QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : &window, Qt::Key_F1);
        auto* help = window.findChild<ui::THelpWindow*>(QStringLiteral("HelpWindow"));
        return help != nullptr && help->isVisible() ? help : nullptr;
    }

    // The text a screen reader reads of the help window's page.
    static QString ReadAloud(ui::THelpWindow& help) {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(help.Browser());
        if (iface == nullptr || iface->textInterface() == nullptr) return {};
        return iface->textInterface()->text(0, iface->textInterface()->characterCount());
    }

private slots:
    void initTestCase() {
        InitTestCase();
        qputenv("XDG_RUNTIME_DIR", work_.path().toUtf8());
        test::SetFileNameVariable("ORVIK_MANUAL_DIR", DocDir());
    }
    void cleanupTestCase() {
        qunsetenv("ORVIK_MANUAL_DIR");
        CleanupTestCase();
    }
    void init() { Init(); }
    void cleanup() { Cleanup(); }

    void everyPageIsInTheManual() {
        for (const ui::HelpPage page : {ui::HelpPage::Contents, ui::HelpPage::Main, ui::HelpPage::Summary,
                                        ui::HelpPage::Text, ui::HelpPage::Chart, ui::HelpPage::History,
                                        ui::HelpPage::Settings}) {
            const QString file = DocDir() + QLatin1Char('/') + ui::HelpFileName(page);
            QVERIFY2(QFileInfo(file).isFile() && QFileInfo(file).size() > 0, qPrintable(file));
        }
    }

    // F1 in every window shows the program's own help window at that
    // window's page, its text readable as a screen reader reads it; Esc
    // closes it.
    void f1ShowsThePageOfItsWindow() {
        test::WriteBytes(WorkFile("smalltmp.dat").toStdString(), test::kSampleLayout2);
        app_->state().view.HeadingLayout = 2;
        struct Case {
            QWidget* window;
            const char* file;
            const char* heading;  // the page's first heading, as read aloud
        };
        const Case cases[] = {
            {&Main(), "02-main-window.md", "Главное окно"},
            {&app_->ReceptForm(), "03-summary.md", "Сводка архива"},
            {&app_->TextForm(), "04-text.md", "Краткие сведения"},
            {&app_->GraphForm(), "05-chart.md", "График"},
            {&app_->HistoryForm(), "07-history.md", "Журнал считываний"},
            {&app_->SettingsForm(), "12-settings.md", "Настройки"},
        };
        for (const Case& c : cases) {
            QTest::qWait(50);
            ui::THelpWindow* help = PressF1(*c.window);
            QVERIFY2(help != nullptr, c.file);
            QCOMPARE(help->Page(), QUrl::fromLocalFile(DocDir() + QLatin1Char('/') + QLatin1String(c.file)));
            const QString text = ReadAloud(*help);
            QVERIFY2(text.contains(QString::fromUtf8(c.heading)), qPrintable(text.left(200)));
            QTest::keyClick(help->Browser(), Qt::Key_Escape);
            QVERIFY(!help->isVisible());
            if (c.window != &Main()) c.window->hide();
        }
    }

    // Every page of the manual, and every link and picture on it, is found
    // by the help window: following each link shows its page, and each
    // picture loads.
    void everyLinkAndPictureIsFound() {
        ui::THelpWindow* help = ui::ShowHelp(Main(), ui::HelpPage::Contents);
        QVERIFY(help != nullptr);
        const QStringList pages = QDir(DocDir()).entryList({QStringLiteral("*.md")}, QDir::Files, QDir::Name);
        QVERIFY(pages.size() >= 9);
        int links = 0, pictures = 0;
        for (const QString& page : pages) {
            help->ShowPage(DocDir(), page);
            QTextDocument* doc = help->Browser()->document();
            QStringList hrefs, images;
            for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
                for (auto it = block.begin(); !it.atEnd(); ++it) {
                    const QTextCharFormat format = it.fragment().charFormat();
                    if (format.isAnchor() && !format.anchorHref().isEmpty()) hrefs << format.anchorHref();
                    if (format.isImageFormat()) images << format.toImageFormat().name();
                }
            }
            for (const QString& image : images) {
                const QVariant loaded = doc->resource(QTextDocument::ImageResource, QUrl(image));
                QVERIFY2(loaded.isValid() && !loaded.value<QImage>().isNull(), qPrintable(page + ": " + image));
                ++pictures;
            }
            for (const QString& href : hrefs) {
                const QUrl target(href);
                if (!target.scheme().isEmpty() && target.scheme() != QLatin1String("file")) continue;  // the web
                const QString file = target.path();
                QVERIFY2(file.endsWith(QLatin1String(".md")), qPrintable(page + ": " + href));
                help->ShowPage(DocDir(), page);
                help->Browser()->setSource(help->Browser()->source().resolved(target));
                QCOMPARE(QFileInfo(help->Page().toLocalFile()).fileName(), QFileInfo(file).fileName());
                QVERIFY2(!help->Browser()->toPlainText().startsWith(QStringLiteral("Руководство не найдено")),
                         qPrintable(href));
                ++links;
            }
        }
        QVERIFY(links >= 9);
        QVERIFY(pictures >= 1);
        help->close();
    }

    // Contents, back and forward, and the page about the program.
    void contentsBackForwardAndAbout() {
        ui::THelpWindow* help = PressF1(Main());
        QVERIFY(help != nullptr);
        auto* contents = help->findChild<QPushButton*>(QStringLiteral("btnContents"));
        auto* back = help->findChild<QPushButton*>(QStringLiteral("btnBack"));
        auto* forward = help->findChild<QPushButton*>(QStringLiteral("btnForward"));
        auto* about = help->findChild<QPushButton*>(QStringLiteral("btnAbout"));
        QVERIFY(contents && back && forward && about);
        for (QPushButton* b : {contents, back, forward, about}) {
            QCOMPARE(b->accessibleName().isEmpty() ? b->text() : b->accessibleName(), b->text());
            QVERIFY(b->focusPolicy() & Qt::TabFocus);
        }
        const QUrl mainPage = help->Page();
        contents->click();
        QCOMPARE(QFileInfo(help->Page().toLocalFile()).fileName(), QStringLiteral("README.md"));
        QVERIFY(back->isEnabled());
        back->click();
        QCOMPARE(help->Page(), mainPage);
        QVERIFY(forward->isEnabled());
        forward->click();
        QCOMPARE(QFileInfo(help->Page().toLocalFile()).fileName(), QStringLiteral("README.md"));

        about->click();
        QVERIFY(help->ShowingAbout());
        const QString text = ReadAloud(*help);
        QVERIFY2(text.contains(QStringLiteral("версия ") + QStringLiteral(ORVIK_TEST_VERSION)), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("Qt ") + QString::fromLatin1(qVersion())), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("LGPL")));
        back->click();
        QVERIFY(!help->ShowingAbout());
        QCOMPARE(QFileInfo(help->Page().toLocalFile()).fileName(), QStringLiteral("README.md"));
        help->close();
    }

    // A manual that is not there is said in the help window itself.
    void aMissingManualIsSaid() {
        QTemporaryDir empty;
        test::SetFileNameVariable("ORVIK_MANUAL_DIR", empty.path());
        ui::THelpWindow* help = PressF1(Main());
        test::SetFileNameVariable("ORVIK_MANUAL_DIR", DocDir());
        QVERIFY(help != nullptr);
        QVERIFY(help->Browser()->toPlainText().startsWith(QStringLiteral("Руководство не найдено")));
        QVERIFY(help->Browser()->toPlainText().contains(QStringLiteral("02-main-window.md")));
        help->close();
        QVERIFY(dialogs_->messages.empty());
    }

    // Without ORVIK_MANUAL_DIR: the folder "doc" beside the program when it
    // holds the manual, else share/doc/orvik under the program's prefix,
    // else (a program in its build tree) the manual of its sources.
    void theManualBesideTheProgramOrUnderItsPrefix() {
        qunsetenv("ORVIK_MANUAL_DIR");
        const QString program = QCoreApplication::applicationDirPath();
#ifdef _WIN32
        QCOMPARE(ui::ManualFolder(), QDir::cleanPath(program + "/../share/doc/orvik"));
#else
        QCOMPARE(ui::ManualFolder(), QDir::cleanPath(QStringLiteral(ORVIK_DOC_DIR)));
#endif
        QVERIFY(QDir(program).mkpath(QStringLiteral("doc")));
        QFile contents(program + "/doc/README.md");
        QVERIFY(contents.open(QIODevice::WriteOnly));
        contents.close();
        const QString beside = ui::ManualFolder();
        QFile::remove(program + "/doc/README.md");
        QDir(program).rmdir(QStringLiteral("doc"));
        test::SetFileNameVariable("ORVIK_MANUAL_DIR", DocDir());
        QCOMPARE(beside, QDir::cleanPath(program + "/doc"));
    }
};

QTEST_MAIN(HelpTest)
#include "HelpTest.moc"
