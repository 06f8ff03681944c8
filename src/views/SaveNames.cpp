#include "views/SaveNames.h"

#include <QFileInfo>
#include <QStringList>

#include "archive/Heading.h"
#include "ui/FileNames.h"

namespace orvik::views {

QString SafeFileName(const QString& text) {
    static const QString refused = QStringLiteral("\\/:*?\"<>|");
    QString out;
    out.reserve(text.size());
    for (const QChar c : text)
        out += (c.unicode() < 0x20 || c.unicode() == 0x7F || refused.contains(c)) ? QChar(u' ') : c;
    out = out.simplified();
    while (!out.isEmpty() && (out.endsWith(u'.') || out.endsWith(u' '))) out.chop(1);
    while (!out.isEmpty() && (out.startsWith(u'.') || out.startsWith(u' '))) out.remove(0, 1);
    return out;
}

QString RecordingFileName(int number, const RecordingHeading& heading) {
    QString name = QStringLiteral("Запись ") + QString::number(number);
    const QString object = QString::fromStdString(heading.Object.str()).trimmed();
    // "..." is the meter's "no object".
    if (!object.isEmpty() && object != QStringLiteral("...")) name += u' ' + object;
    // The start begins "dd/mm/": the day and the month.
    const QStringList start = QString::fromStdString(heading.Start.str()).split(u'/');
    if (start.size() >= 2) name += u' ' + start[0].trimmed() + u'.' + start[1].trimmed();
    return SafeFileName(name);
}

QString BaseNameOf(const std::string& path) { return QFileInfo(ui::FileNameText(path)).completeBaseName(); }

}  // namespace orvik::views
