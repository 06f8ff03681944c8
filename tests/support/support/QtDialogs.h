#pragma once
// For window tests: dialogs answered from a script, a printer that prints
// into a PDF file, and a script that acts on modal windows as they appear.

#include <QApplication>
#include <QDialog>
#include <QPrinter>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "ui/Dialogs.h"

namespace orvik::test {

struct Shown {
    ui::BoxKind kind;
    QString text;
};

// Answers the dialogs from queues and records what was shown. An empty file
// queue answers "cancel"; an empty answer queue answers No.
class ScriptedDialogs final : public ui::Dialogs {
public:
    std::deque<QString> files;          // answers of the open and save dialogs, in order
    std::deque<ui::Answer> answers;     // answers of the question boxes, in order
    std::vector<Shown> messages;        // every message box, in order
    std::vector<QString> questions;     // every question, in order
    std::vector<QString> filters;       // the filter of every file dialog, in order
    std::vector<QString> suffixes;      // the default suffix of every save dialog
    std::vector<QString> proposed;      // the name every save dialog proposed
    std::deque<QString> folders;        // answers of the folder choice, in order (empty: cancel)
    int folderChoices = 0;              // how often a folder was asked for
    std::vector<QString> folderTitles;  // the title of every folder choice
    std::vector<QString> folderStarts;  // and the folder it started in
    // Runs when a message box is shown, e.g. to look at the windows then.
    std::function<void(const Shown&)> onMessage;
    // Runs when a question is asked, before it is answered: a test may run
    // the event loop in it for a while, as an open question box does.
    std::function<void(const QString&)> onAsk;
    // Where DefaultPrinter prints; empty means "no printer installed".
    QString pdfFile;

    void Message(QWidget*, ui::BoxKind kind, const QString& text) override {
        messages.push_back({kind, text});
        if (onMessage) onMessage(messages.back());
    }
    ui::Answer Ask(QWidget*, const QString& text, bool) override {
        questions.push_back(text);
        if (onAsk) onAsk(text);
        if (answers.empty()) return ui::Answer::No;
        const ui::Answer a = answers.front();
        answers.pop_front();
        return a;
    }
    QString OpenFile(QWidget*, const QString& filter) override { return Next(filter); }
    QString SaveFile(QWidget*, const QString& filter, const QString& defaultSuffix,
                     const QString& proposedName) override {
        suffixes.push_back(defaultSuffix);
        proposed.push_back(proposedName);
        return Next(filter);
    }
    using ui::Dialogs::ChooseFolder;
    QString ChooseFolder(QWidget*, const QString& title, const QString& start) override {
        ++folderChoices;
        folderTitles.push_back(title);
        folderStarts.push_back(start);
        if (folders.empty()) return {};
        QString f = folders.front();
        folders.pop_front();
        return f;
    }
    QPrinter* DefaultPrinter() override {
        if (pdfFile.isEmpty()) return nullptr;
        if (!printer_) {
            printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
            printer_->setOutputFormat(QPrinter::PdfFormat);
        }
        printer_->setOutputFileName(pdfFile);
        return printer_.get();
    }
    QPrinter* printer() const { return printer_.get(); }

private:
    QString Next(const QString& filter) {
        filters.push_back(filter);
        if (files.empty()) return {};
        QString f = files.front();
        files.pop_front();
        return f;
    }
    std::unique_ptr<QPrinter> printer_;
};

// Runs `steps` one after another, each once the modal window it expects
// (by object name) is the active modal widget.
class ModalScript : public QObject {
public:
    struct Step {
        QString window;
        std::function<void(QDialog*)> act;
    };
    explicit ModalScript(std::vector<Step> steps) : steps_(std::move(steps)) {
        connect(&timer_, &QTimer::timeout, this, [this] { Poll(); });
        timer_.start(10);
    }
    std::vector<QString> seen;  // the window title of each step's window
    bool Finished() const { return next_ == steps_.size(); }

private:
    void Poll() {
        if (Finished()) {
            timer_.stop();
            return;
        }
        auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (modal == nullptr || !modal->isVisible() || modal->objectName() != steps_[next_].window) return;
        seen.push_back(modal->windowTitle());
        steps_[next_++].act(modal);
    }
    std::vector<Step> steps_;
    std::size_t next_ = 0;
    QTimer timer_;
};

// Clicks the tool button `name` of `window`.
inline void Click(QWidget* window, const char* name) {
    auto* b = window->findChild<QToolButton*>(QString::fromLatin1(name));
    QVERIFY2(b != nullptr, name);
    QVERIFY2(b->isVisible(), name);
    b->click();
}

}  // namespace orvik::test
