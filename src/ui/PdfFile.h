#pragma once
// Reports without a printer: what a print job would put on paper, written
// into a PDF file instead, with the same pages.

#include <QPageLayout>

#include <functional>
#include <string>

class QPagedPaintDevice;

namespace orvik::ui {

class Dialogs;

// The pages a print job gets: the page layout (size, orientation, margins)
// and the resolution of the default printer, or, with no printer
// installed, those Qt gives a print job by default.
struct PageSetup {
    QPageLayout layout;
    int resolution = 1200;
};
PageSetup PrintPageSetup(Dialogs& dialogs);

// Writes the PDF file `target` (a local file name, as QFile::encodeName
// gives it), titled `title`: `draw` paints the pages on the device it is handed, which
// `setup` describes, starting each page after the first with newPage(), and
// returns false when painting failed. The file is written whole or not at
// all: into a temporary file beside the target, which replaces it only once
// complete and on the disk. Returns false when `draw` failed (the target is
// left as it was); a file that cannot be written throws FileError.
bool WritePdfFile(const std::string& target, const PageSetup& setup, const QString& title,
                  const std::function<bool(QPagedPaintDevice&)>& draw);

// The save dialog's filter and suffix for a PDF file.
QString PdfFilter();
inline constexpr const char* kPdfSuffix = "pdf";

}  // namespace orvik::ui
