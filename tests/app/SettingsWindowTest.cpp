// The settings window: the list of the system's ports by their names and
// descriptions, a chosen port beyond the numbered ones downloaded from byte
// for byte, the history folder's check, and a cancel that changes nothing;
// every control reachable by keyboard and named for a screen reader.
//
// Under wine the windows-gui checks put a meter behind COM23 of the prefix
// (ORVIK_WINE_PORT=COM23, served by a Linux orvik-sim with the archive of
// WineArchivePlan()): the list shows it, and the download from it goes
// through the Win32 serial code.

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "AppTestBase.h"
#include "history/History.h"
#include "sim/ArchiveGenerator.h"
#ifndef _WIN32
#include "sim/Simulator.h"
#include "support/SimConfigs.h"
#endif
#include "support/Accessible.h"
#include "support/Bytes.h"
#include "support/Process.h"
#include "support/QtDialogs.h"
#include "support/ReadOnlyFolder.h"
#include "ui/HistoryPlace.h"
#include "ui/PortList.h"
#include "ui/Settings.h"
#include "views/SettingsForm.h"

namespace orvik::app {
namespace {

using test::ModalScript;

// The archive of the meter the windows-gui checks put behind COM23 under wine
// (orvik-sim --speed-index 3 --wide --generate 3:4:500 --seed 7).
sim::ArchivePlan WineArchivePlan() {
    sim::ArchivePlan plan;
    plan.layout = 3;
    plan.recordings = 4;
    plan.valuesPerRecording = 500;
    plan.wide = true;
    plan.speedIndex = 3;
    plan.seed = 7;
    return plan;
}

QByteArray Bytes(const std::vector<std::uint8_t>& v) {
    return QByteArray(reinterpret_cast<const char*>(v.data()), static_cast<qsizetype>(v.size()));
}

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Every value the settings hold, for comparing before and after.
QMap<QString, QVariant> AllSettings() {
    QMap<QString, QVariant> all;
    const auto settings = ui::OpenSettings();
    for (const QString& key : settings->allKeys()) all[key] = settings->value(key);
    return all;
}

}  // namespace

class SettingsWindowTest : public test::AppTestBase {
    Q_OBJECT

    views::TSettingsForm& Form() { return app_->SettingsForm(); }
    template <class T>
    T* In(const char* name) {
        return Form().findChild<T*>(QString::fromLatin1(name));
    }
    ui::PortList* Ports() { return In<ui::PortList>("lvPorts"); }
    // The rows of the port list: name and description.
    QList<QStringList> Rows() {
        QList<QStringList> rows;
        for (int i = 0; i < Ports()->topLevelItemCount(); ++i)
            rows << QStringList{Ports()->topLevelItem(i)->text(0), Ports()->topLevelItem(i)->text(1)};
        return rows;
    }
    std::optional<QStringList> Row(const QString& name) {
        for (const QStringList& row : Rows())
            if (row[0] == name) return row;
        return std::nullopt;
    }
    void Pick(const QString& name) {
        for (int i = 0; i < Ports()->topLevelItemCount(); ++i)
            if (Ports()->topLevelItem(i)->text(0) == name) Ports()->setCurrentItem(Ports()->topLevelItem(i));
    }
    // Opens the window through the main window's button and runs `act` in
    // it once it is shown; true when it was shown and closed again.
    bool WithWindow(const std::function<void(QDialog*)>& act) {
        ModalScript script({{"SettingsForm", act}});
        Child<QToolButton>("btnSettings")->click();
        return script.Finished() && !Form().isVisible();
    }

#ifndef _WIN32
    std::unique_ptr<sim::Simulator> Publish(const std::string& name, sim::Config cfg) {
        return std::make_unique<sim::Simulator>(std::filesystem::path(WorkDir().toStdString()), name, std::move(cfg));
    }
#endif

private slots:
    void initTestCase() {
        InitTestCase();
        // The default history folder lies in the data folder: the tests' own.
        qputenv("XDG_DATA_HOME", (home_.path() + QStringLiteral("/data")).toUtf8());
    }
    void cleanupTestCase() { CleanupTestCase(); }
    void init() { Init(); }
    void cleanup() {
        ui::OpenSettings()->clear();
        Cleanup();
    }

    // "настройки" is the picture button at the right of the top panel,
    // after "журнал считываний" for the keyboard, named by its hint; it
    // opens the window titled "Настройки" and gives the keyboard to it.
    void theButtonOpensTheWindow() {
        auto* button = Child<QToolButton>("btnSettings");
        QVERIFY(button != nullptr);
        QCOMPARE(button->parentWidget()->objectName(), QStringLiteral("PanelBtn"));
        QCOMPARE(button->toolTip(), QStringLiteral("настройки"));
        QCOMPARE(test::AccessibleText(button), QStringLiteral("настройки"));
        QCOMPARE(button->focusPolicy(), Qt::StrongFocus);
        QVERIFY(!button->icon().isNull());
        QVERIFY(button->geometry().right() < Main().width());
        QVERIFY(button->geometry().left() > Child<QToolButton>("btnHistory")->geometry().right());
        QCOMPARE(Child<QToolButton>("btnHistory")->nextInFocusChain(), button);

        QString title;
        bool focusInside = false;
        QVERIFY(WithWindow([&](QDialog* w) {
            title = w->windowTitle();
            focusInside = w->isAncestorOf(QApplication::focusWidget());
            w->reject();
        }));
        QCOMPARE(title, QStringLiteral("Настройки"));
        QVERIFY(focusInside);
    }

    // The list names each port of the port folder by its name, described as
    // the link it is; a port plugged in while the window is open appears on
    // "обновить"; the chosen port, once gone, stays in the list as absent.
    void listsThePortsByName() {
#ifdef _WIN32
        const QString port = qEnvironmentVariable("ORVIK_WINE_PORT");
        if (port.isEmpty()) QSKIP(test::kNeedsSimulator);
        // The prefix's link is all the system knows of it.
        QVERIFY(WithWindow([&](QDialog* w) {
            QVERIFY2(Row(port).has_value(), qPrintable(port));
            w->reject();
        }));
#else
        const auto com3 = Publish("COM3", test::Silent());
        const auto com23 = Publish("COM23", test::Silent());
        std::unique_ptr<sim::Simulator> com24;
        const auto link = [](const sim::Simulator& s) {
            return QStringLiteral("ссылка на ") + QString::fromStdString(s.slavePath());
        };
        QList<QStringList> before, plugged, unplugged;
        QVERIFY(WithWindow([&](QDialog* w) {
            before = Rows();
            com24 = Publish("COM24", test::Silent());
            In<QPushButton>("btnRefresh")->click();
            plugged = Rows();
            Pick(QStringLiteral("COM24"));
            com24.reset();
            In<QPushButton>("btnRefresh")->click();
            unplugged = Rows();
            QCOMPARE(QString::fromStdString(Ports()->SelectedName()), QStringLiteral("COM24"));
            w->reject();
        }));
        // The port folder's links come first, in counting order; the
        // machine's own devices (named by their paths) may follow.
        QVERIFY(before.size() >= 2);
        QCOMPARE(before[0], (QStringList{"COM3", link(*com3)}));
        QCOMPARE(before[1], (QStringList{"COM23", link(*com23)}));
        QVERIFY(before.size() < 3 || before[2][0].startsWith(QLatin1Char('/')));
        QVERIFY(plugged.size() == before.size() + 1);
        QCOMPARE(plugged[2][0], QStringLiteral("COM24"));
        QCOMPARE(unplugged.size(), before.size() + 1);
        QCOMPARE(unplugged.last(), (QStringList{"COM24", ui::PortList::AbsentText()}));
#endif
    }

    // A port beyond the numbered ones, chosen in the window with "только
    // этот порт": "считать архив" downloads from it byte for byte; PortFile
    // stays as it was; the settings keep the port by its name and the
    // speed it answered at, and a program started again has the choice.
    void aChosenPortBeyondSixteenDownloads() {
        const std::vector<std::uint8_t> archive = sim::GenerateArchive(WineArchivePlan());
        QString name = QStringLiteral("COM23");
#ifdef _WIN32
        name = qEnvironmentVariable("ORVIK_WINE_PORT");
        if (name.isEmpty()) QSKIP(test::kNeedsSimulator);
#else
        sim::Config cfg = test::Meter(3, true);
        cfg.archive = archive;
        const auto meter = Publish("COM23", cfg);
        const auto numbered = Publish("COM1", test::Meter(2));
#endif
        QFile port(WorkFile("port"));
        QVERIFY(port.open(QIODevice::WriteOnly) && port.write("\x01\x02", 2) == 2);
        port.close();

        QVERIFY(WithWindow([&](QDialog*) {
            Pick(name);
            QVERIFY(In<QRadioButton>("rbChosen")->isChecked());
            In<QCheckBox>("cbOnly")->setChecked(true);
            In<QPushButton>("btnOk")->click();
        }));
        QCOMPARE(app_->state().link.Chosen.name, name.toStdString());
        QVERIFY(app_->state().link.Chosen.only);

        QByteArray received;
        ModalScript summary({{"ReceptForm", [&](QDialog* w) {
                                  received = ReadFile(WorkFile("bigtmp.dat"));
                                  w->close();
                              }}});
        Child<QToolButton>("btnRead")->click();
        QVERIFY(summary.Finished());
        QCOMPARE(received.size(), qsizetype(archive.size()));
        QVERIFY(received == Bytes(archive));
        QCOMPARE(ReadFile(WorkFile("port")), QByteArray("\x01\x02", 2));
        QVERIFY(dialogs_->messages.empty());
#ifndef _WIN32
        QVERIFY2(numbered->events().empty(), "only the chosen port was tried");
#endif
        // The history keeps it with no port number: it has none.
        const auto kept = history::ListEntries(app_->state().history.folder);
        QCOMPARE(kept.size(), std::size_t{1});
        QCOMPARE(kept[0].origin.port, 0);
        const link::ChosenPort stored = ui::ReadChosenPort();
        QCOMPARE(stored.name, name.toStdString());
        QVERIFY(stored.only);
        QCOMPARE(int(stored.speedIndex), 3);

        // A new start reads the choice.
        app_.reset();
        app_ = std::make_unique<app::Application>(dialogs_.get());
        QCOMPARE(app_->state().link.Chosen, stored);
        Main().show();
        QVERIFY(QTest::qWaitForWindowExposed(&Main()));
        QVERIFY(WithWindow([&](QDialog* w) {
            QCOMPARE(QString::fromStdString(Ports()->SelectedName()), name);
            QVERIFY(In<QCheckBox>("cbOnly")->isChecked());
            // Back to the scan alone.
            In<QRadioButton>("rbAuto")->setChecked(true);
            In<QPushButton>("btnOk")->click();
            Q_UNUSED(w);
        }));
        QCOMPARE(ui::ReadChosenPort(), link::ChosenPort{});
        QCOMPARE(app_->state().link.Chosen, link::ChosenPort{});
    }

    // A folder the history cannot write into is refused before anything is
    // saved: the reason beside the field and in an error box, the window
    // left open. A folder that can take the history is saved and in force,
    // and the test keep leaves nothing in it.
    void theFolderCheckRefusesAReadOnlyFolder() {
        const QString closed = WorkDir() + QStringLiteral("/закрытая папка");
        test::ReadOnlyFolder readOnly(ui::PathOf(closed));
        if (!readOnly.Unavailable().empty()) QSKIP(readOnly.Unavailable().c_str());
        const QString open = WorkDir() + QStringLiteral("/общий журнал");
        // The variable would stand before the setting.
        qunsetenv("ORVIK_HISTORY_DIR");
        const auto before = AllSettings();
        dialogs_->folders = {closed, open};
        QString refused, stillOpen, accepted;
        QVERIFY(WithWindow([&](QDialog* w) {
            In<QPushButton>("btnChoose")->click();
            refused = test::AccessibleText(In<QLabel>("lblFolderState"));
            In<QPushButton>("btnOk")->click();
            QVERIFY(w->isVisible());
            stillOpen = QString::number(AllSettings() == before);
            In<QPushButton>("btnChoose")->click();
            accepted = In<QLabel>("lblFolderState")->text();
            In<QPushButton>("btnOk")->click();
        }));
        test::SetFileNameVariable("ORVIK_HISTORY_DIR", HistoryFolder());
        QVERIFY2(refused.startsWith(QStringLiteral("в папку журнала считываний нельзя записать: ")),
                 qPrintable(refused));
        QVERIFY2(refused.contains(closed), qPrintable(refused));
        QCOMPARE(dialogs_->messages.size(), std::size_t{1});
        QCOMPARE(dialogs_->messages[0].kind, ui::BoxKind::Error);
        QCOMPARE(dialogs_->messages[0].text, refused);
        QCOMPARE(stillOpen, QStringLiteral("1"));
        QCOMPARE(accepted, QStringLiteral("в папку журнала считываний можно записывать"));
        QCOMPARE(ui::OpenSettings()->value(QStringLiteral("history/folder")).toString(),
                 QDir::toNativeSeparators(open));
        QCOMPARE(app_->state().history.folder, ui::PathOf(open));
        QVERIFY2(!QFileInfo::exists(open), "the test keep leaves nothing, not even the folder it made");
        QCOMPARE(dialogs_->folderTitles.front(), QStringLiteral("Папка журнала считываний"));
    }

    // What the window saves is what the tools read: orvik-export keeps into
    // the folder chosen there and lists it, naming the setting; switched off
    // there, keeping is off by the history's own reading too.
    void theToolsFollowWhatTheWindowSaves() {
        const QString shared = home_.path() + QStringLiteral("/общая папка/журнал отдела");
        qunsetenv("ORVIK_HISTORY_DIR");
        dialogs_->folders = {shared};
        QVERIFY(WithWindow([&](QDialog*) {
            In<QPushButton>("btnChoose")->click();
            In<QPushButton>("btnOk")->click();
        }));
        const history::FolderChoice read = history::ChooseFolder();
        const bool keeping = history::KeepingSwitchedOn();
        test::SetFileNameVariable("ORVIK_HISTORY_DIR", HistoryFolder());
        QVERIFY(dialogs_->messages.empty());
        QCOMPARE(ui::NameOf(read.folder), QDir::toNativeSeparators(shared));
        QVERIFY(read.source == history::FolderSource::Setting);
        QVERIFY(keeping);

        const std::filesystem::path work = ui::PathOf(WorkDir());
        const std::vector<std::uint8_t> archive = sim::GenerateArchive(WineArchivePlan());
        test::WriteBytes(work / ui::PathOf(QStringLiteral("с объекта.dat")), archive);
        const std::map<std::string, std::string> env{{"ORVIK_HISTORY_DIR", ""}};
        const test::RunResult added = test::RunProgram(
            {ORVIK_EXPORT_EXE, "history", "add", "с объекта.dat", "--speed-index", "3", "--wide"}, work, env);
        QVERIFY2(added.exitCode == 0, added.err.c_str());
        const test::RunResult listed = test::RunProgram({ORVIK_EXPORT_EXE, "history"}, work, env);
        QVERIFY2(listed.exitCode == 0, listed.err.c_str());
        const QString said = QString::fromUtf8(listed.err.c_str());
        QVERIFY2(said.contains(QStringLiteral("папка журнала считываний ") + QDir::toNativeSeparators(shared) +
                               QStringLiteral(" (настройка history/folder)")),
                 qPrintable(said));
        const auto kept = history::ListEntries(ui::PathOf(shared));
        QCOMPARE(kept.size(), std::size_t{1});
        QCOMPARE(Bytes(history::ReadEntry(kept[0])[0]), Bytes(archive));

        QVERIFY(WithWindow([&](QDialog*) {
            In<QCheckBox>("cbKeep")->setChecked(false);
            In<QPushButton>("btnOk")->click();
        }));
        qunsetenv("ORVIK_HISTORY_DIR");
        const bool keepingAfter = history::KeepingSwitchedOn();
        const history::FolderChoice stillThere = history::ChooseFolder();
        test::SetFileNameVariable("ORVIK_HISTORY_DIR", HistoryFolder());
        QVERIFY(!keepingAfter);
        QCOMPARE(stillThere.folder, read.folder);
        QVERIFY(!app_->state().history.keeping);
    }

    // Whatever was changed in the window, "Отмена", Esc and the close box
    // leave the settings and the program's state as they were.
    void cancelChangesNothing() {
        link::ChosenPort chosen{"COM23", true, 2};
        ui::WriteChosenPort(chosen);
        app_->state().link.Chosen = chosen;
        const auto settings = AllSettings();
        const std::filesystem::path history = app_->state().history.folder;
        const bool keeping = app_->state().history.keeping;
        const std::function<void(QDialog*)> ways[] = {
            [this](QDialog*) { In<QPushButton>("btnCancel")->click(); },
            [](QDialog* w) { QTest::keyClick(w, Qt::Key_Escape); },
            [](QDialog* w) { w->close(); },
        };
        for (const auto& leave : ways) {
            dialogs_->folders = {WorkDir()};
            QVERIFY(WithWindow([&](QDialog* w) {
                In<QRadioButton>("rbAuto")->setChecked(true);
                In<QCheckBox>("cbOnly")->setChecked(false);
                In<QCheckBox>("cbKeep")->setChecked(false);
                In<QPushButton>("btnChoose")->click();
                In<QPushButton>("btnDefault")->click();
                leave(w);
            }));
            QCOMPARE(AllSettings(), settings);
            QCOMPARE(app_->state().link.Chosen, chosen);
            QCOMPARE(app_->state().history.folder, history);
            QCOMPARE(app_->state().history.keeping, keeping);
        }
        // The next showing shows what is in force, not what was cancelled.
        QVERIFY(WithWindow([&](QDialog* w) {
            QVERIFY(In<QRadioButton>("rbChosen")->isChecked());
            QCOMPARE(Rows().last(), (QStringList{"COM23", ui::PortList::AbsentText()}));
            QVERIFY(In<QCheckBox>("cbOnly")->isChecked());
            QVERIFY(In<QCheckBox>("cbKeep")->isChecked());
            w->reject();
        }));
    }

    // "по умолчанию" puts the program's own folder back, and saving it
    // removes the setting; switched off, the history is no longer kept and
    // no folder is checked.
    void theDefaultFolderAndSwitchingOff() {
        ui::OpenSettings()->setValue(QStringLiteral("history/folder"), WorkDir());
        qunsetenv("ORVIK_HISTORY_DIR");
        QString shown;
        QVERIFY(WithWindow([&](QDialog*) {
            QCOMPARE(In<QLineEdit>("edFolder")->text(), QDir::toNativeSeparators(WorkDir()));
            In<QPushButton>("btnDefault")->click();
            shown = In<QLineEdit>("edFolder")->text();
            In<QCheckBox>("cbKeep")->setChecked(false);
            QVERIFY(!In<QLineEdit>("edFolder")->isEnabled());
            In<QPushButton>("btnOk")->click();
        }));
        test::SetFileNameVariable("ORVIK_HISTORY_DIR", HistoryFolder());
        QCOMPARE(shown, ui::NameOf(history::DefaultFolder()));
        QVERIFY(!ui::OpenSettings()->contains(QStringLiteral("history/folder")));
        QCOMPARE(ui::OpenSettings()->value(QStringLiteral("history/enabled")).toBool(), false);
        QVERIFY(!app_->state().history.keeping);
        QVERIFY(dialogs_->messages.empty());
    }

    // Tab reaches every control of the window, each named for a screen
    // reader by the text it shows (the field by its label, the list as the
    // list it is), and the labels by their own texts.
    void everyControlIsReachableAndNamed() {
        QStringList reached, names;
        QList<QStringList> labelsInSight;  // name, text, accessible name
        dialogs_->folders = {WorkDir()};
        bool focused = false;
        QVERIFY(WithWindow([&](QDialog* w) {
            // The window has the keyboard once the system has activated it,
            // which on a loaded machine can come a moment after it shows.
            focused = QTest::qWaitFor([w] {
                QWidget* at = QApplication::focusWidget();
                return at != nullptr && w->isAncestorOf(at);
            });
            In<QPushButton>("btnChoose")->click();  // the folder's state shows
            for (QLabel* label : w->findChildren<QLabel*>())
                if (label->isVisible())
                    labelsInSight << QStringList{label->objectName(), label->text(), test::AccessibleText(label)};
            QWidget* first = QApplication::focusWidget();
            QWidget* at = first;
            for (int step = 0; step < 40; ++step) {
                if (at == nullptr) break;
                reached << at->objectName();
                QTest::keyClick(at, Qt::Key_Tab);
                at = QApplication::focusWidget();
                if (at == first) break;
            }
            for (QWidget* c : w->findChildren<QWidget*>()) {
                if (qobject_cast<QAbstractButton*>(c) || qobject_cast<QLineEdit*>(c) || qobject_cast<QTreeWidget*>(c) ||
                    qobject_cast<QLabel*>(c))
                    names << c->objectName() + "=" + test::AccessibleText(c);
            }
            w->reject();
        }));
        QVERIFY(focused);
        for (const char* control :
             {"rbAuto", "lvPorts", "btnRefresh", "cbKeep", "edFolder", "btnChoose", "btnDefault", "btnOk", "btnCancel"})
            QVERIFY2(reached.contains(QLatin1String(control)), qPrintable(control + (": " + reached.join(' '))));
        for (const char* expected :
             {"rbAuto=искать автоматически", "rbChosen=порт из списка:", "cbOnly=только этот порт",
              "btnRefresh=обновить", "lvPorts=последовательные порты этого компьютера",
              "cbKeep=записывать считанные архивы в журнал", "edFolder=папка:", "lblFolder=папка:",
              "btnChoose=выбрать...", "btnDefault=по умолчанию", "btnOk=OK", "btnCancel=Отмена"})
            QVERIFY2(names.contains(QString::fromUtf8(expected)), qPrintable(names.join(" | ")));
        // Every label in sight is named by what it shows: none is empty
        // (an empty label in a group would be named after the group).
        QVERIFY(!labelsInSight.isEmpty());
        for (const QStringList& label : labelsInSight) {
            QVERIFY2(!label[1].isEmpty(), qPrintable(label[0]));
            QCOMPARE(label[2], label[1]);
        }
    }
};

}  // namespace orvik::app

QTEST_MAIN(orvik::app::SettingsWindowTest)
#include "SettingsWindowTest.moc"
