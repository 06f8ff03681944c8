#pragma once
// What the benchmarks of the text window share: dialogs that answer the
// save dialog with a fixed file and print into a PDF file, keys sent to a
// control, waiting for the event loop, and milliseconds between two times.

#include <QApplication>
#include <QKeyEvent>
#include <QPrinter>
#include <QString>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>

#include "ui/Dialogs.h"

namespace orvik::bench {

using Clock = std::chrono::steady_clock;

inline double Ms(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// Answers the save dialog with `saveAs` and prints into `pdfFile` (no
// printer while it is empty); counts the error boxes.
class SaveAndPrintDialogs final : public ui::Dialogs {
public:
    QString saveAs;
    QString pdfFile;
    int errors = 0;

    void Message(QWidget*, ui::BoxKind kind, const QString& text) override {
        if (kind == ui::BoxKind::Error) ++errors;
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
    }
    ui::Answer Ask(QWidget*, const QString&, bool) override { return ui::Answer::No; }
    QString OpenFile(QWidget*, const QString&) override { return {}; }
    QString SaveFile(QWidget*, const QString&, const QString&, const QString&) override { return saveAs; }
    QString ChooseFolder(QWidget*, const QString&, const QString&) override { return {}; }
    QPrinter* DefaultPrinter() override {
        if (pdfFile.isEmpty()) return nullptr;
        if (!printer_) {
            printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
            printer_->setOutputFormat(QPrinter::PdfFormat);
        }
        printer_->setOutputFileName(pdfFile);
        return printer_.get();
    }

private:
    std::unique_ptr<QPrinter> printer_;
};

// A key pressed and released on `to`.
inline void Key(QWidget* to, int key, Qt::KeyboardModifiers modifiers) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(to, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    QApplication::sendEvent(to, &release);
}

// Runs the event loop until `condition` holds.
inline void WaitFor(const std::function<bool()>& condition) {
    while (!condition()) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
}

}  // namespace orvik::bench
