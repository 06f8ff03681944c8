// Two copies of the window program, as real processes: in one working folder
// the second one refuses to run (it would share the first one's working
// files), in two folders both run side by side.

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <optional>

#include "app/FolderLock.h"
#include "ui/HistoryPlace.h"

namespace {

const QString kInUse = QStringLiteral("В этой папке уже работает ОРВИК-01");

QByteArray ReadAll(const QString& name) {
    QFile f(name);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

bool WriteAll(const QString& name, const QByteArray& bytes) {
    QFile f(name);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

}  // namespace

class TwoCopiesTest : public QObject {
    Q_OBJECT

    QTemporaryDir scratch_;
    std::vector<std::unique_ptr<QProcess>> copies_;

    QString Folder(const QString& name) const { return scratch_.path() + "/" + name; }

    // A copy of the program started in `folder`, on the offscreen platform,
    // its settings and history kept in the scratch folder.
    QProcess& Start(const QString& folder) {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), scratch_.path() + QStringLiteral("/config"));
        env.insert(QStringLiteral("ORVIK_HISTORY_DIR"), scratch_.path() + QStringLiteral("/журнал"));
        env.insert(QStringLiteral("ORVIK_PORT_DIR"), folder);
        p->setProcessEnvironment(env);
        p->setWorkingDirectory(folder);
        p->start(QString::fromUtf8(ORVIK_EXE), {});
        copies_.push_back(std::move(p));
        return *copies_.back();
    }
    // Waits until a copy holds the folder's lock.
    static bool WaitHeld(const QString& folder) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 20000) {
            if (!orvik::app::FolderLock::Take(orvik::ui::PathOf(folder)).has_value()) return true;
            QTest::qWait(50);
        }
        return false;
    }
    static QString ErrorsOf(QProcess& p) { return QString::fromUtf8(p.readAllStandardError()); }

private slots:
    void init() {
        QVERIFY(scratch_.isValid());
        QVERIFY(QDir().mkpath(Folder(QStringLiteral("папка один"))));
        QVERIFY(QDir().mkpath(Folder(QStringLiteral("папка два"))));
    }
    void cleanup() {
        for (auto& p : copies_) {
            p->kill();
            p->waitForFinished(5000);
        }
        copies_.clear();
    }

    // The second copy in the same folder says so and leaves the working
    // files as they are; the lock goes with the first copy's process.
    void secondCopyInOneFolderRefuses() {
        const QString folder = Folder(QStringLiteral("папка один"));
        const QByteArray archive("archive of copy one");
        const QByteArray recording("recording of copy one");
        QVERIFY(WriteAll(folder + "/bigtmp.dat", archive));
        QVERIFY(WriteAll(folder + "/smalltmp.dat", recording));
        QProcess& first = Start(folder);
        QVERIFY(first.waitForStarted(10000));
        QVERIFY2(WaitHeld(folder), "the first copy never took its folder");

        QProcess& second = Start(folder);
        QVERIFY(second.waitForStarted(10000));
        QString said;
        QElapsedTimer t;
        t.start();
        while (!said.contains(kInUse) && t.elapsed() < 20000) {
            second.waitForReadyRead(200);
            said += ErrorsOf(second);
        }
        QVERIFY2(said.contains(kInUse), qPrintable(said));
        QVERIFY2(said.contains(QStringLiteral("папка один")), qPrintable(said));
        // The box is up; the first copy runs on with its files whole.
        QCOMPARE(first.state(), QProcess::Running);
        QCOMPARE(ReadAll(folder + "/bigtmp.dat"), archive);
        QCOMPARE(ReadAll(folder + "/smalltmp.dat"), recording);

        second.kill();
        QVERIFY(second.waitForFinished(10000));
        QCOMPARE(ReadAll(folder + "/smalltmp.dat"), recording);
        // Killed, the first copy leaves the folder free for the next one.
        first.kill();
        QVERIFY(first.waitForFinished(10000));
        QVERIFY(orvik::app::FolderLock::Take(orvik::ui::PathOf(folder)).has_value());
    }

    // Copies in two folders both run.
    void copiesInTwoFoldersRunSideBySide() {
        const QString one = Folder(QStringLiteral("папка один"));
        const QString two = Folder(QStringLiteral("папка два"));
        QProcess& first = Start(one);
        QVERIFY(first.waitForStarted(10000));
        QVERIFY(WaitHeld(one));
        QProcess& second = Start(two);
        QVERIFY(second.waitForStarted(10000));
        QVERIFY2(WaitHeld(two), "the copy in the second folder never took it");
        QTest::qWait(500);
        QCOMPARE(first.state(), QProcess::Running);
        QCOMPARE(second.state(), QProcess::Running);
        const QString said = ErrorsOf(first) + ErrorsOf(second);
        QVERIFY2(!said.contains(kInUse), qPrintable(said));
    }
};

QTEST_GUILESS_MAIN(TwoCopiesTest)
#include "TwoCopiesTest.moc"
