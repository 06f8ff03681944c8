/*
 * A modal dialog for the instrument's port and the place of the download history. Each opening
 * fills the controls from the shared program state and the saved history settings, and edits then
 * live in the widgets alone until OK writes them to the settings and back to the shared state. The
 * port list and the two radio buttons correct each other through their signals, while each folder
 * test reports on one status label. Accepting compares against the history settings read at
 * opening, so loading has to come first.
 */
#include "views/SettingsForm.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "files/FileError.h"
#include "history/Folder.h"
#include "history/Keeping.h"
#include "serial/SystemPorts.h"
#include "ui/Controls.h"
#include "ui/Dialogs.h"
#include "ui/FileNames.h"
#include "ui/Guard.h"
#include "ui/Help.h"
#include "ui/HistoryPlace.h"
#include "ui/PortList.h"
#include "ui/Settings.h"

namespace orvik::views {

namespace {

// Applied again at each opening, so a size the operator dragged does not carry over to the next
// one.
const QSize kDesignSize(600, 470);

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& text) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    // Qt makes push buttons in a dialog auto-default: with the focus on one of these, Enter would
    // press it instead of OK.
    button->setAutoDefault(false);
    return button;
}

// Where the history goes without a folder of its own, as the operator reads
// it; empty when there is none.
QString DefaultFolder() { return ui::NameOf(history::DefaultFolder()); }

// Whether two folder names name the same folder, whatever their separators.
bool SameFolder(const QString& a, const QString& b) {
    // Compares text only, without looking at the disk: "/a/b/" and "/a//b" both become "/a/b" and
    // match, but a link and its target do not.
    return QDir::cleanPath(QDir::fromNativeSeparators(a.trimmed())) ==
           QDir::cleanPath(QDir::fromNativeSeparators(b.trimmed()));
}

// The folder a setting names, or none.
QString SavedFolder(const history::HistorySettings& saved) { return QString::fromUtf8(saved.folder.value_or("")); }

// Whether the history can be kept in `folder`, by the history's own test
// keep of nothing; empty when it can, otherwise why not, in the operator's
// words.
QString FolderWriteProblem(const QString& folder) {
    // Each failure text starts with this, so the result can go unchanged into the status label or
    // a message box.
    const QString prefix = QStringLiteral("в папку журнала считываний нельзя записать: ");
    const QString trimmed = folder.trimmed();
    if (trimmed.isEmpty()) return prefix + QStringLiteral("папка не указана");
    try {
        // Failure arrives as an exception, so reaching the return below means the folder passed.
        history::CheckFolderCanKeep(ui::PathOf(trimmed));
        return {};
    } catch (const files::FileError& e) {
        // The folder and the system's reason: the name of the test file
        // would tell the operator nothing.
        if (e.sysError() > 0)
            return prefix + ui::ShownFileName(trimmed) + QStringLiteral(": ") +
                   QString::fromStdString(files::SystemErrorText(e.sysError()));
        // Without a system error number there is no system text to look up, and the exception's
        // own message has to do.
        return prefix + QString::fromUtf8(e.what());
    } catch (const std::exception& e) {
        return prefix + QString::fromUtf8(e.what());
    }
}

}  // namespace

// Builds and connects the controls but puts no settings into them; that is left to Load, which
// runs at each exec.
TSettingsForm::TSettingsForm(ui::AppState& state, QWidget* parent) : QDialog(parent), state_(state) {
    setObjectName(QStringLiteral("SettingsForm"));
    setWindowTitle(QStringLiteral("Настройки"));
    setWindowIcon(QIcon(ui::MeterPicture()));
    ui::InstallHelpKey(*this, state_, ui::HelpPage::Settings);
    auto* layout = new QVBoxLayout(this);

    // The instrument's port.
    auto* portGroup = new QGroupBox(QStringLiteral("Порт прибора"), this);
    portGroup->setObjectName(QStringLiteral("gbPort"));
    auto* portLayout = new QVBoxLayout(portGroup);
    // Both radio buttons have the group box as parent, which is what makes Qt treat them as
    // exclusive: checking one unchecks the other.
    rbAuto_ = new QRadioButton(QStringLiteral("искать автоматически"), portGroup);
    rbAuto_->setObjectName(QStringLiteral("rbAuto"));
    rbChosen_ = new QRadioButton(QStringLiteral("порт из списка:"), portGroup);
    rbChosen_->setObjectName(QStringLiteral("rbChosen"));
    lvPorts_ = new ui::PortList(portGroup);
    lvPorts_->setObjectName(QStringLiteral("lvPorts"));
    // An item view takes no name from a label: it is named as the list it is.
    lvPorts_->setAccessibleName(QStringLiteral("последовательные порты этого компьютера"));
    auto* portRow = new QHBoxLayout;
    cbOnly_ = new QCheckBox(QStringLiteral("только этот порт"), portGroup);
    cbOnly_->setObjectName(QStringLiteral("cbOnly"));
    btnRefresh_ = MakeButton(portGroup, "btnRefresh", QStringLiteral("обновить"));
    portRow->addWidget(cbOnly_);
    portRow->addStretch(1);
    portRow->addWidget(btnRefresh_);
    portLayout->addWidget(rbAuto_);
    portLayout->addWidget(rbChosen_);
    portLayout->addWidget(lvPorts_, 1);
    portLayout->addLayout(portRow);
    layout->addWidget(portGroup, 1);

    // The download history.
    auto* historyGroup = new QGroupBox(QStringLiteral("Журнал считываний"), this);
    historyGroup->setObjectName(QStringLiteral("gbHistory"));
    auto* historyLayout = new QVBoxLayout(historyGroup);
    cbKeep_ = new QCheckBox(QStringLiteral("записывать считанные архивы в журнал"), historyGroup);
    cbKeep_->setObjectName(QStringLiteral("cbKeep"));
    auto* folderRow = new QHBoxLayout;
    auto* folderLabel = new QLabel(QStringLiteral("папка:"), historyGroup);
    folderLabel->setObjectName(QStringLiteral("lblFolder"));
    edFolder_ = new QLineEdit(historyGroup);
    edFolder_->setObjectName(QStringLiteral("edFolder"));
    folderLabel->setBuddy(edFolder_);
    btnChoose_ = MakeButton(historyGroup, "btnChoose", QStringLiteral("выбрать..."));
    btnDefault_ = MakeButton(historyGroup, "btnDefault", QStringLiteral("по умолчанию"));
    folderRow->addWidget(folderLabel);
    folderRow->addWidget(edFolder_, 1);
    folderRow->addWidget(btnChoose_);
    folderRow->addWidget(btnDefault_);
    lblFolderState_ = new ui::StatusLabel(historyGroup);
    lblFolderState_->setObjectName(QStringLiteral("lblFolderState"));
    lblFolderState_->SetEliding(true);
    lblEnvironment_ = new QLabel(historyGroup);
    lblEnvironment_->setObjectName(QStringLiteral("lblEnvironment"));
    lblEnvironment_->setWordWrap(true);
    historyLayout->addWidget(cbKeep_);
    historyLayout->addLayout(folderRow);
    historyLayout->addWidget(lblFolderState_);
    historyLayout->addWidget(lblEnvironment_);
    layout->addWidget(historyGroup);

    auto* buttons = new QDialogButtonBox(this);
    btnOk_ = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    btnOk_->setObjectName(QStringLiteral("btnOk"));
    btnOk_->setDefault(true);
    btnCancel_ = buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    btnCancel_->setObjectName(QStringLiteral("btnCancel"));
    layout->addWidget(buttons);

    connect(buttons, &QDialogButtonBox::accepted, this, &TSettingsForm::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TSettingsForm::reject);
    connect(btnRefresh_, &QPushButton::clicked, this, &TSettingsForm::btnRefreshClick);
    connect(btnChoose_, &QPushButton::clicked, this, &TSettingsForm::btnChooseClick);
    connect(btnDefault_, &QPushButton::clicked, this, &TSettingsForm::btnDefaultClick);
    connect(rbAuto_, &QRadioButton::toggled, this, [this] { UpdateControls(); });
    connect(cbKeep_, &QCheckBox::toggled, this, [this] { UpdateControls(); });
    // Picking a port is choosing it; a choice without a port is none.
    connect(lvPorts_, &QTreeWidget::itemSelectionChanged, this, [this] {
        // Checking the button runs its own handler below, which finds a port already selected and
        // changes no selection, so the two handlers do not chase each other.
        if (!lvPorts_->SelectedName().empty()) rbChosen_->setChecked(true);
        else if (rbChosen_->isChecked()) rbAuto_->setChecked(true);
        UpdateControls();
    });
    // Choosing "from the list" with nothing selected takes the first row. Going back to automatic
    // leaves the row selected, so a selection alone does not mean that a port is chosen.
    connect(rbChosen_, &QRadioButton::toggled, this, [this](bool on) {
        if (on && lvPorts_->SelectedName().empty() && lvPorts_->topLevelItemCount() > 0)
            lvPorts_->topLevelItem(0)->setSelected(true);
        UpdateControls();
    });
    // Qt sends this on Enter and also when the field loses the focus. The modified flag limits the
    // folder test to text the operator typed, and clearing it keeps the same text from being
    // tested again at the next focus change.
    connect(edFolder_, &QLineEdit::editingFinished, this, [this] {
        if (edFolder_->isModified()) CheckFolder();
        edFolder_->setModified(false);
    });
    resize(kDesignSize);
}

// Reloading each time drops whatever was left in the controls by a cancelled visit. The size is
// restored before centring, so that the final size is what gets centred.
int TSettingsForm::exec() {
    Load();
    resize(kDesignSize);
    ui::CentreOnScreen(*this);
    return QDialog::exec();
}

void TSettingsForm::Load() {
    const link::ChosenPort& chosen = state_.link.Chosen;
    lvPorts_->Fill(link::ListSystemPorts(), chosen.name);
    // Set after the list is filled, because a selection change during filling moves these buttons
    // through the handler; the choice in force must have the last word.
    if (chosen.name.empty()) rbAuto_->setChecked(true);
    else rbChosen_->setChecked(true);
    cbOnly_->setChecked(chosen.only);

    // As the tools read them too.
    savedHistory_ = history::ReadHistorySettings();
    // A setting that was never saved counts as switched on.
    cbKeep_->setChecked(savedHistory_.enabled.value_or(true));
    const QString saved = SavedFolder(savedHistory_);
    // With no folder saved the field shows the default one, and accept recognises it again and
    // stores no folder for it.
    edFolder_->setText(ui::ShownFileName(saved.isEmpty() ? DefaultFolder() : saved));
    edFolder_->setModified(false);
    // Removes the verdict of an earlier visit; a folder is not tested merely by opening the
    // dialog.
    ShowFolderState(QString());
    const QString note = EnvironmentNote();
    lblEnvironment_->setText(note);
    lblEnvironment_->setVisible(!note.isEmpty());
    // Needed although the signals call it too: toggled is sent only on a change, so loading the
    // values already shown would update nothing.
    UpdateControls();
    (rbChosen_->isChecked() ? static_cast<QWidget*>(lvPorts_) : rbAuto_)->setFocus();
}

// Derives what is enabled from the current state alone, so the handlers can call it in any order.
// Switching the history off only greys the folder out: its text stays and is still saved on OK.
void TSettingsForm::UpdateControls() {
    rbChosen_->setEnabled(lvPorts_->topLevelItemCount() > 0);
    cbOnly_->setEnabled(rbChosen_->isChecked());
    const bool keeping = cbKeep_->isChecked();
    edFolder_->setEnabled(keeping);
    btnChoose_->setEnabled(keeping);
    btnDefault_->setEnabled(keeping);
}

// Both notes can apply at once, each on its own line. An empty result makes Load hide the label.
// The variables are only reported here and do not change what the dialog saves.
QString TSettingsForm::EnvironmentNote() const {
    QStringList notes;
    if (const QString dir = qEnvironmentVariable("ORVIK_HISTORY_DIR"); !dir.isEmpty())
        notes << QStringLiteral("пока задана переменная ORVIK_HISTORY_DIR, журнал ведётся в папке ") +
                     ui::ShownFileName(dir);
    if (history::SwitchedOffByEnvironment())
        notes << QStringLiteral("пока задана переменная ORVIK_HISTORY=off, считывания в журнал не записываются");
    return notes.join(QLatin1Char('\n'));
}

// A blank field stands for the default folder, in the test as well as in saving. The result is
// empty only when there is no default either, which the folder test then reports as a problem.
QString TSettingsForm::Folder() const {
    const QString text = edFolder_->text().trimmed();
    return text.isEmpty() ? DefaultFolder() : text;
}

// Shows the outcome either way and returns the problem, empty when the folder can be written, so
// that accept can stop on it.
QString TSettingsForm::CheckFolder() {
    const QString problem = FolderWriteProblem(Folder());
    ShowFolderState(problem.isEmpty() ? QStringLiteral("в папку журнала считываний можно записывать") : problem);
    return problem;
}

void TSettingsForm::ShowFolderState(const QString& text) {
    lblFolderState_->SetText(text);
    // An empty label in a group would be named after the group to a screen
    // reader: it is out of sight until it has something to say.
    lblFolderState_->setVisible(!text.isEmpty());
}

void TSettingsForm::btnRefreshClick() {
    // The port picked now stays in sight, and so does the one in force.
    const std::string picked = lvPorts_->SelectedName();
    lvPorts_->Fill(link::ListSystemPorts(), picked.empty() ? state_.link.Chosen.name : picked);
    // With nothing picked, the port in force was passed only to be shown. Clearing the selection
    // keeps it from becoming a choice, and the selection handler then puts the buttons back to
    // automatic.
    if (picked.empty()) lvPorts_->clearSelection();
    UpdateControls();
}

void TSettingsForm::btnChooseClick() {
    const QString chosen = state_.dialogs->ChooseFolder(this, QStringLiteral("Папка журнала считываний"), Folder());
    // An empty answer leaves the field and its last verdict as they were.
    if (chosen.isEmpty()) return;
    // Setting the text from code does not send editingFinished, so the test has to be called
    // explicitly.
    edFolder_->setText(ui::ShownFileName(chosen));
    CheckFolder();
}

void TSettingsForm::btnDefaultClick() {
    edFolder_->setText(DefaultFolder());
    CheckFolder();
}

// The dialog closes only at the last step. A return or an exception before it leaves the dialog
// open with the operator's input still in the controls.
void TSettingsForm::accept() {
    ui::RunGuarded(this, *state_.dialogs, [this] {
        link::ChosenPort chosen;
        // The button decides, not the list, which can keep a selected row under automatic search.
        // In that case the port stays without a name and the "only" tick is not taken over.
        if (rbChosen_->isChecked()) chosen.name = lvPorts_->SelectedName();
        if (!chosen.name.empty()) {
            chosen.only = cbOnly_->isChecked();
            // The speed it answered at belongs to that port alone.
            if (chosen.name == state_.link.Chosen.name) chosen.speedIndex = state_.link.Chosen.speedIndex;
        }

        const bool keeping = cbKeep_->isChecked();
        // The program's own folder is no setting: the history follows the
        // default wherever that is.
        const std::optional<QString> folder =
            SameFolder(Folder(), DefaultFolder()) ? std::nullopt : std::optional<QString>(Folder());
        // The folder is tested only when the history is being switched on or moved, so an
        // unchanged folder that is out of reach does not block a change of port. With "D:/log"
        // saved and the default now in the field, the comparison is "" against "D:/log": a new
        // place. With none saved and the default shown, both sides are empty and no test runs.
        const bool newPlace = keeping && (!savedHistory_.enabled.value_or(true) ||
                                          !SameFolder(folder.value_or(QString()), SavedFolder(savedHistory_)));
        if (newPlace) {
            const QString problem = CheckFolder();
            if (!problem.isEmpty()) {
                state_.dialogs->Message(this, ui::BoxKind::Error, problem);
                edFolder_->setFocus();
                return;
            }
        }

        // Written before the shared state is changed, so if writing throws, the running program
        // keeps its old port.
        ui::WriteChosenPort(chosen);
        state_.link.Chosen = chosen;
        ui::SaveHistorySettings(folder, keeping);
        // Looked up after saving, so that the new settings are already in place for it.
        state_.history = ui::FindHistoryPlace();
        QDialog::accept();
    });
}

}  // namespace orvik::views
