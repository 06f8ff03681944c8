#pragma once
// What the main window's test programs share: the application on the
// offscreen platform with scripted dialogs, in a scratch folder that is both
// the working folder and the port folder (ORVIK_PORT_DIR), or holds them in
// a folder of a chosen name. A test class
// derives from it and calls the four steps from its slots of the same names.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include "app/Application.h"
#include "app/MainForm.h"
#include "support/Environment.h"
#include "support/LeftWindows.h"
#include "support/QtDialogs.h"
#include "support/WindowsSkips.h"
#include "ui/Controls.h"

namespace orvik::test {

class AppTestBase : public QObject {
protected:
    QTemporaryDir work_;
    QTemporaryDir home_;  // the history and the settings
    QString startDir_;
    // The working folder's own name inside the scratch folder, when a test
    // wants one (e.g. with blanks and Cyrillic letters); empty: the scratch
    // folder itself.
    QString workFolder_;
    std::unique_ptr<ScriptedDialogs> dialogs_;
    std::unique_ptr<app::Application> app_;

    app::TMainForm& Main() { return app_->MainForm(); }
    template <class T>
    T* Child(const char* name) {
        return Main().findChild<T*>(QString::fromLatin1(name));
    }
    QString WorkDir() const { return workFolder_.isEmpty() ? work_.path() : work_.path() + "/" + workFolder_; }
    QString WorkFile(const char* name) const { return WorkDir() + "/" + QString::fromLatin1(name); }
    // The history folder of the tests; it does not exist until something is kept.
    QString HistoryFolder() const { return home_.path() + QStringLiteral("/журнал считываний"); }

    void InitTestCase() {
        startDir_ = QDir::currentPath();
        QVERIFY(home_.isValid());
        qputenv("XDG_CONFIG_HOME", (home_.path() + QStringLiteral("/config")).toUtf8());
        app::SetUpApplication();
    }
    // Every window of the program went with its owner.
    void CleanupTestCase() {
        const QStringList left = LeftWindows();
        QVERIFY2(left.isEmpty(), qPrintable(left.join(QStringLiteral(", "))));
    }
    // A fresh application with its main window shown.
    void Init() {
        QVERIFY(work_.isValid());
        QVERIFY(QDir().mkpath(WorkDir()));
        QDir::setCurrent(WorkDir());
        SetFileNameVariable("ORVIK_PORT_DIR", WorkDir());
        SetFileNameVariable("ORVIK_HISTORY_DIR", HistoryFolder());
        dialogs_ = std::make_unique<ScriptedDialogs>();
        app_ = std::make_unique<app::Application>(dialogs_.get());
        ui::CentreOnScreen(Main());
        Main().show();
        QVERIFY(QTest::qWaitForWindowExposed(&Main()));
    }
    // The application gone, the scratch folder empty again.
    void Cleanup() {
        app_.reset();
        QDir::setCurrent(startDir_);
        QDir(work_.path()).removeRecursively();
        QDir().mkpath(work_.path());
        QFile::setPermissions(HistoryFolder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile::remove(HistoryFolder());
        QDir(HistoryFolder()).removeRecursively();
    }
};

}  // namespace orvik::test
