#pragma once
// The names the save dialogs propose: a recording by its number, its object
// and the day it started, in characters every file system takes.

#include <QString>

#include <string>

namespace orvik {
struct RecordingHeading;
}

namespace orvik::views {

// `text` with the characters some system refuses in a file name (control
// characters and \ / : * ? " < > |) each made a blank, runs of blanks made
// one, and no blank or full stop at either end (Windows drops a trailing
// one). Empty stays empty.
QString SafeFileName(const QString& text);

// "Запись 3 КНС №224 25.02": the recording's number, its object (left out
// when the meter wrote none) and the day and month it started; no suffix.
QString RecordingFileName(int number, const RecordingHeading& heading);

// The name of a file without its folder and its last suffix, from the
// program's file name (UTF-8).
QString BaseNameOf(const std::string& path);

}  // namespace orvik::views
