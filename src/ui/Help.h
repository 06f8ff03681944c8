#pragma once
// The operator's manual (Markdown files in Russian, installed beside the
// program) and F1: every window opens the manual at the page about itself,
// through the desktop adapter of Dialogs.

#include <QString>
#include <QUrl>

class QWidget;

namespace orvik::ui {

struct AppState;

enum class HelpPage {
    Contents,  // the table of contents
    Main,      // the main window: downloading, its messages, the service mode
    Summary,   // the summary grid and saving
    Text,      // the heading and the value table, printing, PDF, text export
    Chart,     // the chart
};

// The file of a page inside the manual's folder, e.g. "02-main-window.md".
QString HelpFileName(HelpPage page);

// The manual's folder: $ORVIK_MANUAL_DIR when set; otherwise the folder
// "doc" beside the program (Windows), or share/doc/orvik under the
// program's prefix (/usr/bin/orvik: /usr/share/doc/orvik), whichever holds
// the manual; the latter when neither does.
QString ManualFolder();

// The address of a page of the manual.
QUrl ManualPageUrl(HelpPage page);

// F1 in `window` (and in its children) asks the desktop to open `page`;
// a desktop that cannot open it is told in an error box.
void InstallHelpKey(QWidget& window, AppState& state, HelpPage page);

}  // namespace orvik::ui
