#include "views/ReceptForm.h"

#include "link/ByteFile.h"
#include "ui/Guard.h"

namespace orvik::views {

TReceptForm::TReceptForm(ui::AppState& state, QWidget* parent) : QDialog(parent), state_(state) {
    setObjectName(QStringLiteral("ReceptForm"));
    setWindowTitle(QStringLiteral("Краткие сведения о считанном архиве"));
    resize(435, 300);
}

void TReceptForm::done(int result) {
    FormClose();
    QDialog::done(result);
}

// Both working files of a download end with this window.
void TReceptForm::FormClose() {
    ui::RunGuarded(this, *state_.dialogs, [this] {
        DeleteFile(state_.files.ArchiveFile);
        DeleteFile(state_.files.RecordingFile);
    });
}

}  // namespace orvik::views
