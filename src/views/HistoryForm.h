#pragma once
// The history window ("журнал считываний"): one row per kept download with
// its date and time, instrument, port, size, number of recordings and the
// object or well numbers of its recordings; a filter over those texts;
// "открыть" shows the summary window for a kept meter archive (from a copy
// in the working files: the entry itself is never written), "удалить"
// removes an entry after a question. A damaged entry is told in its row and
// in the status line, and the others stay usable.

#include <QDialog>

#include <functional>
#include <vector>

#include "history/History.h"
#include "ui/AppState.h"

class QLineEdit;
class QSortFilterProxyModel;
class QTableView;
class QToolButton;

namespace orvik::ui {
class StatusPanel;
}

namespace orvik::views {

class HistoryModel;

class THistoryForm final : public QDialog {
    Q_OBJECT
public:
    explicit THistoryForm(ui::AppState& state, QWidget* parent = nullptr);
    ~THistoryForm() override;

    // The summary window, modally, on ArchiveFile.
    void SetShowSummary(std::function<void()> showSummary) { showSummary_ = std::move(showSummary); }

    int exec() override;

    // Reads the history folder again and fills the rows.
    void Reload();
    // The rows shown (after the filter) and the entry of a shown row.
    int RowCount() const;
    const history::Entry& EntryAt(int row) const;

    void btnOpenClick();
    void btnDeleteClick();

    static QString ColumnTitle(int column);

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The entry of the current row, null when none is current.
    const history::Entry* CurrentEntry() const;
    int CurrentSourceRow() const;
    void OpenMeterArchive(const history::Entry& entry, const std::vector<std::uint8_t>& bytes);
    void ShowState();
    void FilterChanged(const QString& text);
    void UpdateButtons();

    ui::AppState& state_;
    std::function<void()> showSummary_;
    QString folderState_;  // what the status line says about the folder

    QToolButton* btnOpen_ = nullptr;
    QToolButton* btnDelete_ = nullptr;
    QLineEdit* edFilter_ = nullptr;
    QTableView* HistoryTable_ = nullptr;
    HistoryModel* model_ = nullptr;
    QSortFilterProxyModel* filter_ = nullptr;
    ui::StatusPanel* PanelMsg_ = nullptr;
};

}  // namespace orvik::views
