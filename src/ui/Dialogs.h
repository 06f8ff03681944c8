#pragma once
// Every modal dialog of the program (message boxes, file choice) and the
// printer go through this adapter, so that window tests can answer the
// dialogs from a script and print into a PDF file.

#include <QString>

#include <memory>

class QPrinter;
class QWidget;

namespace orvik::ui {

enum class BoxKind {
    Error,         // error icon, one OK button
    Confirmation,  // question icon, one OK button
};

// The operator's answer to a question box.
enum class Answer {
    Yes,
    No,
    NoToAll,
    Cancel,  // "Отмена": what was about to happen does not happen
    Closed,  // the box was closed without pressing a button
};

class Dialogs {
public:
    virtual ~Dialogs() = default;
    virtual void Message(QWidget* parent, BoxKind kind, const QString& text) = 0;
    // Question box: question icon, Yes and No; when `withNoToAll`, also No
    // to All and Cancel, and then Esc and the close box mean Cancel (a stray
    // key takes nothing away). Without it Esc means No.
    virtual Answer Ask(QWidget* parent, const QString& text, bool withNoToAll) = 0;
    // The chosen file, or an empty string when the operator cancels.
    virtual QString OpenFile(QWidget* parent, const QString& filter) = 0;
    // A file to write: asks before replacing an existing file; a name
    // typed without an extension gets `defaultSuffix`; `proposedName` (a
    // name without a folder) stands in the name field. Empty when cancelled.
    virtual QString SaveFile(QWidget* parent, const QString& filter, const QString& defaultSuffix,
                             const QString& proposedName = QString()) = 0;
    // A folder to write into, for the recordings saved from the summary;
    // empty when cancelled.
    QString ChooseFolder(QWidget* parent) { return ChooseFolder(parent, SaveFolderTitle(), QString()); }
    // A folder to write into, with the dialog's title and the folder it
    // starts in (none: the dialog's own); the folder may be one on a
    // network share (\\server\share\... on Windows). Empty when cancelled.
    virtual QString ChooseFolder(QWidget* parent, const QString& title, const QString& start) = 0;
    static QString SaveFolderTitle();
    // The system's default printer, kept by the adapter from job to job (so
    // a setting changed for one job and put back stays put back); null when
    // no printer is installed.
    virtual QPrinter* DefaultPrinter() = 0;
};

// The real dialogs and the real default printer.
class SystemDialogs final : public Dialogs {
public:
    SystemDialogs();
    ~SystemDialogs() override;
    void Message(QWidget* parent, BoxKind kind, const QString& text) override;
    Answer Ask(QWidget* parent, const QString& text, bool withNoToAll) override;
    QString OpenFile(QWidget* parent, const QString& filter) override;
    QString SaveFile(QWidget* parent, const QString& filter, const QString& defaultSuffix,
                     const QString& proposedName) override;
    using Dialogs::ChooseFolder;
    QString ChooseFolder(QWidget* parent, const QString& title, const QString& start) override;
    QPrinter* DefaultPrinter() override;

private:
    std::unique_ptr<QPrinter> printer_;
    QString printerName_;
};

// What a message box's title bar needs beside its title: the window icon
// and the buttons at its right, in pixels.
inline constexpr int kTitleBarExtra = 160;

// The message shown when a print job finds no printer.
QString NoPrinterText();

}  // namespace orvik::ui
