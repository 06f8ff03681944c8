#include "ui/HelpWindow.h"

#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPixmap>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QStyle>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QVBoxLayout>
#include <QtGlobal>

#include <map>
#include <vector>

#include "orvik/Version.h"
#include "ui/Help.h"

namespace orvik::ui {

// Every licence of what goes out with the program: its own, Qt's, and the
// workbook writer's with the code it carries (which the Windows build links
// in whole, and which Debian's libxlsxwriter partly takes from the
// system's libraries instead).
QString AboutText() {
    QString text = QStringLiteral(
        "# О программе\n\n"
        "**ОРВИК-01**, версия %1: считывание и просмотр архива переносного расходомера "
        "«ОРВИК-01» и обслуживание блока ЛВТК.\n\n"
        "Работает на Qt %2 (собрана с Qt %3).\n\n"
        "## Лицензии\n\n"
        "- ОРВИК-01 (программы orvik, orvik-export и orvik-linkcheck), © 2026–2027 разработчики orvik: "
        "GNU GPL версии 3 или более поздней.\n"
        "- Qt 6 (модули Core, Gui, Widgets, PrintSupport), © The Qt Company Ltd. и другие: "
        "GNU LGPL версии 3; входящий в Qt чужой код — под своими свободными лицензиями "
        "(https://doc.qt.io/qt-6/licenses-used-in-qt.html). Исходные тексты Qt: https://download.qt.io/\n"
        "- libxlsxwriter (книги Excel), © 2014–2021 John McNamara: лицензия FreeBSD (BSD из двух пунктов). "
        "В неё входят:\n"
        "    - tmpfileplus (временные файлы книги), © 2012–2016 David Ireland, DI Management Services Pty Ltd: "
        "Mozilla Public License 2.0;\n"
        "    - queue.h и tree.h из FreeBSD, © 1991, 1993 The Regents of the University of California, "
        "© 2002 Niels Provos: лицензия BSD;\n");
#ifdef _WIN32
    text += QStringLiteral(
        "    - minizip (упаковка книги в ZIP), © 1998–2010 Gilles Vollant, © 2009–2010 Mathias Svensson: "
        "лицензия zlib;\n"
        "    - MD5 Александра Песляка (Alexander Peslyak), 2001: общественное достояние.\n"
        "- zlib (сжатие), © 1995–2022 Jean-loup Gailly и Mark Adler: лицензия zlib.\n"
        "- Среда выполнения MinGW-w64: библиотеки GCC (libstdc++, libgcc), © Free Software Foundation: "
        "GNU GPL версии 3 с исключением GCC Runtime Library Exception; winpthreads: лицензии MIT и BSD; "
        "остальное — ZPL 2.1 и общественное достояние.\n\n"
        "Тексты лицензий лежат в папке licenses рядом с программой.\n");
#else
    text += QStringLiteral(
        "- minizip (упаковка книги в ZIP; в Debian — пакет libminizip1), © 1998–2010 Gilles Vollant, "
        "© 2009–2010 Mathias Svensson: лицензия zlib.\n"
        "- zlib (сжатие), © 1995–2022 Jean-loup Gailly и Mark Adler: лицензия zlib.\n"
        "- OpenSSL (libcrypto: MD5 для рисунков книги), © The OpenSSL Project Authors: Apache License 2.0.\n\n"
        "Сведения об авторах и лицензиях: /usr/share/doc/orvik/copyright; тексты лицензий GPL, LGPL, "
        "MPL и Apache — в /usr/share/common-licenses.\n");
#endif
    return text.arg(QString::fromLatin1(kVersion), QString::fromLatin1(qVersion()), QStringLiteral(QT_VERSION_STR));
}

THelpWindow::THelpWindow(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowTitle(QStringLiteral("Руководство оператора"));
    setModal(false);
    resize(760, 620);

    // Enter presses the button that has the keyboard, as Space does (the
    // buttons are no dialog defaults: Enter in the text follows its links).
    auto makeButton = [this](const QString& text, const char* name) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        b->installEventFilter(this);
        return b;
    };
    btnContents_ = makeButton(QStringLiteral("содержание"), "btnContents");
    btnBack_ = makeButton(QStringLiteral("назад"), "btnBack");
    btnForward_ = makeButton(QStringLiteral("вперёд"), "btnForward");
    btnAbout_ = makeButton(QStringLiteral("о программе"), "btnAbout");
    btnBack_->setToolTip(QStringLiteral("назад (Alt+Влево)"));
    btnForward_->setToolTip(QStringLiteral("вперёд (Alt+Вправо)"));

    browser_ = new QTextBrowser(this);
    browser_->setObjectName(QStringLiteral("HelpText"));
    browser_->setAccessibleName(QStringLiteral("текст руководства"));
    browser_->setOpenExternalLinks(true);
    browser_->setOpenLinks(true);
    browser_->document()->setUndoRedoEnabled(false);
    browser_->viewport()->installEventFilter(this);

    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {btnContents_, btnBack_, btnForward_, btnAbout_}) buttons->addWidget(b);
    buttons->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(browser_, 1);
    setTabOrder(btnContents_, btnBack_);
    setTabOrder(btnBack_, btnForward_);
    setTabOrder(btnForward_, btnAbout_);
    setTabOrder(btnAbout_, browser_);

    connect(btnContents_, &QPushButton::clicked, this, &THelpWindow::ShowContents);
    connect(btnBack_, &QPushButton::clicked, this, &THelpWindow::Back);
    connect(btnForward_, &QPushButton::clicked, browser_, &QTextBrowser::forward);
    connect(btnAbout_, &QPushButton::clicked, this, &THelpWindow::ShowAbout);
    connect(browser_, &QTextBrowser::historyChanged, this, &THelpWindow::UpdateButtons);
    connect(browser_, &QTextBrowser::sourceChanged, this, &THelpWindow::FitPictures);
    auto* back = new QShortcut(QKeySequence(QKeySequence::Back), this);
    connect(back, &QShortcut::activated, this, &THelpWindow::Back);
    auto* forward = new QShortcut(QKeySequence(QKeySequence::Forward), this);
    connect(forward, &QShortcut::activated, browser_, &QTextBrowser::forward);
    UpdateButtons();
}

void THelpWindow::ShowPage(const QString& folder, const QString& file) {
    folder_ = folder;
    showingAbout_ = false;
    const QString path = folder + QLatin1Char('/') + file;
    if (QFileInfo(path).isFile()) {
        browser_->setSearchPaths({folder});
        browser_->setSource(QUrl::fromLocalFile(path), QTextDocument::MarkdownResource);
        FitPictures();  // also when the page was there already
    } else {
        browser_->setMarkdown(QStringLiteral("# Руководство не найдено\n\nНет файла руководства: ") + path);
    }
    UpdateButtons();
    show();
    raise();
    activateWindow();
    browser_->setFocus();
}

void THelpWindow::ShowContents() {
    ShowPage(folder_.isEmpty() ? ManualFolder() : folder_, HelpFileName(HelpPage::Contents));
}

void THelpWindow::ShowAbout() {
    showingAbout_ = true;
    browser_->setMarkdown(AboutText());
    UpdateButtons();
    show();
    raise();
    browser_->setFocus();
}

QUrl THelpWindow::Page() const { return browser_->source(); }

bool THelpWindow::eventFilter(QObject* watched, QEvent* event) {
    if (browser_ != nullptr && watched == browser_->viewport()) {
        if (event->type() == QEvent::Resize) FitPictures();
        return false;
    }
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        auto* button = qobject_cast<QPushButton*>(watched);
        if (button != nullptr && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
            if (button->isEnabled()) button->click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

int THelpWindow::PictureColumn() const {
    // The column does not depend on whether the scroll bar shows, so that
    // narrower pictures (a shorter page, no scroll bar) never make them
    // wider again.
    const QScrollBar* bar = browser_->verticalScrollBar();
    int width = browser_->viewport()->width();
    if (!bar->isVisible()) width -= browser_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, bar);
    return width - 2 * static_cast<int>(browser_->document()->documentMargin());
}

namespace {

QImage ImageOf(const QVariant& resource) {
    if (resource.userType() == QMetaType::QImage) return resource.value<QImage>();
    if (resource.userType() == QMetaType::QPixmap) return resource.value<QPixmap>().toImage();
    if (resource.userType() == QMetaType::QByteArray) return QImage::fromData(resource.toByteArray());
    return {};
}

// How far the text of `block` is indented from the column's sides.
qreal BlockIndent(const QTextBlock& block, const QTextDocument& doc) {
    const QTextBlockFormat format = block.blockFormat();
    qreal indent =
        format.leftMargin() + format.rightMargin() + format.textIndent() + format.indent() * doc.indentWidth();
    if (const QTextList* list = block.textList()) indent += list->format().indent() * doc.indentWidth();
    return indent;
}

}  // namespace

const QImage& THelpWindow::OwnPicture(const QUrl& url) {
    auto it = pictures_.find(url.toString());
    if (it == pictures_.end())
        it = pictures_
                 .emplace(url.toString(), ImageOf(browser_->document()->resource(QTextDocument::ImageResource, url)))
                 .first;
    return it->second;
}

void THelpWindow::FitPictures() {
    QTextDocument* doc = browser_->document();
    const int column = PictureColumn();
    if (column <= 0) return;
    struct Change {
        int position, length;
        QTextImageFormat format;
    };
    std::vector<Change> changes;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.charFormat().isImageFormat()) continue;
            QTextImageFormat format = fragment.charFormat().toImageFormat();
            const QUrl url = doc->baseUrl().resolved(QUrl(format.name()));
            const QImage& own = OwnPicture(url);
            if (own.isNull()) continue;
            const qreal ownWidth = own.width() / own.devicePixelRatio();
            const int room = qMax(16, static_cast<int>(column - BlockIndent(block, *doc)));
            // Only the width is given: the height follows in proportion.
            const bool fitted = format.hasProperty(QTextFormat::ImageWidth);
            if (ownWidth > room) {
                if (fitted && qAbs(format.width() - room) < 0.5) continue;
                format.setWidth(room);
                // Made smaller once, smoothly, rather than at each paint,
                // where the pixels would be dropped.
                const qreal ratio = devicePixelRatioF();
                QImage smaller = own.scaledToWidth(qRound(room * ratio), Qt::SmoothTransformation);
                smaller.setDevicePixelRatio(ratio);
                doc->addResource(QTextDocument::ImageResource, url, smaller);
            } else {
                if (!fitted) continue;
                format.clearProperty(QTextFormat::ImageWidth);
                doc->addResource(QTextDocument::ImageResource, url, own);
            }
            format.clearProperty(QTextFormat::ImageHeight);
            changes.push_back({fragment.position(), fragment.length(), format});
        }
    }
    if (changes.empty()) return;
    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    for (const Change& change : changes) {
        cursor.setPosition(change.position);
        cursor.setPosition(change.position + change.length, QTextCursor::KeepAnchor);
        cursor.setCharFormat(change.format);
    }
    cursor.endEditBlock();
    doc->setModified(false);
}

// Back from the page about the program is the manual's page it covered.
void THelpWindow::Back() {
    if (showingAbout_) {
        showingAbout_ = false;
        if (browser_->source().isEmpty()) ShowContents();
        else browser_->reload();
        FitPictures();
        UpdateButtons();
        return;
    }
    browser_->backward();
}

void THelpWindow::UpdateButtons() {
    btnBack_->setEnabled(showingAbout_ || browser_->isBackwardAvailable());
    btnForward_->setEnabled(browser_->isForwardAvailable());
}

}  // namespace orvik::ui
