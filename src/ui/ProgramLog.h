#pragma once
// Where the program's details for a developer go (a fault's text, a
// download that could not be kept): standard error; on Windows, where a
// program without a console writes nothing there, the file "orvik.log" in
// the program's data folder (%APPDATA%\OrvikPortativUSB) as well. The
// operator is told where to look (ProgramLogPlace).

#include <QString>

namespace orvik::ui {

// Sends Qt's messages (qWarning, qCritical, ...) to the program log as
// well as where they went before. Called once, at start-up.
void InstallProgramLog();

// The log file (Windows); empty where the details go to standard error alone.
QString ProgramLogFile();

// Where the details are, for the operator: "в файл <log file>" on Windows,
// "в стандартный поток ошибок программы (вывод в терминале)" elsewhere.
QString ProgramLogPlace();

}  // namespace orvik::ui
