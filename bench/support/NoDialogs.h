#pragma once
// The dialogs of a window benchmark: none is expected. A message is printed
// so that a failure shows; a question gets the answer the benchmark chose.

#include <QString>

#include <cstdio>

#include "ui/Dialogs.h"

namespace orvik::bench {

class NoDialogs final : public ui::Dialogs {
public:
    explicit NoDialogs(ui::Answer answer = ui::Answer::No) : answer_(answer) {}

    void Message(QWidget*, ui::BoxKind, const QString& text) override {
        std::fprintf(stderr, "unexpected message: %s\n", qPrintable(text));
    }
    ui::Answer Ask(QWidget*, const QString&, bool) override { return answer_; }
    QString OpenFile(QWidget*, const QString&) override { return {}; }
    QString SaveFile(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString ChooseFolder(QWidget*, const QString&, const QString&) override { return {}; }
    QPrinter* DefaultPrinter() override { return nullptr; }

private:
    ui::Answer answer_;
};

}  // namespace orvik::bench
