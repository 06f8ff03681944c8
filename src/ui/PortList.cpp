#include "ui/PortList.h"

#include <QHeaderView>

#include "serial/PortNames.h"
#include "ui/FileNames.h"

namespace orvik::ui {

namespace {

constexpr int kNameRole = Qt::UserRole;

}  // namespace

QString PortList::AbsentText() { return QStringLiteral("нет в системе"); }

PortList::PortList(QWidget* parent) : QTreeWidget(parent) {
    setColumnCount(2);
    setHeaderLabels({QStringLiteral("Порт"), QStringLiteral("Описание")});
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    header()->setStretchLastSection(true);
    header()->setSectionsMovable(false);
}

void PortList::Fill(const std::vector<link::SystemPort>& ports, const std::string& keep) {
    clear();
    bool kept = keep.empty();
    for (const link::SystemPort& port : ports) {
        auto* row = new QTreeWidgetItem(this, {FileNameText(port.name), QString::fromStdString(port.description)});
        row->setData(0, kNameRole, FileNameText(port.name));
        row->setToolTip(0, FileNameText(link::PortDeviceOf(port.name)));
        if (!kept && link::SamePortName(port.name, keep)) kept = true;
    }
    if (!kept) {
        auto* row = new QTreeWidgetItem(this, {FileNameText(keep), AbsentText()});
        row->setData(0, kNameRole, FileNameText(keep));
        row->setForeground(0, palette().brush(QPalette::Disabled, QPalette::Text));
        row->setForeground(1, palette().brush(QPalette::Disabled, QPalette::Text));
    }
    resizeColumnToContents(0);
    setColumnWidth(0, columnWidth(0) + 16);
    Select(keep);
}

void PortList::Select(const std::string& name) {
    clearSelection();
    for (int i = 0; i < topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = topLevelItem(i);
        if (!name.empty() && link::SamePortName(FileNameOf(row->data(0, kNameRole).toString()), name)) {
            setCurrentItem(row);
            row->setSelected(true);
            scrollToItem(row);
            return;
        }
    }
    if (topLevelItemCount() > 0) setCurrentItem(topLevelItem(0), 0, QItemSelectionModel::NoUpdate);
}

std::string PortList::SelectedName() const {
    const QList<QTreeWidgetItem*> rows = selectedItems();
    return rows.isEmpty() ? std::string() : FileNameOf(rows.front()->data(0, kNameRole).toString());
}

}  // namespace orvik::ui
