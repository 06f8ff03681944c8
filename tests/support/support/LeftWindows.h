#pragma once
// The program's own widgets still alive. A window test ends with none: a
// window that outlives its owner is a leak. LeakSanitizer does not find
// leaked widgets by itself, because Qt's list of posted events keeps, in its
// spare capacity, stale pointers to every widget that ever had an event
// posted, so such a widget still looks reachable at exit.

#include <QApplication>
#include <QByteArray>
#include <QStringList>
#include <QWidget>

namespace orvik::test {

inline QStringList LeftWindows() {
    QStringList left;
    for (QWidget* w : QApplication::allWidgets()) {
        const QByteArray type = w->metaObject()->className();
        if (type.startsWith("orvik::") && w->isWindow())
            left << QString::fromLatin1(type) + QStringLiteral(" \"") + w->objectName() + QStringLiteral("\"");
    }
    return left;
}

}  // namespace orvik::test
