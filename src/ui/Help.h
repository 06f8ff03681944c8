#pragma once
// The operator's manual (Markdown files in Russian, installed beside the
// program) and F1: every window opens the manual at the page about itself,
// in the program's own help window.

#include <QString>
#include <QUrl>

#include <functional>

class QWidget;

namespace orvik::ui {

struct AppState;

enum class HelpPage {
    Contents,  // the table of contents
    Main,      // the main window: downloading, its messages, the service mode
    Summary,   // the summary grid and saving
    Text,      // the heading and the value table, printing, PDF, text export
    Chart,     // the chart
    History,   // the download history
    Settings,  // the settings window: the instrument's port, the history's folder
    Service,   // the service mode: the LVTK unit
};

class THelpWindow;

// The file of a page inside the manual's folder, e.g. "02-main-window.md".
QString HelpFileName(HelpPage page);

// The manual's folder: $ORVIK_MANUAL_DIR when set; otherwise the folder
// "doc" beside the program (Windows), or share/doc/orvik under the
// program's prefix (/usr/bin/orvik: /usr/share/doc/orvik), or, for a
// program in its build tree, the sources' doc, whichever holds the manual;
// share/doc/orvik when none does.
QString ManualFolder();

// The address of a page of the manual.
QUrl ManualPageUrl(HelpPage page);

// Shows the program's help window at `page`, on top of `window`.
THelpWindow* ShowHelp(QWidget& window, HelpPage page);

// F1 in `window` (and in its children) shows the help window at `page`.
void InstallHelpKey(QWidget& window, AppState& state, HelpPage page);
// The same for a window whose page depends on what it shows: `page` is
// asked each time F1 is pressed.
void InstallHelpKey(QWidget& window, AppState& state, std::function<HelpPage()> page);

}  // namespace orvik::ui
