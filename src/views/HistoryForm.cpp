/*
 * Runs the dialog that lists kept downloads, filters them, and opens or deletes one. Reload reads
 * the entries from the history folder into HistoryModel, which makes each row's texts once;
 * HistoryFilter sits between that model and the table and hides rows whose texts lack the typed
 * needle. Row numbers therefore come in two kinds, shown rows and source rows, and
 * CurrentSourceRow and EntryAt convert from the first to the second before touching the model. The
 * status line and the two buttons don't follow the model by themselves, so code that changes the
 * entries or the filter refreshes them through ShowState and UpdateButtons.
 */
#include "views/HistoryForm.h"

#include <QAbstractTableModel>
#include <QAccessible>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QShowEvent>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <array>
#include <exception>

#include "files/FileError.h"
#include "files/ByteFile.h"
#include "ui/Controls.h"
#include "ui/Dialogs.h"
#include "ui/Guard.h"
#include "ui/Help.h"

namespace orvik::views {

namespace {

// Texts, kTitles and the widths in the constructor share this size and one column order, and
// data() right-aligns columns 3 and 4 by number; a new or moved column has to be changed in all of
// them.
constexpr int kColumns = 7;
const QSize kDesignSize(860, 440);

QString Utf8(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// 4194304 as "4 194 304".
QString Grouped(std::uint64_t n) {
    QString digits = QString::number(n);
    // Works from the right, so an insertion doesn't shift the places still to come: "4194304" gets
    // a space at 4, giving "4194 304", then at 1, giving "4 194 304". With three digits or fewer
    // the loop doesn't run.
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3) digits.insert(at, QLatin1Char(' '));
    return digits;
}

}  // namespace

// The entries and the texts of their rows; the filter looks at all of a
// row's texts at once.
class HistoryModel final : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    // Replaces everything inside a model reset, which also drops the table's current row; Reload
    // picks a new one afterwards. References obtained from Entry() don't survive this call.
    void SetEntries(std::vector<history::Entry> entries) {
        beginResetModel();
        entries_ = std::move(entries);
        texts_.clear();
        search_.clear();
        texts_.reserve(entries_.size());
        search_.reserve(entries_.size());
        for (const history::Entry& e : entries_) {
            texts_.push_back(Texts(e));
            search_.push_back(Search(texts_.back()));
        }
        endResetModel();
    }
    const history::Entry& Entry(int row) const { return entries_.at(static_cast<std::size_t>(row)); }
    int Damaged() const {
        int n = 0;
        // The conditional covers the whole "or": an entry being written counts 0 here even if it
        // carries a problem, so Damaged and Writing don't count the same entry twice.
        for (const auto& e : entries_) n += e.problem.empty() || e.writing ? 0 : 1;
        return n;
    }
    int Writing() const {
        int n = 0;
        for (const auto& e : entries_) n += e.writing ? 1 : 0;
        return n;
    }
    // Tells the problem found when the entry was read.
    void SetProblem(int row, const std::string& problem) {
        // The row's texts and search string are remade from the changed entry, otherwise the table
        // and the filter would go on using the old state. The row is a source row, not a shown
        // one.
        auto& e = entries_.at(static_cast<std::size_t>(row));
        e.problem = problem;
        texts_[static_cast<std::size_t>(row)] = Texts(e);
        search_[static_cast<std::size_t>(row)] = Search(texts_[static_cast<std::size_t>(row)]);
        emit dataChanged(index(row, 0), index(row, kColumns - 1));
    }
    // `needle` in lower case.
    bool Matches(int row, const QString& needle) const {
        // An empty needle accepts each row. The search runs on the texts as displayed, so a size
        // is found by its grouped form, such as "4 194".
        return needle.isEmpty() || search_.at(static_cast<std::size_t>(row)).contains(needle);
    }

    int rowCount(const QModelIndex& parent = {}) const override {
        // The model is a flat table: a valid parent is a cell, and cells have no children.
        return parent.isValid() ? 0 : static_cast<int>(entries_.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : kColumns; }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid()) return {};
        const auto row = static_cast<std::size_t>(index.row());
        // The tooltip repeats the cell's text, so a value cut off by a narrow column can still be
        // read whole.
        if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
            return texts_[row][static_cast<std::size_t>(index.column())];
        // Same condition as in Damaged(): the rows drawn in red are those counted as damaged.
        if (role == Qt::ForegroundRole && !entries_[row].problem.empty() && !entries_[row].writing)
            return QColor(Qt::red);
        if (role == Qt::TextAlignmentRole && (index.column() == 3 || index.column() == 4))
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole) return THistoryForm::ColumnTitle(section);
        return {};
    }

private:
    static std::array<QString, kColumns> Texts(const history::Entry& e) {
        const bool meter = e.origin.instrument == history::Instrument::Meter;
        // Without files or sizes the instrument, port, size and recording count are left blank
        // rather than shown as misleading zeros or defaults; the date, objects and state are still
        // filled in. The recording count is given for meter archives only.
        const bool known = !e.files.empty() && !e.sizes.empty();
        QStringList objects;
        for (const std::string& o : e.objects) objects << Utf8(o);
        return {Utf8(history::MomentText(e.origin.time)),
                known ? Utf8(history::InstrumentText(e.origin.instrument)) : QString(),
                known && e.origin.port > 0 ? QString::number(e.origin.port) : QString(),
                known ? Grouped(e.TotalSize()) : QString(),
                known && meter ? QString::number(e.recordings) : QString(),
                objects.join(QStringLiteral(", ")),
                StateText(e)};
    }
    // A keep under way (most likely on another workstation) is no damage.
    static QString StateText(const history::Entry& e) {
        // Tested before the problem, so a half-written entry isn't reported as damaged.
        if (e.writing) return QStringLiteral("записывается");
        return e.problem.empty() ? QString() : QStringLiteral("повреждена: ") + Utf8(e.problem);
    }
    static QString Search(const std::array<QString, kColumns>& texts) {
        QString all;
        // The line break keeps a needle from matching across two columns: with port "2" followed
        // by size "512", typing "25" must not find the row.
        for (const QString& t : texts) all += t + QLatin1Char('\n');
        return all.toLower();
    }

    // The three vectors run in parallel: element i of each belongs to source row i, and SetEntries
    // and SetProblem keep them in step.
    std::vector<history::Entry> entries_;
    std::vector<std::array<QString, kColumns>> texts_;
    std::vector<QString> search_;
};

namespace {

// Needs a HistoryModel as its source: filterAcceptsRow casts the source model without a check.
class HistoryFilter final : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    void SetNeedle(const QString& text) {
        // Lower case to match the lowered search strings; trimming makes a needle of blanks count
        // as empty, which shows all rows.
        needle_ = text.trimmed().toLower();
        invalidateFilter();
    }

protected:
    bool filterAcceptsRow(int row, const QModelIndex&) const override {
        return static_cast<const HistoryModel*>(sourceModel())->Matches(row, needle_);
    }

private:
    QString needle_;
};

}  // namespace

QString THistoryForm::ColumnTitle(int column) {
    static const char* const kTitles[kColumns] = {"Дата и время",       "Прибор",   "Порт", "Размер, байт", "Записей",
                                                  "Объекты, № скважин", "Состояние"};
    // A column outside 0 to 6 gives an empty title instead of reading past the array.
    return column >= 0 && column < kColumns ? QString::fromUtf8(kTitles[column]) : QString();
}

// Builds the widgets and connections but reads no entries; the rows are filled by showEvent
// through Reload.
THistoryForm::THistoryForm(ui::AppState& state, QWidget* parent) : QDialog(parent), state_(state) {
    setObjectName(QStringLiteral("HistoryForm"));
    setWindowTitle(QStringLiteral("Журнал считываний"));
    QVBoxLayout* layout = ui::SetUpResizableWindow(*this);
    ui::InstallHelpKey(*this, state_, ui::HelpPage::History);

    QFrame* panel = ui::MakePanel(this, QStringLiteral("PanelBtn"));
    panel->setFixedHeight(29);
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(4, 2, 4, 2);
    const QFont buttonFont = ui::MakeFont(ui::SansSerifFamilies(), 15, true);
    btnOpen_ = ui::MakeCaptionButton(panel, QStringLiteral("btnOpen"), QStringLiteral("открыть"),
                                     QStringLiteral("открыть"), buttonFont, Qt::red);
    btnDelete_ = ui::MakeCaptionButton(panel, QStringLiteral("btnDelete"), QStringLiteral("удалить"),
                                       QStringLiteral("удалить"), buttonFont, Qt::red);
    row->addWidget(btnOpen_);
    row->addWidget(btnDelete_);
    row->addStretch(1);
    auto* filterLabel = new QLabel(QStringLiteral("фильтр:"), panel);
    filterLabel->setObjectName(QStringLiteral("lblFilter"));
    filterLabel->setFont(ui::MakeFont(ui::SansSerifFamilies(), 13, false));
    edFilter_ = new QLineEdit(panel);
    edFilter_->setObjectName(QStringLiteral("edFilter"));
    edFilter_->setAccessibleName(QStringLiteral("фильтр"));
    edFilter_->setClearButtonEnabled(true);
    edFilter_->setFixedWidth(260);
    filterLabel->setBuddy(edFilter_);
    row->addWidget(filterLabel);
    row->addWidget(edFilter_);
    layout->addWidget(panel);

    model_ = new HistoryModel(this);
    filter_ = new HistoryFilter(this);
    filter_->setSourceModel(model_);
    HistoryTable_ = new QTableView(this);
    HistoryTable_->setObjectName(QStringLiteral("HistoryTable"));
    HistoryTable_->setAccessibleName(QStringLiteral("Журнал считываний"));
    HistoryTable_->setModel(filter_);
    HistoryTable_->verticalHeader()->hide();
    // Rows are at least 22 pixels high and grow with the font: a font height of 20 gives 26.
    HistoryTable_->verticalHeader()->setDefaultSectionSize(std::max(22, HistoryTable_->fontMetrics().height() + 6));
    HistoryTable_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    HistoryTable_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    HistoryTable_->horizontalHeader()->setHighlightSections(false);
    HistoryTable_->horizontalHeader()->setStretchLastSection(true);
    HistoryTable_->setSelectionBehavior(QAbstractItemView::SelectRows);
    HistoryTable_->setSelectionMode(QAbstractItemView::SingleSelection);
    HistoryTable_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    HistoryTable_->setWordWrap(false);
    // Tab moves on to the next widget instead of stepping from cell to cell.
    HistoryTable_->setTabKeyNavigation(false);
    // The last width is just a starting value, since the last section stretches over whatever the
    // first six, 700 pixels together, leave free.
    const int widths[kColumns] = {140, 80, 50, 100, 70, 260, 140};
    for (int c = 0; c < kColumns; ++c) HistoryTable_->setColumnWidth(c, widths[c]);
    layout->addWidget(HistoryTable_, 1);

    PanelMsg_ = new ui::StatusPanel(this, QStringLiteral("PanelMsg"), 25);
    // A screen reader reads what the line says, not a name of its own.
    PanelMsg_->Label()->setAccessibleName(QString());
    layout->addWidget(PanelMsg_);
    resize(kDesignSize);

    setTabOrder(btnOpen_, btnDelete_);
    setTabOrder(btnDelete_, edFilter_);
    setTabOrder(edFilter_, HistoryTable_);

    connect(btnOpen_, &QToolButton::clicked, this, &THistoryForm::btnOpenClick);
    connect(btnDelete_, &QToolButton::clicked, this, &THistoryForm::btnDeleteClick);
    connect(edFilter_, &QLineEdit::textChanged, this, &THistoryForm::FilterChanged);
    connect(HistoryTable_, &QTableView::activated, this, [this] { btnOpenClick(); });
    // Has to come after setModel, which gives the table a new selection model; a connection to an
    // earlier one would hear nothing of the row changes.
    connect(HistoryTable_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { UpdateButtons(); });
    // Bound to the table's own focus, so that Delete pressed in the filter field edits the text
    // and doesn't ask to delete an entry.
    auto* del = new QShortcut(QKeySequence::Delete, HistoryTable_, nullptr, nullptr, Qt::WidgetShortcut);
    connect(del, &QShortcut::activated, this, &THistoryForm::btnDeleteClick);
}

THistoryForm::~THistoryForm() = default;

int THistoryForm::exec() {
    // Each opening starts again from the design size, whatever size the user left the window at.
    resize(kDesignSize);
    ui::CentreOnScreen(*this);
    return QDialog::exec();
}

void THistoryForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for instance when a minimised window is
    // restored; skipping them keeps the user's filter and current row.
    if (event->spontaneous()) return;
    // Each showing lists every entry: a filter typed last time would hide
    // new downloads without a word.
    edFilter_->clear();
    // Runs after the filter is cleared, so the first row chosen is the first of the full list.
    Reload();
    HistoryTable_->setFocus();
}

void THistoryForm::Reload() {
    // At most one message about the folder is kept, the earliest that applies: not found, not
    // readable, not writable, keeping switched off. Empty means the status line shows counts.
    folderState_.clear();
    std::vector<history::Entry> entries;
    const std::filesystem::path& folder = state_.history.folder;
    if (folder.empty()) {
        folderState_ = QStringLiteral("папка журнала считываний не найдена");
    } else {
        try {
            // If this throws, the list stays empty and the old rows are still replaced below, so
            // the table doesn't show entries under a message that they can't be read.
            entries = history::ListEntries(folder);
        } catch (const std::exception& e) {
            folderState_ = QStringLiteral("журнал считываний не читается: ") + Utf8(e.what());
        }
        const QFileInfo info(ui::NameOf(folder));
        if (folderState_.isEmpty() && info.exists() && (!info.isDir() || !info.isWritable()))
            folderState_ = QStringLiteral("в папку журнала считываний нельзя записать: ") + ui::NameOf(folder);
    }
    if (folderState_.isEmpty() && !state_.history.keeping)
        folderState_ = QStringLiteral("журнал считываний отключен: новые архивы в него не записываются");
    model_->SetEntries(std::move(entries));
    if (filter_->rowCount() > 0) HistoryTable_->setCurrentIndex(filter_->index(0, 0));
    // A model reset clears the current row without emitting currentRowChanged, so with an empty
    // list this call is what disables the buttons.
    UpdateButtons();
    ShowState();
}

void THistoryForm::ShowState() {
    // A message about the folder takes the place of the counts. Otherwise 12 entries with 3
    // passing the filter and 1 damaged give "считываний: 12, показано: 3, повреждено: 1"; damaged
    // and in-progress entries are counted over the whole list, hidden rows included.
    QString text = folderState_;
    if (text.isEmpty()) {
        const int total = model_->rowCount();
        if (total == 0) {
            text = QStringLiteral("журнал считываний пуст");
        } else {
            text = QStringLiteral("считываний: ") + QString::number(total);
            if (filter_->rowCount() != total)
                text += QStringLiteral(", показано: ") + QString::number(filter_->rowCount());
            if (const int damaged = model_->Damaged(); damaged > 0)
                text += QStringLiteral(", повреждено: ") + QString::number(damaged);
            if (const int writing = model_->Writing(); writing > 0)
                text += QStringLiteral(", записывается: ") + QString::number(writing);
        }
    }
    PanelMsg_->SetText(text);
    // The label has no accessible name of its own, so its text serves as the name, and a screen
    // reader is told of the new text as a name change.
    QAccessibleEvent changed(PanelMsg_->Label(), QAccessible::NameChanged);
    QAccessible::updateAccessibility(&changed);
}

void THistoryForm::FilterChanged(const QString& text) {
    // The member is declared as the base class because HistoryFilter is local to this source file;
    // the constructor creates it as a HistoryFilter, which makes the cast valid.
    static_cast<HistoryFilter*>(filter_)->SetNeedle(text);
    // After a needle that matched nothing there is no current row; once rows come back the first
    // is chosen, so the buttons work again without a click.
    if (!HistoryTable_->currentIndex().isValid() && filter_->rowCount() > 0)
        HistoryTable_->setCurrentIndex(filter_->index(0, 0));
    UpdateButtons();
    ShowState();
}

void THistoryForm::UpdateButtons() {
    const bool any = CurrentEntry() != nullptr;
    btnOpen_->setEnabled(any);
    btnDelete_->setEnabled(any);
}

int THistoryForm::RowCount() const { return filter_->rowCount(); }

const history::Entry& THistoryForm::EntryAt(int row) const {
    // `row` counts shown rows and must be below RowCount(); mapping it matters as soon as the
    // filter hides something above it.
    return model_->Entry(filter_->mapToSource(filter_->index(row, 0)).row());
}

int THistoryForm::CurrentSourceRow() const {
    const QModelIndex current = HistoryTable_->currentIndex();
    // -1 stands for no current row; the callers test for it before they index the model.
    if (!current.isValid()) return -1;
    return filter_->mapToSource(current).row();
}

const history::Entry* THistoryForm::CurrentEntry() const {
    const int row = CurrentSourceRow();
    // The pointer leads into the model's own vector and holds only until the next SetEntries.
    return row < 0 ? nullptr : &model_->Entry(row);
}

void THistoryForm::btnOpenClick() {
    ui::RunGuarded(this, *state_.dialogs, [this] {
        const int row = CurrentSourceRow();
        if (row < 0) return;
        // A copy, so the entry stays as it was read while SetProblem changes the model's one and
        // while message boxes or the summary window are open.
        const history::Entry entry = model_->Entry(row);
        std::vector<std::vector<std::uint8_t>> data;
        try {
            data = history::ReadEntry(entry);
        } catch (const history::DamagedEntry& e) {
            const std::string prefix = "Запись журнала " + entry.name + " повреждена: ";
            const std::string what = e.what();
            // rfind with position 0 tests whether the message starts with the prefix. It is cut
            // off because StateText adds its own "повреждена: ", leaving just the cause in the
            // row. An entry still being written isn't marked.
            if (!entry.writing) model_->SetProblem(row, what.rfind(prefix, 0) == 0 ? what.substr(prefix.size()) : what);
            // The damaged count may just have grown; the line is updated before the message box
            // holds up the code.
            ShowState();
            state_.dialogs->Message(this, ui::BoxKind::Error, Utf8(what));
            return;
        }
        // Such an entry isn't opened here: the user is told the names of its two files, and the
        // working archive stays untouched.
        if (entry.origin.instrument == history::Instrument::Lvtk) {
            state_.dialogs->Message(this, ui::BoxKind::Confirmation,
                                    QStringLiteral("Архивы ЛВТК этой записи хранятся в файлах\n") +
                                        ui::NameOf(entry.files[0]) + QStringLiteral("\n") + ui::NameOf(entry.files[1]));
            return;
        }
        OpenMeterArchive(entry, data[0]);
    });
}

// The summary window works on a copy in ArchiveFile, read with the layout
// the archive was downloaded with; the link state is put back afterwards.
void THistoryForm::OpenMeterArchive(const history::Entry& entry, const std::vector<std::uint8_t>& bytes) {
    // A working file, written as the download writes it: never through a
    // link or into a FIFO.
    files::ByteFileWriter out(state_.files.ArchiveFile);
    out.Write(bytes.data(), bytes.size());
    // Closed before the summary window is called, which reads this file. An exception up to here
    // leaves the link state unchanged.
    out.Close();
    state_.ArchiveNotKept.clear();  // it is in the history
    const link::LinkState saved = state_.link;
    state_.link.SpeedIndex = static_cast<std::uint8_t>(entry.origin.speedIndex);
    state_.link.WideAddresses = entry.origin.wide;
    // The destructor puts the two fields back on return and also when the summary throws. Other
    // fields of the link state that change meanwhile keep their new values, which is why the whole
    // structure isn't assigned.
    struct Restore {
        ui::AppState& state;
        link::LinkState saved;
        ~Restore() {
            state.link.SpeedIndex = saved.SpeedIndex;
            state.link.WideAddresses = saved.WideAddresses;
        }
    } restore{state_, saved};
    // Has to return only when the window is closed, since the download's speed index and address
    // width are undone right after it.
    if (showSummary_) showSummary_();
}

void THistoryForm::btnDeleteClick() {
    ui::RunGuarded(this, *state_.dialogs, [this] {
        const int row = CurrentSourceRow();
        if (row < 0) return;
        // Copied because Reload replaces the model's entries, and the question keeps the dialog
        // waiting before the deletion.
        const history::Entry entry = model_->Entry(row);
        const QString question = QStringLiteral("Удалить из журнала архив, считанный ") +
                                 Utf8(history::MomentText(entry.origin.time)) + QStringLiteral("?");
        if (state_.dialogs->Ask(this, question, false) != ui::Answer::Yes) return;
        // Taken before Reload, whose model reset loses the current row. It is a shown row, as the
        // selection is restored in the filtered list.
        const int shownRow = HistoryTable_->currentIndex().row();
        history::DeleteEntry(entry);
        Reload();
        // Keeps the cursor in place: deleting shown row 1 selects the row that moved up into it,
        // while deleting the last of five, row 4, gives min(4, 3) = 3. With no rows left nothing
        // is selected.
        if (filter_->rowCount() > 0)
            HistoryTable_->setCurrentIndex(filter_->index(std::min(shownRow, filter_->rowCount() - 1), 0));
    });
}

}  // namespace orvik::views
