#pragma once
// The download history: a copy of every archive that was downloaded whole,
// kept in a folder that one rule finds for the window and every tool, so
// that no recording is lost when the summary window deletes its working
// files, the operator answers "Нет для всех", or the computer goes down.
// Several programs, on one computer or on several sharing the folder over a
// network, may keep at the same moment: each takes a name of its own, and
// says "kept" only once its files read back as its own.
//
// One concern a file:
//   Entry.h        what an entry is: its names, files, bounds and texts
//   InfoFile.h     the .info format
//   FolderFiles.h  the steps on the folder's files, and what a share may get wrong
//   Keeping.h      keeping an archive, and the one-copy rule
//   Catalogue.h    listing, reading and deleting entries
//   Recovery.h     data files whose .info is missing, and keeps under way
//   MeterArchive.h what the history reads in a meter archive
//   Folder.h       where the history is (the one folder rule, the settings)
//
// No Qt here.

#include "history/Catalogue.h"
#include "history/Entry.h"
#include "history/Folder.h"
#include "history/Keeping.h"
