#include "ui/PdfFile.h"

#include <QFile>
#include <QPdfWriter>
#include <QPrinter>

#include <cerrno>

#include "files/FileError.h"
#include "files/ReplacingFileWriter.h"
#include "ui/Dialogs.h"

namespace orvik::ui {

namespace {

// Painting failed; nothing of it may take the target's place.
struct DrawFailed {};

}  // namespace

QString PdfFilter() { return QStringLiteral("файлы PDF (*.pdf)"); }

PageSetup PrintPageSetup(Dialogs& dialogs) {
    if (const QPrinter* printer = dialogs.DefaultPrinter(); printer != nullptr)
        return {printer->pageLayout(), printer->resolution()};
    const QPrinter fallback(QPrinter::HighResolution);
    return {fallback.pageLayout(), fallback.resolution()};
}

bool WritePdfFile(const std::string& target, const PageSetup& setup, const QString& title,
                  const std::function<bool(QPagedPaintDevice&)>& draw) {
    try {
        files::WriteFileReplacing(target, [&](std::FILE* file) {
            QFile out;
            if (!out.open(file, QIODevice::WriteOnly)) throw files::FileError(files::FileAction::Write, target, errno);
            bool drawn = false;
            {
                // The writer finishes the file when it goes.
                QPdfWriter writer(&out);
                writer.setCreator(QStringLiteral("orvik"));
                writer.setTitle(title);
                writer.setResolution(setup.resolution);
                writer.setPageLayout(setup.layout);
                drawn = draw(writer);
            }
            if (!drawn) throw DrawFailed{};
            if (!out.flush()) throw files::FileError(files::FileAction::Write, target, errno);
        });
    } catch (const DrawFailed&) {
        return false;
    }
    return true;
}

}  // namespace orvik::ui
