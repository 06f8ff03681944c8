// orvik.exe, a window program, started from a command prompt: what it
// writes (--version, --help) shows in that prompt's console, as the console
// itself shows it (read back from its screen buffer), and goes where the
// prompt redirected it instead, when it did. Windows only; under wine in
// the windows-gui leg, on the X display (the console is a window there).

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <QCoreApplication>
#include <QString>
#include <QtTest>

#include <string>

namespace {

// The program beside this test, as the deployment puts it.
std::wstring Program() {
    QString path = QCoreApplication::applicationDirPath() + QStringLiteral("/") + QStringLiteral(ORVIK_EXE);
    path.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return path.toStdWString();
}

HANDLE ConsoleOutput() {
    return ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
}

// What the console shows, line by line up to its cursor.
QString ScreenText() {
    const HANDLE out = ConsoleOutput();
    if (out == INVALID_HANDLE_VALUE) return QStringLiteral("<no console>");
    CONSOLE_SCREEN_BUFFER_INFO info{};
    QString text;
    if (::GetConsoleScreenBufferInfo(out, &info)) {
        std::wstring line(static_cast<std::size_t>(info.dwSize.X), L' ');
        for (SHORT y = 0; y <= info.dwCursorPosition.Y; ++y) {
            DWORD read = 0;
            ::ReadConsoleOutputCharacterW(out, line.data(), static_cast<DWORD>(line.size()), COORD{0, y}, &read);
            text += QString::fromWCharArray(line.data(), static_cast<qsizetype>(read)).trimmed() + QLatin1Char('\n');
        }
    }
    ::CloseHandle(out);
    return text;
}

// An empty console screen with the cursor at its top.
void ClearScreen() {
    const HANDLE out = ConsoleOutput();
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (out != INVALID_HANDLE_VALUE && ::GetConsoleScreenBufferInfo(out, &info)) {
        DWORD written = 0;
        ::FillConsoleOutputCharacterW(out, L' ', static_cast<DWORD>(info.dwSize.X) * info.dwSize.Y, COORD{0, 0},
                                      &written);
        ::SetConsoleCursorPosition(out, COORD{0, 0});
    }
    if (out != INVALID_HANDLE_VALUE) ::CloseHandle(out);
}

// Runs the program with `argument` as a command prompt runs it, the
// console passed on and no handles of its own, or with its standard output
// and error into `redirect`; its exit code, or -1.
int Run(const wchar_t* argument, HANDLE redirect = nullptr) {
    std::wstring command = L"\"" + Program() + L"\" " + argument;
    STARTUPINFOW start{};
    start.cb = sizeof start;
    if (redirect != nullptr) {
        start.dwFlags = STARTF_USESTDHANDLES;
        start.hStdInput = nullptr;
        start.hStdOutput = redirect;
        start.hStdError = redirect;
    }
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, redirect != nullptr, 0, nullptr, nullptr, &start,
                          &process))
        return -1;
    DWORD code = 1;
    const bool ended = ::WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0;
    ::GetExitCodeProcess(process.hProcess, &code);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return ended ? static_cast<int>(code) : -1;
}

}  // namespace

class ConsoleTest : public QObject {
    Q_OBJECT

private slots:
    // A console of the test's own, as a command prompt has one.
    void initTestCase() {
        ::FreeConsole();
        QVERIFY(::AllocConsole());
    }

    void theVersionAndTheHelpShowInThePromptsConsole_data() {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("shown");
        QTest::newRow("--version") << "--version" << QStringLiteral("orvik " ORVIK_TEST_VERSION);
        QTest::newRow("--help") << "--help" << QStringLiteral("usage: orvik [--service]");
    }
    void theVersionAndTheHelpShowInThePromptsConsole() {
        QFETCH(QString, argument);
        QFETCH(QString, shown);
        ClearScreen();
        QCOMPARE(Run(reinterpret_cast<const wchar_t*>(argument.utf16())), 0);
        const QString screen = ScreenText();
        QVERIFY2(screen.split(QLatin1Char('\n')).contains(shown), qPrintable(screen));
    }

    // Redirected by the prompt (orvik.exe --version > file), the output goes
    // there, not to the console.
    void aRedirectionIsKept() {
        SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        HANDLE read = nullptr;
        HANDLE write = nullptr;
        QVERIFY(::CreatePipe(&read, &write, &inherit, 0));
        ::SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
        ClearScreen();
        QCOMPARE(Run(L"--version", write), 0);
        ::CloseHandle(write);
        std::string got;
        char buffer[256];
        DWORD n = 0;
        while (::ReadFile(read, buffer, sizeof buffer, &n, nullptr) && n > 0) got.append(buffer, n);
        ::CloseHandle(read);
        // Standard output in text mode, as a Windows program writes a file.
        QCOMPARE(QString::fromStdString(got), QStringLiteral("orvik " ORVIK_TEST_VERSION "\r\n"));
        QVERIFY2(!ScreenText().contains(QStringLiteral("orvik ")), qPrintable(ScreenText()));
    }
};

QTEST_GUILESS_MAIN(ConsoleTest)
#include "ConsoleTest.moc"
