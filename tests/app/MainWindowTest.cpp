// The main window and the application shell, on the offscreen platform.

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <sys/stat.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "AppTestBase.h"
#include "app/Application.h"
#include "app/MainForm.h"
#include "archive/Records.h"
#include "files/FileError.h"
#include "sim/Simulator.h"
#include "support/Accessible.h"
#include "support/FocusMark.h"
#include "support/LeftWindows.h"
#include "support/Process.h"
#include "support/QtDialogs.h"
#include "support/SampleRecordings.h"
#include "ui/Controls.h"
#include "ui/HistoryPlace.h"
#include "ui/Gauge.h"
#include "views/GraphForm.h"
#include "views/ReceptForm.h"
#include "views/TextForm.h"

using namespace orvik;

namespace {

using test::Click;
using test::ModalScript;
using test::ScriptedDialogs;

void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray ReadFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

}  // namespace

class MainWindowTest : public test::AppTestBase {
    Q_OBJECT

private slots:
    void initTestCase() { InitTestCase(); }

    void cleanupTestCase() { CleanupTestCase(); }

    void init() { Init(); }
    void cleanup() { Cleanup(); }

    void startUp() {
        QCOMPARE(QApplication::applicationName(), QStringLiteral("OrvikPortativUSB"));
        QCOMPARE(Main().objectName(), QStringLiteral("MainForm"));
        QCOMPARE(Main().windowTitle(), QStringLiteral("ОРВИК-01"));
        QVERIFY(!Main().windowIcon().isNull());
        QVERIFY(Main().isVisible());
        QCOMPARE(app_->ReceptForm().objectName(), QStringLiteral("ReceptForm"));
        QCOMPARE(app_->TextForm().objectName(), QStringLiteral("TextForm"));
        QCOMPARE(app_->GraphForm().objectName(), QStringLiteral("GraphForm"));
        QVERIFY(!app_->ReceptForm().isVisible());
        QVERIFY(!app_->TextForm().isVisible());
        QVERIFY(!app_->GraphForm().isVisible());
        QCOMPARE(app_->ReceptForm().windowTitle(), QStringLiteral("Краткие сведения о считанном архиве"));

        const Qt::WindowFlags flags = Main().windowFlags();
        QVERIFY(flags & Qt::WindowMinimizeButtonHint);
        QVERIFY(flags & Qt::WindowSystemMenuHint);
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
        QCOMPARE(Main().size(), QSize(496, 299));
        QCOMPARE(Main().minimumSize(), Main().maximumSize());
        const QRect desktop = QGuiApplication::primaryScreen()->availableGeometry();
        // Centred, within the few pixels of a window frame.
        QVERIFY(qAbs(Main().frameGeometry().center().x() - desktop.center().x()) <= 3);
        QVERIFY(qAbs(Main().frameGeometry().center().y() - desktop.center().y()) <= 3);
        QCOMPARE(Main().font().pixelSize(), 11);
        QVERIFY(Main().font().families().contains(QStringLiteral("Courier New")));
    }

    void controls_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<int>("fontPixels");
        QTest::addColumn<QColor>("color");

        QTest::newRow("PanelBtn") << "PanelBtn"
                                  << "MainForm"
                                  << "" << true << QRect(0, 0, 496, 25) << -1 << QColor();
        // Three caption buttons share the top panel, in this order, and the
        // picture button of the settings ends it (SettingsWindowTest).
        QTest::newRow("btnOpen") << "btnOpen"
                                 << "PanelBtn"
                                 << "открыть файл" << true << QRect(4, 1, 150, 22) << 15 << QColor(Qt::red);
        QTest::newRow("btnRead") << "btnRead"
                                 << "PanelBtn"
                                 << "считать архив" << true << QRect(154, 1, 150, 22) << 15 << QColor(Qt::red);
        QTest::newRow("btnHistory") << "btnHistory"
                                    << "PanelBtn"
                                    << "журнал считываний" << true << QRect(304, 1, 162, 22) << 15 << QColor(Qt::red);
        QTest::newRow("PanelMsg") << "PanelMsg"
                                  << "MainForm"
                                  << "" << true << QRect(0, 278, 496, 21) << -1 << QColor();
        QTest::newRow("Image1") << "Image1"
                                << "MainForm"
                                << "" << true << QRect(0, 25, 496, 253) << -1 << QColor();
        QTest::newRow("Gauge") << "Gauge"
                               << "PanelMsg"
                               << "" << false << QRect(357, 1, 138, 19) << -1 << QColor();
        QTest::newRow("btnReadLVTK") << "btnReadLVTK"
                                     << "MainForm"
                                     << "считать архивы ЛВТК" << false << QRect(196, 24, 197, 22) << 13
                                     << QColor(Qt::blue);
        QTest::newRow("btnTabLVTK") << "btnTabLVTK"
                                    << "MainForm"
                                    << "характеристика винта" << false << QRect(4, 24, 193, 22) << 13
                                    << QColor(Qt::blue);
        QTest::newRow("cbNumbers") << "cbNumbers"
                                   << "MainForm"
                                   << "" << false << QRect(392, 24, 93, 24) << 13 << QColor();
    }

    void controls() {
        QFETCH(QString, name);
        QFETCH(QString, parent);
        QFETCH(QString, text);
        QFETCH(bool, visible);
        QFETCH(QRect, geometry);
        QFETCH(int, fontPixels);
        QFETCH(QColor, color);

        auto* w = Main().findChild<QWidget*>(name);
        QVERIFY(w != nullptr);
        QCOMPARE(w->parentWidget()->objectName(), parent);
        QCOMPARE(w->isVisible(), visible);
        QCOMPARE(w->geometry(), geometry);
        if (auto* button = qobject_cast<QToolButton*>(w)) {
            QCOMPARE(button->text(), text);
            QCOMPARE(button->accessibleName(), text);
            QCOMPARE(button->focusPolicy(), Qt::StrongFocus);
            // The whole caption shows.
            QVERIFY(QFontMetrics(button->font()).horizontalAdvance(text) + 8 <= geometry.width());
            QVERIFY(button->font().bold());
            QCOMPARE(button->palette().color(QPalette::ButtonText), color);
        }
        if (fontPixels > 0) QCOMPARE(w->font().pixelSize(), fontPixels);
    }

    void gaugeAndStatus() {
        auto* gauge = Child<QProgressBar>("Gauge");
        QCOMPARE(gauge->minimum(), 0);
        QCOMPARE(gauge->maximum(), 100);
        QVERIFY(gauge->isTextVisible());
        gauge->setValue(42);
        QCOMPARE(gauge->text(), QStringLiteral("42%"));
        auto* status = Child<QLabel>("PanelMsgText");
        QCOMPARE(status->text(), QString());
        QCOMPARE(Child<QComboBox>("cbNumbers")->isEditable(), false);
        QCOMPARE(app::OpenDialogFilter(), QStringLiteral("файлы данных \"ОРВИК-01\" (*.orv)"));
        QCOMPARE(app::OpenDialog1Filter(), QStringLiteral("файл-таблица для ЛВТК (*.tbl)"));
    }

    // A screen reader hears what the status line shows; the gauge gives its
    // value. (That a change is announced needs an accessibility bus, which
    // the offscreen platform lacks: it is checked over AT-SPI.)
    void statusLineIsReadOut() {
        auto* status = Child<QLabel>("PanelMsgText");
        for (const char* text : {"НЕТ СОЕДИНЕНИЯ", "СОЕДИНЕНИЕ УСТАНОВЛЕНО", "/home/оператор/ОРВИК-01"}) {
            Main().SetStatus(text);
            QCOMPARE(test::AccessibleText(status), QString::fromUtf8(text));
            const QString fault = test::StatusLineFault(status);
            QVERIFY2(fault.isEmpty(), qPrintable(fault));
        }

        auto* gauge = Child<QProgressBar>("Gauge");
        gauge->setValue(42);
        QCOMPARE(test::AccessibleValue(gauge), QVariant(42));
        QCOMPARE(test::AccessibleText(gauge), QStringLiteral("ход считывания"));
    }

    // The percentage can be read wherever the bar stands: inside the bar
    // its pixels are light, beside the bar dark.
    void gaugeTextIsReadableOverTheBar() {
        auto* gauge = Child<ui::Gauge>("Gauge");
        gauge->show();
        for (const int value : {30, 50, 80}) {
            gauge->setValue(value);
            const QImage image = gauge->grab().toImage();
            const QRect face = gauge->rect().adjusted(1, 1, -1, -1);
            const int barEnd = face.left() + face.width() * value / 100;  // first column right of the bar
            const QRect text = QFontMetrics(gauge->font()).boundingRect(face, Qt::AlignCenter, gauge->text());
            int lightInBar = 0, darkInBar = 0, darkBeside = 0;
            for (int y = text.top(); y <= text.bottom(); ++y) {
                for (int x = text.left(); x <= text.right(); ++x) {
                    const int grey = qGray(image.pixel(x, y));
                    if (x < barEnd - 1) {
                        if (grey > 160) ++lightInBar;
                        if (qRed(image.pixel(x, y)) < 40 && qBlue(image.pixel(x, y)) < 60) ++darkInBar;
                    } else if (x > barEnd && grey < 96) {
                        ++darkBeside;
                    }
                }
            }
            QVERIFY2(darkInBar == 0, qPrintable(QStringLiteral("black text on the bar at %1%").arg(value)));
            if (text.left() < barEnd - 1) QVERIFY2(lightInBar > 0, qPrintable(QString::number(value)));
            if (text.right() > barEnd) QVERIFY2(darkBeside > 0, qPrintable(QString::number(value)));
        }
        QCOMPARE(gauge->BarColor(), QColor(0x00, 0x00, 0x80));
    }

    void workingFilesComeFromTheCurrentDirectory() {
        const auto& files = app_->state().files;
        const std::string dir = std::filesystem::current_path().string();
        QCOMPARE(QString::fromStdString(files.WorkDir), QString::fromStdString(dir));
        QCOMPARE(QString::fromStdString(files.ArchiveFile), QString::fromStdString(dir + "/bigtmp.dat"));
        QCOMPARE(QString::fromStdString(files.RecordingFile), QString::fromStdString(dir + "/smalltmp.dat"));
        QCOMPARE(QString::fromStdString(files.PortFile()), QString::fromStdString(dir + "/port"));
        QCOMPARE(QString::fromStdString(files.LvtkOsFile), QString::fromStdString(dir + "/os_tmp.lvtk"));
        QCOMPARE(QString::fromStdString(files.LvtkSFile), QString::fromStdString(dir + "/s_tmp.lvtk"));
        QCOMPARE(app_->state().link.PortNumber, 1);
        QCOMPARE(app_->state().link.SpeedIndex, 2);
        QCOMPARE(app_->state().link.Connected, false);
    }

    // A recording file left by an earlier run goes silently when the main
    // window is destroyed; the other working files stay.
    void destroyRemovesOnlyTheRecordingFile() {
        WriteFile(WorkFile("smalltmp.dat"), "left over");
        WriteFile(WorkFile("bigtmp.dat"), "archive");
        WriteFile(WorkFile("port"), QByteArray("\x03\x01", 2));
        app_.reset();
        QVERIFY(!QFile::exists(WorkFile("smalltmp.dat")));
        QVERIFY(QFile::exists(WorkFile("bigtmp.dat")));
        QVERIFY(QFile::exists(WorkFile("port")));
        QVERIFY(dialogs_->messages.empty());
    }

    void openFileRefusals_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("create");
        QTest::addColumn<QString>("message");
        QTest::newRow("cancelled") << "" << false << "";
        QTest::newRow("missing") << "missing.orv" << false << "Указанный файл не найден";
        QTest::newRow("upper case") << "DATA.ORV" << true << "Указанный файл - \"чужой\"";
        QTest::newRow("other kind") << "data.txt" << true << "Указанный файл - \"чужой\"";
    }

    void openFileRefusals() {
        QFETCH(QString, name);
        QFETCH(bool, create);
        QFETCH(QString, message);
        Main().SetStatus("старый текст");
        const QString path = name.isEmpty() ? QString() : work_.path() + "/data/" + name;
        QDir().mkpath(work_.path() + "/data");
        if (create) WriteFile(path, QByteArray(40, '\x01'));
        dialogs_->files.push_back(path);
        Child<QToolButton>("btnOpen")->click();
        QCOMPARE(Child<QLabel>("PanelMsgText")->text(), QString());
        QCOMPARE(dialogs_->filters.size(), std::size_t{1});
        if (message.isEmpty()) {
            QVERIFY(dialogs_->messages.empty());
        } else {
            QCOMPARE(dialogs_->messages.size(), std::size_t{1});
            QCOMPARE(dialogs_->messages[0].kind, ui::BoxKind::Confirmation);
            QCOMPARE(dialogs_->messages[0].text, message);
        }
        QVERIFY(!QFile::exists(WorkFile("smalltmp.dat")));
    }

    // A FIFO with the right ending would block the copy for good: it is
    // refused in the file-error box, and no view opens.
    void openFileRefusesAFifo() {
#ifdef _WIN32
        QSKIP("Windows has no FIFOs among its files");
#else
        QDir().mkpath(work_.path() + "/Объект 7");
        const QString fifo = work_.path() + "/Объект 7/Запись №1.orv";
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        dialogs_->files.push_back(fifo);
        bool viewsRan = false;
        Main().runViews = [&viewsRan] { viewsRan = true; };
        Child<QToolButton>("btnOpen")->click();
        QCOMPARE(dialogs_->messages.size(), std::size_t{1});
        QCOMPARE(dialogs_->messages[0].kind, ui::BoxKind::Error);
        QVERIFY2(dialogs_->messages[0].text.contains(fifo), qPrintable(dialogs_->messages[0].text));
        QVERIFY2(dialogs_->messages[0].text.endsWith(
                     QString::fromUtf8(files::SystemErrorText(files::kNotARegularFile)) + ")"),
                 qPrintable(dialogs_->messages[0].text));
        QVERIFY(!viewsRan);
        QVERIFY(!QFile::exists(WorkFile("smalltmp.dat")));
        QCOMPARE(QApplication::overrideCursor(), nullptr);
#endif
    }

    // "открыть файл" on "Запись №1.orv" in a folder "Объект 7" (through the
    // wide file calls on Windows), and the text window's export into
    // "Отчёт.txt" beside it: the report has the bytes orvik-export writes
    // for the same recording, and the recording is left as it was.
    void openAndExportWithCyrillicNames() {
        struct Year {
            Year() { SetClockYear(2023); }
            ~Year() { SetClockYear(std::nullopt); }
        } year;
        const QString folder = work_.path() + QStringLiteral("/Объект 7");
        QVERIFY(QDir().mkpath(folder));
        const QString recording = folder + QStringLiteral("/Запись №1.orv");
        const QString report = folder + QStringLiteral("/Отчёт.txt");
        const QByteArray bytes(reinterpret_cast<const char*>(test::kSampleLayout3.data()),
                               static_cast<qsizetype>(test::kSampleLayout3.size()));
        WriteFile(recording, bytes);
        dialogs_->files.push_back(recording);
        bool copiedWhileShown = false;
        ModalScript script({
            {"TextForm",
             [&](QDialog* w) {
                 copiedWhileShown = ReadFile(WorkFile("smalltmp.dat")) == bytes;
                 dialogs_->files.push_back(report);
                 Click(w, "btnSave");
                 Click(w, "btnClose");
             }},
        });
        Child<QToolButton>("btnOpen")->click();
        QVERIFY(script.Finished());
        QVERIFY2(dialogs_->messages.empty(),
                 qPrintable(dialogs_->messages.empty() ? QString() : dialogs_->messages[0].text));
        QVERIFY(copiedWhileShown);
        QCOMPARE(ReadFile(recording), bytes);
        const QByteArray written = ReadFile(report);
        QVERIFY(written.size() > 72);

        // The command's report of the same recording, under ASCII names.
        QVERIFY(QFile::copy(recording, work_.path() + "/same.orv"));
        const test::RunResult run =
            test::RunProgram({ORVIK_EXPORT_EXE, "text", "same.orv", "same.txt", "--decimal-separator",
                              QString(QChar(ui::SystemDecimalSeparator())).toStdString(), "--year", "2023"},
                             ui::PathOf(work_.path()));
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(written, ReadFile(work_.path() + "/same.txt"));
        QVERIFY(!QFile::exists(WorkFile("smalltmp.dat")));
    }

    // Heading first, then the chart, then the table, then closing: the
    // opened file is untouched and the working copy is gone.
    void openFileRunsTheViewsAndCleansUp() {
        const QString saved = work_.path() + "/data/recordingorv";  // no full stop: still accepted
        QDir().mkpath(work_.path() + "/data");
        const QByteArray bytes(27 + 9, '\x07');
        WriteFile(saved, bytes);
        dialogs_->files.push_back(saved);
        bool copiedWhileShown = false;

        ModalScript script({
            {"TextForm",
             [&](QDialog* w) {
                 copiedWhileShown = ReadFile(WorkFile("smalltmp.dat")) == bytes;
                 Click(w, "btnGraph");
             }},
            {"GraphForm", [](QDialog* w) { Click(w, "btnText"); }},
            {"TextForm", [](QDialog* w) { Click(w, "btnClose"); }},
        });
        Child<QToolButton>("btnOpen")->click();
        QVERIFY(script.Finished());
        QCOMPARE(script.seen,
                 (std::vector<QString>{"Краткие сведения — recordingorv", "Графическое представление — recordingorv",
                                       "Табличное представление — recordingorv"}));
        QVERIFY(copiedWhileShown);
        // Decided afresh by the text window from the file's own heading.
        QCOMPARE(app_->state().view.HeadingLayout, 2);
        QVERIFY(!QFile::exists(WorkFile("smalltmp.dat")));
        QCOMPARE(ReadFile(saved), bytes);
        QVERIFY(dialogs_->messages.empty());
    }

    // A recording that cannot be read (empty, or a heading cut short): the
    // error names the file the operator opened, not the working copy, and no
    // empty view stays open: the views end and the main window is back.
    void unreadableRecordingClosesTheView_data() {
        QTest::addColumn<int>("size");
        QTest::newRow("пустой файл") << 0;
        QTest::newRow("половина заголовка") << 13;
    }
    void unreadableRecordingClosesTheView() {
        QFETCH(int, size);
        const QString saved = work_.path() + QStringLiteral("/пустая запись.orv");
        WriteFile(saved, QByteArray(size, '\x02'));
        dialogs_->files.push_back(saved);
        // Should the window stay open, it is closed here so that the test ends.
        bool leftOpen = false;
        QTimer rescue;
        rescue.setSingleShot(true);
        connect(&rescue, &QTimer::timeout, this, [&] {
            if (auto* w = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                leftOpen = true;
                w->close();
            }
        });
        rescue.start(3000);
        Child<QToolButton>("btnOpen")->click();
        QVERIFY(!leftOpen);
        QCOMPARE(dialogs_->messages.size(), std::size_t{1});
        QCOMPARE(dialogs_->messages[0].kind, ui::BoxKind::Error);
        // Named as the system names it (backslashes on Windows).
        QVERIFY2(dialogs_->messages[0].text.contains(QDir::toNativeSeparators(saved)),
                 qPrintable(dialogs_->messages[0].text));
        QVERIFY2(!dialogs_->messages[0].text.contains(QStringLiteral("smalltmp")),
                 qPrintable(dialogs_->messages[0].text));
        QCOMPARE(app_->state().view.ViewMode, ui::kViewLeave);
        QVERIFY(app_->state().view.OpenedFile.empty());
        QVERIFY(!app_->TextForm().isVisible());
        QVERIFY(!QFile::exists(WorkFile("smalltmp.dat")));
        QCOMPARE(ReadFile(saved), QByteArray(size, '\x02'));
    }

    // The views of an opened file name it: in each title, and in the
    // heading view's status line instead of the working folder.
    void viewsNameTheOpenedFile() {
        const QString saved = work_.path() + QStringLiteral("/моя запись 1.orv");
        const QByteArray bytes(reinterpret_cast<const char*>(test::kSampleLayout3.data()),
                               static_cast<qsizetype>(test::kSampleLayout3.size()));
        WriteFile(saved, bytes);
        dialogs_->files.push_back(saved);
        QStringList statuses;
        ModalScript script({
            {"TextForm",
             [&](QDialog* w) {
                 statuses << w->findChild<ui::StatusPanel*>(QStringLiteral("PanelMsg"))->Text();
                 Click(w, "btnGraph");
             }},
            {"GraphForm", [&](QDialog* w) { Click(w, "btnClose"); }},
        });
        Child<QToolButton>("btnOpen")->click();
        QVERIFY(script.Finished());
        QCOMPARE(script.seen, (std::vector<QString>{"Краткие сведения — моя запись 1.orv",
                                                    "Графическое представление — моя запись 1.orv"}));
        QCOMPARE(statuses, QStringList{QDir::toNativeSeparators(saved)});
    }

    // The title bar's close box ends the views like "закрыть".
    void closingAViewWindowEndsTheViews() {
        const QString saved = work_.path() + "/rec.orv";
        WriteFile(saved, QByteArray(30, '\x02'));
        dialogs_->files.push_back(saved);
        ModalScript script({{"TextForm", [](QDialog* w) { w->close(); }}});
        Child<QToolButton>("btnOpen")->click();
        QVERIFY(script.Finished());
        QCOMPARE(app_->state().view.ViewMode, ui::kViewLeave);
        QVERIFY(!QFile::exists(WorkFile("smalltmp.dat")));
    }

    // The meter on port 3 at 9600 baud, no port file: the scan ends
    // connected, the archive comes in and the summary window opens; closing
    // it removes the archive.
    void readArchiveFromTheMeter() {
#ifdef _WIN32
        QSKIP(test::kNeedsSimulator);
#else
        sim::ArchivePlan plan;
        plan.layout = 1;
        plan.speedIndex = 1;
        plan.recordings = 4;
        plan.valuesPerRecording = 3000;
        sim::Config cfg;
        cfg.speedIndex = 1;
        cfg.archive = sim::GenerateArchive(plan);
        sim::Simulator meter(std::filesystem::path(work_.path().toStdString()), 3, cfg);

        QSignalSpy statuses(&Main(), &app::TMainForm::statusChanged);
        QByteArray archiveSeen;
        bool gaugeShown = false;
        ModalScript script({{"ReceptForm", [&](QDialog* w) {
                                 archiveSeen = ReadFile(WorkFile("bigtmp.dat"));
                                 gaugeShown = Child<QProgressBar>("Gauge")->isVisible();
                                 w->close();
                             }}});
        Child<QToolButton>("btnRead")->click();
        QVERIFY(script.Finished());

        QStringList texts;
        for (const auto& args : statuses) texts << args.at(0).toString();
        QCOMPARE(texts, (QStringList{"проверка связи", "СОЕДИНЕНИЕ УСТАНОВЛЕНО", "выполняется считывание", ""}));
        QCOMPARE(ReadFile(WorkFile("port")), QByteArray("\x03\x01", 2));
        QCOMPARE(archiveSeen,
                 QByteArray(reinterpret_cast<const char*>(cfg.archive.data()), static_cast<int>(cfg.archive.size())));
        QVERIFY(!gaugeShown);
        QVERIFY(!QFile::exists(WorkFile("bigtmp.dat")));
        QVERIFY(dialogs_->messages.empty());
        QVERIFY(!app_->state().link.Connected);
        QVERIFY(!app_->port().IsOpen());
        QCOMPARE(QApplication::overrideCursor(), nullptr);
#endif
    }

    // A file error part of the way (the port file cannot be made: a folder
    // of its name stands there) is shown, and the status line says it
    // rather than "проверка связи" for good.
    void fileErrorLeavesItsTextInTheStatus() {
#ifdef _WIN32
        QSKIP(test::kNeedsSimulator);
#else
        sim::Config cfg;
        cfg.archive.assign(500, 0x11);
        sim::Simulator meter(std::filesystem::path(work_.path().toStdString()), 1, cfg);
        QVERIFY(QDir().mkpath(WorkFile("port")));  // a folder where the port file goes
        Child<QToolButton>("btnRead")->click();
        QDir(WorkFile("port")).removeRecursively();
        QCOMPARE(dialogs_->messages.size(), std::size_t{1});
        QVERIFY(dialogs_->messages[0].text.contains(WorkFile("port")));
        QCOMPARE(test::AccessibleText(Child<QLabel>("PanelMsgText")), dialogs_->messages[0].text);
        QVERIFY(!app_->state().link.Connected);
#endif
    }

    // Enter presses the focused button, as Space does.
    // The window opens with the keyboard on its first button, and shows it.
    void theFocusedButtonShowsItsMark() {
        QApplication::setActiveWindow(&Main());
        QVERIFY(QTest::qWaitForWindowActive(&Main()));
        QTRY_VERIFY(QApplication::focusWidget() != nullptr);
        auto* first = qobject_cast<QToolButton*>(QApplication::focusWidget());
        QVERIFY(first != nullptr);
        QVERIFY(test::ShowsFocusMark(*first));
        QTest::keyClick(first, Qt::Key_Tab);
        QVERIFY(!first->hasFocus());
        QCOMPARE(test::FocusMarkPixels(*first), 0);
        auto* next = qobject_cast<QToolButton*>(QApplication::focusWidget());
        QVERIFY(next != nullptr);
        QVERIFY(test::ShowsFocusMark(*next));
    }

    // A button pressed through its accessible action, as a screen reader or
    // a switch device presses it: the request is answered first and the
    // press follows, so that a window the press opens cannot hold the
    // request up; under a modal window it presses nothing, as a click would.
    void theAccessiblePressFollowsTheAnswerAndRespectsModality() {
        auto* history = Child<QToolButton>("btnHistory");
        QSignalSpy clicks(history, &QAbstractButton::clicked);
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(history);
        QVERIFY(a != nullptr && a->actionInterface() != nullptr);
        QCOMPARE(a->role(), QAccessible::Button);
        QVERIFY(a->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));

        QDialog modal(&Main());
        modal.setModal(true);
        modal.show();
        QVERIFY(QTest::qWaitForWindowExposed(&modal));
        QVERIFY(a->state().disabled);
        a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTest::qWait(50);
        QCOMPARE(clicks.count(), 0);
        modal.close();

        QVERIFY(!a->state().disabled);
        bool opened = false;
        Main().showHistory = [&] { opened = true; };
        a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QVERIFY(!opened);  // nothing happened inside the request
        QTRY_VERIFY(opened);
        QCOMPARE(clicks.count(), 1);

        // A button that toggles is a check box with its state.
        ui::FlatButton toggle(&Main());
        toggle.setCheckable(true);
        toggle.setChecked(true);
        QAccessibleInterface* t = QAccessible::queryAccessibleInterface(&toggle);
        QCOMPARE(t->role(), QAccessible::CheckBox);
        QVERIFY(t->state().checkable && t->state().checked);
        t->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        QTRY_VERIFY(!toggle.isChecked());
    }

    void enterPressesTheFocusedButton() {
        auto* open = Child<QToolButton>("btnOpen");
        open->setFocus();
        QTest::keyClick(open, Qt::Key_Return);
        QCOMPARE(dialogs_->filters.size(), std::size_t{1});  // the open dialog came, and was cancelled
        QTest::keyClick(open, Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(dialogs_->filters.size(), std::size_t{2});
    }

    void readArchiveWithNoInstrument() {
        Child<QToolButton>("btnRead")->click();
        QCOMPARE(test::AccessibleText(Child<QLabel>("PanelMsgText")), QStringLiteral("НЕТ СОЕДИНЕНИЯ"));
        QVERIFY(dialogs_->messages.empty());
        QVERIFY(!QFile::exists(WorkFile("port")));
    }

    // A file that cannot be written is reported by the general error
    // handler; the program goes on, with the port closed.
    void fileErrorDuringTheDownloadIsReported() {
#ifdef _WIN32
        QSKIP(test::kNeedsSimulator);
#else
        QDir().mkpath(WorkFile("bigtmp.dat"));  // a folder where the archive should go
        sim::Config cfg;
        cfg.archive.assign(500, 0x11);
        sim::Simulator meter(std::filesystem::path(work_.path().toStdString()), 1, cfg);
        Child<QToolButton>("btnRead")->click();
        QCOMPARE(dialogs_->messages.size(), std::size_t{1});
        QCOMPARE(dialogs_->messages[0].kind, ui::BoxKind::Error);
        QVERIFY(dialogs_->messages[0].text.contains(WorkFile("bigtmp.dat")));
        QVERIFY(!app_->state().link.Connected);
        QVERIFY(!app_->port().IsOpen());
        QVERIFY(!Child<QProgressBar>("Gauge")->isVisible());
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        // And the next scan works as before.
        QDir(WorkFile("bigtmp.dat")).removeRecursively();
        ModalScript script({{"ReceptForm", [](QDialog* w) { w->close(); }}});
        Child<QToolButton>("btnRead")->click();
        QVERIFY(script.Finished());
#endif
    }
};

QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
