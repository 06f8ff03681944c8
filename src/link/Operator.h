#pragma once
// What the device operations need from the operator's side: the main
// window's status line and gauge, the cursor and the message boxes. The main
// window implements it; tests implement it with a recorder.

#include <string>

namespace orvik::link {

class Operator {
public:
    virtual ~Operator() = default;

    // Status line text (UTF-8); empty clears it.
    virtual void SetStatus(const std::string& text) = 0;
    // Paints the main window now, so that a text shows before a long step.
    virtual void Repaint() = 0;
    virtual void SetGaugeVisible(bool visible) = 0;
    virtual void SetGaugeValue(int value) = 0;
    virtual void SetBusyCursor(bool busy) = 0;
    // Error box: error icon, one OK button.
    virtual void ErrorBox(const std::string& text) = 0;
    // Confirmation box: question icon, one OK button.
    virtual void ConfirmBox(const std::string& text) = 0;
    // A whole meter archive is in ArchiveFile: show the summary window
    // modally and return when it closes.
    virtual void ShowArchiveSummary() = 0;
};

}  // namespace orvik::link
