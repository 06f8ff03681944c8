#pragma once
// The operator's manual inside the program: a window that shows the manual's
// Markdown pages with their pictures and the links between them, with
// contents, back and forward, and a page about the program (its version,
// the Qt it runs on, the licences of what is shipped with it). No outside
// viewer is needed on either system; a screen reader reads the text.

#include <QDialog>
#include <QImage>
#include <QString>
#include <QUrl>

#include <map>

class QPushButton;
class QTextBrowser;

namespace orvik::ui {

class THelpWindow : public QDialog {
    Q_OBJECT
public:
    explicit THelpWindow(QWidget* parent = nullptr);

    // Shows the manual's page `file` (e.g. "02-main-window.md") from
    // `folder`, raising the window; a page that is not there says so in
    // the window itself.
    void ShowPage(const QString& folder, const QString& file);
    // Shows the page about the program.
    void ShowAbout();

    // The manual's page shown last (for tests).
    QUrl Page() const;
    bool ShowingAbout() const { return showingAbout_; }
    QTextBrowser* Browser() const { return browser_; }

    // The width a picture on the page may take: the text column, as wide
    // as the window's text area with room for its scroll bar kept.
    int PictureColumn() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Shows every picture of the page wider than the text column at the
    // column's width (its height in proportion), the others at their own
    // size; again whenever the window's width changes.
    void FitPictures();
    // A picture of the manual as it is on disk (kept: the page is given
    // smaller copies of it).
    const QImage& OwnPicture(const QUrl& url);
    void UpdateButtons();
    void ShowContents();
    void Back();

    QTextBrowser* browser_ = nullptr;
    QPushButton* btnContents_;
    QPushButton* btnBack_;
    QPushButton* btnForward_;
    QPushButton* btnAbout_;
    QString folder_;
    std::map<QString, QImage> pictures_;
    bool showingAbout_ = false;  // the page about the program, over the manual's page
};

// The text of the page about the program (Markdown).
QString AboutText();

}  // namespace orvik::ui
