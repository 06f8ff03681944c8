#pragma once
// The list of the system's serial ports that the settings window offers: a
// row a port with its name and what the system knows of it. The chosen
// port, when the system has it no more (an adapter unplugged), stays in the
// list as a row of its own, said to be absent, so that a choice is never
// lost from sight.

#include <QTreeWidget>

#include <string>
#include <vector>

#include "serial/SystemPorts.h"

namespace orvik::ui {

class PortList final : public QTreeWidget {
    Q_OBJECT
public:
    explicit PortList(QWidget* parent);

    // The rows of `ports`, and of `keep` (a port's name, or empty) as an
    // absent port where `ports` lacks it; the row of `keep` is selected.
    void Fill(const std::vector<link::SystemPort>& ports, const std::string& keep);
    // Selects the row of the port `name` (no row when there is none).
    void Select(const std::string& name);
    // The selected port's name; empty when no row is selected.
    std::string SelectedName() const;
    // The text of the description column of an absent port.
    static QString AbsentText();
};

}  // namespace orvik::ui
