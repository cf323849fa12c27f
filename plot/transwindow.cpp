#include "plot/transwindow.h"

#include "core/translation.h"
#include "platform/screengrab.h"
#include "store/filestore.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QFileDialog>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRubberBand>
#include <QScreen>

namespace {

class DialogUi : public TransWindow::Ui
{
public:
    bool askSave() override
    {
        QMessageBox box;
        box.setWindowTitle(TransWindow::titleText());
        box.setText(tk("Tk:Evrin-Viewer:EXPORT_AREA_QUESTION_1"));
        box.setIcon(QMessageBox::Question);
        box.setInformativeText(tk("Tk:Evrin-Viewer:EXPORT_AREA_QUESTION_2"));
        QPushButton *save = box.addButton(tk("Tk:Evrin-Viewer:EXPORT_TITLE"), QMessageBox::ActionRole);
        box.addButton(tk("Tk:Evrin-Viewer:BUTTON_DISCARD"), QMessageBox::ActionRole);
        box.exec();
        return box.clickedButton() == save;
    }
    QString saveFileName(QWidget *parent, const QString &caption, const QString &start,
                         const QString &filter) override
    {
        return QFileDialog::getSaveFileName(parent, caption, start, filter);
    }
    void exported() override
    {
        QMessageBox::information(nullptr, TransWindow::titleText(), TransWindow::exportedText(), QMessageBox::Ok);
    }
    void emptyArea() override
    {
        QMessageBox::information(nullptr, TransWindow::titleText(), TransWindow::emptyAreaText(), QMessageBox::Ok);
    }
    void saveFailed(const QString &path) override
    {
        QMessageBox::critical(nullptr, tk("Tk:Evrin-Viewer:ERROR_TITLE"), TransWindow::saveFailedText(path),
                              QMessageBox::Ok);
    }
};

// The window has no button and stays open, unseen behind the boxes, after
// each rectangle: every box that ends one says how to leave it.
QString withEndHint(const QString &text)
{
    return text + QStringLiteral("\n\n") + tk("Tk:Evrin-Viewer:EXPORT_AREA_END_HINT");
}

} // namespace

QString TransWindow::titleText()
{
    // Named as the command is, as the other exports' boxes are.
    return tk("Tk:Evrin-Viewer:MENU_EXPORT_EXP_PNG");
}

QString TransWindow::exportedText()
{
    return withEndHint(tk("Tk:Evrin-Viewer:FILE_EXPORTED"));
}

QString TransWindow::emptyAreaText()
{
    return withEndHint(tk("Tk:Evrin-Viewer:EXPORT_AREA_EMPTY"));
}

QString TransWindow::saveFailedText(const QString &path)
{
    return withEndHint(tk("Tk:Evrin-Viewer:EXPORT_AREA_SAVE_FAILED") + QLatin1Char(' ') + path);
}

TransWindow::TransWindow(QWidget *parent)
    : QDialog(parent)
{
    setWindowFlags(Qt::FramelessWindowHint);
    setParent(nullptr);
    // No style sheet here: it would reach the file dialog and the message
    // boxes opened over the window, and a transparent background drew them black.
    setWindowState(windowState() | Qt::WindowMaximized);
    setAttribute(Qt::WA_MouseTracking);
    setWindowTitle(tk("Tk:Evrin-Viewer:EXPORT_AREA_TITLE"));
    QApplication::setOverrideCursor(QCursor(Qt::CrossCursor));
}

TransWindow::~TransWindow()
{
    delete rubberBand;
    QApplication::restoreOverrideCursor();
}

TransWindow::Ui &TransWindow::ui()
{
    static DialogUi dialogs;
    return m_ui ? *m_ui : dialogs;
}

void TransWindow::setBackground(const QPixmap &pixmap)
{
    m_background = pixmap;
    QPalette p = palette();
    p.setBrush(QPalette::All, backgroundRole(), QBrush(pixmap));
    setPalette(p);
    update();
}

bool TransWindow::grabScreenBackground(QWidget *shown, const QRegion &stale)
{
    QPixmap shot;
    QString reason;
    const bool grabbed = platform::screenGrabber().grabScreenOf(shown, &shot, &reason);
    const QRect onScreen = shown ? QRect(shown->mapToGlobal(QPoint(0, 0)), shown->size()) : QRect();
    const QRegion redraw = stale.intersected(onScreen);
    if (grabbed && !redraw.isEmpty()) {
        const QPoint screenOrigin = shown->screen() ? shown->screen()->geometry().topLeft() : QPoint();
        QPainter painter(&shot);
        painter.setClipRegion(redraw.translated(-screenOrigin));
        painter.drawPixmap(onScreen.topLeft() - screenOrigin, shown->grab());
    }
    if (!grabbed) {
        QMessageBox::critical(shown, tk("Tk:Evrin-Viewer:ERROR_TITLE"),
                              tk("Tk:Evrin-Viewer:EXPORT_AREA_NO_SCREEN") + QStringLiteral(" (") + reason
                                  + QLatin1Char(')'),
                              QMessageBox::Ok);
        return false;
    }
    setBackground(shot);
    return true;
}

void TransWindow::paintEvent(QPaintEvent *event)
{
    // The frozen screen is drawn here, not only as the palette's background,
    // so that a grab of the window holds it on every platform.
    QDialog::paintEvent(event);
    if (!m_background.isNull()) {
        QPainter painter(this);
        painter.drawPixmap(0, 0, m_background);
    }
}

void TransWindow::mousePressEvent(QMouseEvent *event)
{
    if (!rubberBand)
        rubberBand = new QRubberBand(QRubberBand::Rectangle, this);
    origin = event->pos();
    rubberBand->setGeometry(QRect(origin, QSize()));
    rubberBand->show();
    selecting = true;
}

void TransWindow::mouseMoveEvent(QMouseEvent *event)
{
    if (selecting && rubberBand)
        rubberBand->setGeometry(QRect(origin, event->pos()).normalized());
}

void TransWindow::mouseReleaseEvent(QMouseEvent *event)
{
    if (!selecting)
        return;
    endPoint = event->pos();
    selecting = false;
    QApplication::restoreOverrideCursor();

    // A click without a drag gives no picture worth keeping: nothing goes to
    // the clipboard or a file.
    const QRect area = selection();
    if (area.width() < minimumSide || area.height() < minimumSide) {
        if (rubberBand)
            rubberBand->hide();
        ui().emptyArea();
        QApplication::setOverrideCursor(QCursor(Qt::CrossCursor));
        return;
    }

    const bool save = ui().askSave();
    if (rubberBand)
        rubberBand->hide();
    const QPixmap picture = grab(area);
    QApplication::clipboard()->setPixmap(picture, QClipboard::Clipboard);

    if (save) {
        const QString filter = tr("%1 (*.%2)").arg(QStringLiteral("PNG"), QStringLiteral("png"));
        const QString chosen = ui().saveFileName(this, titleText(), fileName, filter);
        if (!chosen.isEmpty()) {
            // Encoded in memory and put in place whole: a full disk leaves the
            // former file and a message, never an empty picture called exported.
            // The name stays the last good one.
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            if (picture.save(&buffer, "png") && store::replaceUsersFile(chosen, bytes)) {
                fileName = chosen;
                ui().exported();
            } else {
                ui().saveFailed(chosen);
            }
        }
    }
    QApplication::setOverrideCursor(QCursor(Qt::CrossCursor));
}
