#pragma once
// The history's part of the settings window: whether downloads are kept
// and in which folder, as the settings "history/enabled" and
// "history/folder" hold them (HistoryPlace.h), and the check that a folder
// can take the history's files. Kept to these few calls, which the window's
// controls make.

#include <QString>

namespace orvik::ui {

struct HistoryChoice {
    bool keeping = true;
    QString folder;  // the folder of its own; empty: DefaultHistoryFolder()
    bool operator==(const HistoryChoice&) const = default;
};

HistoryChoice ReadHistoryChoice();
// Whether two folder names name the same folder, whatever their separators.
bool SameFolder(const QString& a, const QString& b);
// Writes both settings; an empty folder (or the default one) removes the
// folder setting, so that the history follows the default.
void WriteHistoryChoice(const HistoryChoice& choice);

// Where the history goes without a folder of its own: "history" in the
// program's per-user data folder (as Qt writes names: "/" between the
// folders); empty when there is none.
QString DefaultHistoryFolder();

// A test keep of nothing in `folder`: the folder made where it is missing,
// as a keep makes it, and a file of the history's own temporary shape
// created and removed again; folders made for it are removed again too, so
// that the check changes nothing. Empty when that worked; otherwise why
// not, in the operator's words.
QString FolderWriteProblem(const QString& folder);

}  // namespace orvik::ui
