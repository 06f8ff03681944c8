// F1 in each window of the program shows the operator's manual at the page
// about that window, in the program's own help window, and every page, link
// and picture of the manual is found there.

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFontInfo>
#include <QImage>
#include <QPushButton>
#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextList>
#include <QFileInfo>
#include <QScrollBar>
#include <QTemporaryDir>

#include <array>
#include <utility>
#include <vector>
#include <QtTest>

#include "AppTestBase.h"
#include "app/Application.h"
#include "app/MainForm.h"
#include "support/Bytes.h"
#include "support/QtDialogs.h"
#include "support/SampleRecordings.h"
#include "ui/Controls.h"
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

    // The pictures of the page shown, each with its block, laid out.
    struct Picture {
        QTextBlock block;
        QTextImageFormat format;
    };
    static std::vector<Picture> Pictures(ui::THelpWindow& help) {
        QTextDocument* doc = help.Browser()->document();
        doc->documentLayout()->documentSize();  // the whole page laid out
        std::vector<Picture> pictures;
        for (QTextBlock block = doc->begin(); block.isValid(); block = block.next())
            for (auto it = block.begin(); !it.atEnd(); ++it)
                if (it.fragment().charFormat().isImageFormat())
                    pictures.push_back({block, it.fragment().charFormat().toImageFormat()});
        return pictures;
    }
    // How wide the widest line of `block` is drawn.
    static qreal DrawnWidth(const QTextBlock& block) {
        qreal widest = 0;
        for (int i = 0; i < block.layout()->lineCount(); ++i)
            widest = qMax(widest, block.layout()->lineAt(i).naturalTextWidth());
        return widest;
    }

    // The help window's buttons: contents, back, forward, about.
    static std::array<QPushButton*, 4> Buttons(ui::THelpWindow& help) {
        const auto button = [&help](const char* name) {
            return help.findChild<QPushButton*>(QString::fromLatin1(name));
        };
        return {button("btnContents"), button("btnBack"), button("btnForward"), button("btnAbout")};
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
        for (const ui::HelpPage page :
             {ui::HelpPage::Contents, ui::HelpPage::Main, ui::HelpPage::Summary, ui::HelpPage::Text,
              ui::HelpPage::Chart, ui::HelpPage::History, ui::HelpPage::Settings, ui::HelpPage::Service}) {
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
        const auto [contents, back, forward, about] = Buttons(*help);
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
        // Every licence of what is shipped, the workbook writer's and the
        // code it carries included.
        const char* licences[] = {
            "GNU GPL версии 3 или более поздней",
            "GNU LGPL версии 3",
            "libxlsxwriter",
            "лицензия FreeBSD",
            "tmpfileplus",
            "Mozilla Public License 2.0",
            "queue.h и tree.h",
            "minizip",
            "zlib (сжатие)",
            "лицензия zlib",
#ifdef _WIN32
            "MD5",
            "MinGW-w64",
            "GCC Runtime Library Exception",
            "папке licenses рядом с программой",
#else
            "OpenSSL",
            "Apache License 2.0",
            "/usr/share/doc/orvik/copyright",
            "/usr/share/common-licenses",
#endif
        };
        for (const char* licence : licences) QVERIFY2(text.contains(QString::fromUtf8(licence)), licence);
        // The chart is the program's own drawing: no Qt Charts is shipped.
        QVERIFY2(!text.contains(QStringLiteral("Charts")), qPrintable(text));
        back->click();
        QVERIFY(!help->ShowingAbout());
        QCOMPARE(QFileInfo(help->Page().toLocalFile()).fileName(), QStringLiteral("README.md"));
        help->close();
    }

    // In the service mode F1 in the main window tells about the service
    // mode; out of it, about the main window.
    void f1InTheServiceModeShowsTheServicePage() {
        for (const bool service : {true, false}) {
            Main().SetServiceMode(service);
            ui::THelpWindow* help = PressF1(Main());
            QVERIFY(help != nullptr);
            const QString file = QLatin1String(service ? "08-service.md" : "02-main-window.md");
            QCOMPARE(help->Page(), QUrl::fromLocalFile(DocDir() + QLatin1Char('/') + file));
            QTest::keyClick(help->Browser(), Qt::Key_Escape);
            QVERIFY(!help->isVisible());
        }
    }

    // The contents page opens with the chapter list: nothing but the title
    // and a short paragraph before it, no picture, and the whole list on
    // the first screen of the window as it opens.
    void theContentsPageOpensWithTheChapterList() {
        ui::THelpWindow* help = ui::ShowHelp(Main(), ui::HelpPage::Contents);
        QVERIFY(help != nullptr);
        QVERIFY(QTest::qWaitForWindowExposed(help));
        QTextDocument* doc = help->Browser()->document();
        QAbstractTextDocumentLayout* layout = doc->documentLayout();
        layout->documentSize();
        QTextBlock firstItem, lastItem;
        bool pictureBefore = false;
        for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
            if (QTextList* list = block.textList()) {
                if (!firstItem.isValid()) firstItem = block;
                if (list == firstItem.textList()) lastItem = block;
                continue;
            }
            if (firstItem.isValid()) continue;
            for (auto it = block.begin(); !it.atEnd(); ++it)
                if (it.fragment().charFormat().isImageFormat()) pictureBefore = true;
        }
        QVERIFY(firstItem.isValid());
        QVERIFY2(!pictureBefore, "a picture comes before the chapter list");
        QVERIFY2(firstItem.text().startsWith(QStringLiteral("Установка")), qPrintable(firstItem.text()));
        QVERIFY2(lastItem.text().startsWith(QStringLiteral("Настройки")), qPrintable(lastItem.text()));
        QCOMPARE(help->Browser()->verticalScrollBar()->value(), 0);
        const qreal bottom = layout->blockBoundingRect(lastItem).bottom();
        QVERIFY2(bottom <= help->Browser()->viewport()->height(),
                 qPrintable(QStringLiteral("the list ends at %1, the window shows %2")
                                .arg(bottom)
                                .arg(help->Browser()->viewport()->height())));
        help->close();
    }

    // A picture wider than the window's text column is shown at the
    // column's width, its height in proportion, and follows the window's
    // width; a narrower one keeps its own size. Every picture of the manual
    // fits the window as it opens.
    void widePicturesAreScaledToTheWindow() {
        QTemporaryDir manual;
        QVERIFY(QDir(manual.path()).mkpath(QStringLiteral("images")));
        for (const auto& [name, size] : {std::pair{"wide", QSize(1800, 600)}, std::pair{"small", QSize(120, 40)}}) {
            QImage image(size, QImage::Format_RGB32);
            image.fill(Qt::darkBlue);
            QVERIFY(image.save(manual.path() + QStringLiteral("/images/") + QLatin1String(name) + ".png"));
        }
        QFile page(manual.path() + QStringLiteral("/README.md"));
        QVERIFY(page.open(QIODevice::WriteOnly));
        page.write("# Рисунки\n\n![широкий](images/wide.png)\n\nТекст.\n\n![узкий](images/small.png)\n");
        page.close();

        ui::THelpWindow* help = ui::ShowHelp(Main(), ui::HelpPage::Contents);
        QVERIFY(help != nullptr);
        QVERIFY(QTest::qWaitForWindowExposed(help));
        const QSize opened = help->size();
        help->ShowPage(manual.path(), QStringLiteral("README.md"));
        const int viewport = help->Browser()->viewport()->width();
        const auto check = [&](int column) {
            const std::vector<Picture> pictures = Pictures(*help);
            if (pictures.size() != 2) return QStringLiteral("%1 pictures").arg(pictures.size());
            const Picture& wide = pictures[0];
            const Picture& small = pictures[1];
            if (column < 1800) {
                if (!wide.format.hasProperty(QTextFormat::ImageWidth) || qAbs(wide.format.width() - column) > 0.5)
                    return QStringLiteral("the wide picture is %1 wide, the column %2")
                        .arg(wide.format.width())
                        .arg(column);
                if (DrawnWidth(wide.block) > help->Browser()->viewport()->width())
                    return QStringLiteral("the wide picture is drawn %1 wide").arg(DrawnWidth(wide.block));
                // A smaller copy, made smoothly once, is what is painted.
                QTextDocument* doc = help->Browser()->document();
                const QImage painted =
                    doc->resource(QTextDocument::ImageResource, doc->baseUrl().resolved(QUrl(wide.format.name())))
                        .value<QImage>();
                if (qAbs(painted.width() / painted.devicePixelRatio() - column) > 0.5)
                    return QStringLiteral("the picture painted is %1 wide").arg(painted.width());
            } else if (wide.format.hasProperty(QTextFormat::ImageWidth)) {
                return QStringLiteral("the wide picture is scaled in a column of %1").arg(column);
            }
            if (wide.format.hasProperty(QTextFormat::ImageHeight)) return QStringLiteral("the height is fixed");
            if (small.format.hasProperty(QTextFormat::ImageWidth)) return QStringLiteral("the small picture is scaled");
            if (qAbs(DrawnWidth(small.block) - 120) > 1)
                return QStringLiteral("the small picture is drawn %1 wide").arg(DrawnWidth(small.block));
            return QString();
        };
        QVERIFY(viewport < 1800);
        QString problem = check(help->PictureColumn());
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        // Its height follows: a third of its width, as the picture's own.
        const qreal drawnHeight = Pictures(*help)[0].block.layout()->lineAt(0).height();
        QVERIFY2(qAbs(drawnHeight - help->PictureColumn() / 3.0) < 8, qPrintable(QString::number(drawnHeight)));

        // Narrower, wider than the picture, and back.
        for (const int width : {480, 2100, opened.width()}) {
            help->resize(width, opened.height());
            QTRY_COMPARE(help->width(), width);
            QTest::qWait(20);
            problem = check(help->PictureColumn());
            QVERIFY2(problem.isEmpty(), qPrintable(QStringLiteral("at %1: ").arg(width) + problem));
        }

        // The manual's own pictures, each page as F1 would open it.
        const QStringList pages = QDir(DocDir()).entryList({QStringLiteral("*.md")}, QDir::Files, QDir::Name);
        int seen = 0;
        for (const QString& name : pages) {
            help->ShowPage(DocDir(), name);
            for (const Picture& picture : Pictures(*help)) {
                QVERIFY2(DrawnWidth(picture.block) <= help->Browser()->viewport()->width(),
                         qPrintable(name + ": " + picture.format.name()));
                ++seen;
            }
        }
        QVERIFY(seen >= 5);
        help->close();
    }

    // Enter presses the button that has the keyboard, each doing what a
    // click does; Enter in the text presses none.
    void enterPressesTheButtons() {
        ui::THelpWindow* help = PressF1(Main());
        QVERIFY(help != nullptr);
        const auto [contents, back, forward, about] = Buttons(*help);
        QVERIFY(contents && back && forward && about);
        QApplication::setActiveWindow(help);
        QVERIFY(QTest::qWaitForWindowActive(help));
        const QString mainPage = QStringLiteral("02-main-window.md");
        const auto shown = [help] {
            return help->ShowingAbout() ? QStringLiteral("about") : QFileInfo(help->Page().toLocalFile()).fileName();
        };
        struct Case {
            QPushButton* button;
            Qt::Key key;
            QString then;
        };
        const Case cases[] = {
            {contents, Qt::Key_Return, QStringLiteral("README.md")}, {back, Qt::Key_Enter, mainPage},
            {forward, Qt::Key_Return, QStringLiteral("README.md")},  {about, Qt::Key_Enter, QStringLiteral("about")},
            {back, Qt::Key_Return, QStringLiteral("README.md")},
        };
        for (const Case& c : cases) {
            c.button->setFocus();
            QVERIFY(c.button->hasFocus());
            QTest::keyClick(c.button, c.key);
            QCOMPARE(shown(), c.then);
            QVERIFY(help->isVisible());
        }
        help->Browser()->setFocus();
        QTest::keyClick(help->Browser(), Qt::Key_Return);
        QCOMPARE(shown(), QStringLiteral("README.md"));
        QVERIFY(help->isVisible());
        help->close();
    }

    // A typewriter face for the windows' general font (a minimal Linux
    // whose "Sans Serif" is Liberation Mono) gives way to a proportional one
    // of the same size; a proportional one is left as it is.
    void aTypewriterFontGivesWayToAProportionalOne() {
        const QFont before = QApplication::font();
        QFont typewriter(QStringLiteral("Liberation Mono"));
        typewriter.setPointSize(11);
        if (!QFontInfo(typewriter).fixedPitch()) QSKIP("no typewriter face here");
        QApplication::setFont(typewriter);
        ui::UseProportionalFont();
        const QFont after = QApplication::font();
        QApplication::setFont(before);
        QVERIFY2(!QFontInfo(after).fixedPitch(), qPrintable(QFontInfo(after).family()));
        QCOMPARE(after.pointSize(), 11);

        QFont proportional(QStringLiteral("Liberation Sans"));
        proportional.setPointSize(10);
        QApplication::setFont(proportional);
        ui::UseProportionalFont();
        const QFont kept = QApplication::font();
        QApplication::setFont(before);
        QCOMPARE(kept, proportional);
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
