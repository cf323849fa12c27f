#pragma once

#include <QDialog>
#include <QPixmap>
#include <QPoint>
#include <QRegion>
#include <QString>

class QRubberBand;

// A frozen picture of the screen in which the user draws rectangles: each one
// goes to the clipboard and, on request, into a PNG file. Ends on Escape; the
// caller then reads fileName() and deletes it.
class TransWindow : public QDialog
{
    Q_OBJECT

public:
    // The question after each rectangle, the file choice and the messages.
    // The window uses the system dialogs; tests put in their answers.
    class Ui
    {
    public:
        virtual ~Ui() = default;
        // True for the save button, false for discard.
        virtual bool askSave() = 0;
        // Empty when cancelled.
        virtual QString saveFileName(QWidget *parent, const QString &caption, const QString &start,
                                     const QString &filter) = 0;
        virtual void exported() = 0;
        // A click without a drag: no area to take.
        virtual void emptyArea() = 0;
        virtual void saveFailed(const QString &path) = 0;
    };

    explicit TransWindow(QWidget *parent);
    ~TransWindow() override;

    void setBackground(const QPixmap &pixmap);
    void setFileName(const QString &name) { fileName = name; }
    QString getFileName() const { return fileName; }

    // nullptr goes back to the system dialogs; the caller keeps ownership.
    void setUi(Ui *ui) { m_ui = ui; }

    // The screen showing `shown` as the window's background; a critical box
    // names the platform when it cannot give the screen's pixels. Where
    // `stale` (screen coordinates) lies on `shown`, the screen may still show
    // something that has gone, such as a closed menu: there `shown` is drawn
    // as it is now.
    bool grabScreenBackground(QWidget *shown, const QRegion &stale = QRegion());

    // The rectangle of the last selection, in window coordinates (tests).
    QRect selection() const { return QRect(origin, endPoint).normalized(); }
    QRubberBand *band() const { return rubberBand; }

    // The title of the question, the save dialog and the boxes after it.
    static QString titleText();
    // The texts of the system dialogs after a save, a refused area and a
    // failed save; each ends with how to leave the window.
    static QString exportedText();
    static QString emptyAreaText();
    static QString saveFailedText(const QString &path);

    // An area narrower or lower than this, in pixels, is refused.
    static constexpr int minimumSide = 2;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    Ui &ui();

    QRubberBand *rubberBand = nullptr;
    QPoint origin;
    QPoint endPoint;
    bool selecting = false;
    QString fileName;

    QPixmap m_background;
    Ui *m_ui = nullptr;
};
