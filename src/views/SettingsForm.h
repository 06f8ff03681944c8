#pragma once
// The settings window ("настройки" of the main window): the instrument's
// port and the download history.
//
// "Порт прибора": "искать автоматически" (the scan of ports 1 to 16) or one
// port of the list of this system's serial ports, tried first, with
// "только этот порт" to try it alone; "обновить" reads the list again.
// "Журнал считываний": whether downloads are kept, and the folder ("выбрать..."
// for a folder dialog, "по умолчанию" for the program's own folder). Before
// it saves a folder that is new, or keeping switched on, the window makes a
// test keep there and says why it cannot, keeping the window open.
//
// OK saves the settings and puts them in force; "Отмена" (or Esc, or the
// close box) changes nothing.

#include <QDialog>

#include <string>

#include "history/Folder.h"
#include "ui/AppState.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace orvik::ui {
class PortList;
class StatusLabel;
}  // namespace orvik::ui

namespace orvik::views {

class TSettingsForm final : public QDialog {
    Q_OBJECT
public:
    explicit TSettingsForm(ui::AppState& state, QWidget* parent = nullptr);

    int exec() override;

    // The controls' handlers.
    void btnRefreshClick();
    void btnChooseClick();
    void btnDefaultClick();
    void accept() override;

private:
    // The window's controls from the settings in force.
    void Load();
    // The folder the field names: its text, or the default folder for none.
    QString Folder() const;
    // Checks the folder of the field, says how it went beside it and
    // returns the problem (empty: none).
    QString CheckFolder();
    void ShowFolderState(const QString& text);
    void UpdateControls();
    // The variables that stand before the settings in this run.
    QString EnvironmentNote() const;

    ui::AppState& state_;
    history::HistorySettings savedHistory_;  // as the settings held them when the window opened

    QRadioButton* rbAuto_ = nullptr;
    QRadioButton* rbChosen_ = nullptr;
    ui::PortList* lvPorts_ = nullptr;
    QCheckBox* cbOnly_ = nullptr;
    QPushButton* btnRefresh_ = nullptr;
    QCheckBox* cbKeep_ = nullptr;
    QLineEdit* edFolder_ = nullptr;
    QPushButton* btnChoose_ = nullptr;
    QPushButton* btnDefault_ = nullptr;
    ui::StatusLabel* lblFolderState_ = nullptr;
    QLabel* lblEnvironment_ = nullptr;
    QPushButton* btnOk_ = nullptr;
    QPushButton* btnCancel_ = nullptr;
};

}  // namespace orvik::views
