// F1 in each window of the program asks the desktop (through the dialogs
// adapter) to open the operator's manual at the page about that window, and
// those pages are there in the manual the package installs.

#include <QApplication>
#include <QDir>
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
    QTemporaryDir manual_;

    // Presses F1 in `window`, shown and active; returns what the desktop was
    // asked to open.
    QUrl PressF1(QWidget& window) {
        window.show();
        QApplication::setActiveWindow(&window);
        if (!QTest::qWaitForWindowActive(&window)) return {};
        const std::size_t before = dialogs_->opened.size();
        QTest::keyClick(QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : &window, Qt::Key_F1);
        if (dialogs_->opened.size() != before + 1) return {};
        return dialogs_->opened.back();
    }

private slots:
    void initTestCase() {
        InitTestCase();
        qputenv("XDG_RUNTIME_DIR", work_.path().toUtf8());
        test::SetFileNameVariable("ORVIK_MANUAL_DIR", manual_.path());
    }
    void cleanupTestCase() {
        qunsetenv("ORVIK_MANUAL_DIR");
        CleanupTestCase();
    }
    void init() { Init(); }
    void cleanup() { Cleanup(); }

    void everyPageIsInTheManual() {
        for (const ui::HelpPage page : {ui::HelpPage::Contents, ui::HelpPage::Main, ui::HelpPage::Summary,
                                        ui::HelpPage::Text, ui::HelpPage::Chart}) {
            const QString file = DocDir() + QLatin1Char('/') + ui::HelpFileName(page);
            QVERIFY2(QFileInfo(file).isFile() && QFileInfo(file).size() > 0, qPrintable(file));
        }
    }

    void f1OpensThePageOfItsWindow() {
        test::WriteBytes(WorkFile("smalltmp.dat").toStdString(), test::kSampleLayout2);
        app_->state().view.HeadingLayout = 2;
        struct Case {
            QWidget* window;
            const char* file;
        };
        const Case cases[] = {
            {&Main(), "02-main-window.md"},
            {&app_->ReceptForm(), "03-summary.md"},
            {&app_->TextForm(), "04-text.md"},
            {&app_->GraphForm(), "05-chart.md"},
        };
        for (const Case& c : cases) {
            const QUrl url = PressF1(*c.window);
            QCOMPARE(url, QUrl::fromLocalFile(manual_.path() + QLatin1Char('/') + QLatin1String(c.file)));
            QVERIFY(url.isLocalFile());
            if (c.window != &Main()) c.window->hide();
        }
    }

    void aDesktopThatCannotOpenItSaysSo() {
        dialogs_->canOpen = false;
        const QUrl url = PressF1(Main());
        QVERIFY(url.isValid());
        QCOMPARE(dialogs_->messages.size(), std::size_t{1});
        QCOMPARE(dialogs_->messages[0].kind, ui::BoxKind::Error);
        QVERIFY(dialogs_->messages[0].text.startsWith(QStringLiteral("Не удалось открыть руководство")));
        QVERIFY(dialogs_->messages[0].text.contains(url.toLocalFile()));
    }

    // Without ORVIK_MANUAL_DIR: the folder "doc" beside the program when it
    // holds the manual, else share/doc/orvik under the program's prefix.
    void theManualBesideTheProgramOrUnderItsPrefix() {
        qunsetenv("ORVIK_MANUAL_DIR");
        const QString program = QCoreApplication::applicationDirPath();
        QCOMPARE(ui::ManualFolder(), QDir::cleanPath(program + "/../share/doc/orvik"));
        QVERIFY(QDir(program).mkpath(QStringLiteral("doc")));
        QFile contents(program + "/doc/README.md");
        QVERIFY(contents.open(QIODevice::WriteOnly));
        contents.close();
        const QString beside = ui::ManualFolder();
        QFile::remove(program + "/doc/README.md");
        QDir(program).rmdir(QStringLiteral("doc"));
        test::SetFileNameVariable("ORVIK_MANUAL_DIR", manual_.path());
        QCOMPARE(beside, QDir::cleanPath(program + "/doc"));
    }
};

QTEST_MAIN(HelpTest)
#include "HelpTest.moc"
