/*
 * These tests drive TransWindow, a window over a frozen screen picture where a left-button drag
 * marks a rectangle, through synthetic mouse events. On release the area is copied to the
 * clipboard, and the window then asks, through its replaceable Ui, whether to save it as a PNG.
 * ScriptedUi replaces those questions and dialogs with scripted answers and counts each call, so
 * the tests can check what was asked, in which order and how often. The fixture gives every test a
 * fresh 400x300 window with a checkerboard background and an empty clipboard. Other tests cover
 * the real message boxes, answered by BoxAnswerer, screen grabbing through a swappable grabber,
 * and the window's override cursor.
 */
#include "plot/transwindow.h"

#include "core/translation.h"
#include "platform/screengrab.h"
#include "common/testutil.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QMessageBox>
#include <QMouseEvent>
#include <QRubberBand>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// save is the answer given to the question; file is what the save dialog returns, and the tests
// use an empty file to stand for a cancelled dialog.
class ScriptedUi : public TransWindow::Ui
{
public:
    bool save = false;
    QString file;
    int questions = 0;
    int fileDialogs = 0;
    int exportedCount = 0;
    QStringList failed;
    QString startPath;

    bool askSave() override
    {
        ++questions;
        return save;
    }
    // The start path is kept so tests can check that the dialog opens at the window's current file
    // name; the filter is checked on every call.
    QString saveFileName(QWidget *, const QString &, const QString &start, const QString &filter) override
    {
        ++fileDialogs;
        startPath = start;
        EXPECT_EQ(filter, QStringLiteral("PNG (*.png)"));
        return file;
    }
    void exported() override { ++exportedCount; }
    void emptyArea() override { ++emptyAreas; }
    void saveFailed(const QString &path) override { failed << path; }
    int emptyAreas = 0;
};

// Squares are 10 pixels wide, and the parity of x/10 + y/10 picks one of two colours. For example,
// (10,10) gives 2, which is even, and (25,10) gives 3, which is odd, so they differ. Copied pixels
// therefore reveal which source offset they came from.
QPixmap checkerboard()
{
    QImage img(400, 300, QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            img.setPixel(x, y, ((x / 10 + y / 10) % 2) ? 0xff2040a0 : 0xffe0e020);
    return QPixmap::fromImage(img);
}

struct TransWindowTest : ::testing::Test
{
    void SetUp() override
    {
        w = std::make_unique<TransWindow>(nullptr);
        // The Ui is set before any event, so no real dialog can open during the drag.
        w->setUi(&ui);
        w->setBackground(checkerboard());
        w->resize(400, 300);
        w->show();
        // A clipboard image left by an earlier test would otherwise pass the clipboard checks.
        QApplication::clipboard()->clear();
    }
    void drag(QPoint from, QPoint to)
    {
        QTest::mousePress(w.get(), Qt::LeftButton, {}, from);
        move(to);
        QTest::mouseRelease(w.get(), Qt::LeftButton, {}, to);
    }

    void move(QPoint to)
    {
        // The move event carries LeftButton in its buttons, so the window sees a drag in progress;
        // sendEvent delivers it synchronously, before the release that follows.
        QMouseEvent e(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w.get(), &e);
    }

    ScriptedUi ui;
    std::unique_ptr<TransWindow> w;
};

// Answers every message box shown with Ok, and keeps its text.
struct BoxAnswerer
{
    QStringList seen;
    QTimer timer;
    BoxAnswerer()
    {
        // A modal box runs its own event loop, in which this 5 ms timer still fires, so the box is
        // found among the top-level widgets and closed with Ok. That lets the call that showed it
        // return.
        QObject::connect(&timer, &QTimer::timeout, [this] {
            for (QWidget *top : QApplication::topLevelWidgets()) {
                auto *box = qobject_cast<QMessageBox *>(top);
                if (box && box->isVisible()) {
                    seen << box->text();
                    box->done(QMessageBox::Ok);
                }
            }
        });
        timer.start(5);
    }
};

} // namespace

TEST_F(TransWindowTest, DiscardStillPutsTheAreaOnTheClipboard)
{
    // With the save question answered no, the file dialog must never open, yet the area still goes
    // to the clipboard.
    drag({100, 100}, {10, 10});   // lower right to upper left
    EXPECT_EQ(ui.questions, 1);
    EXPECT_EQ(ui.fileDialogs, 0);
    // The selection is normalised whichever way the drag went, and both corners are inside it, so
    // its size is 100 - 10 + 1 = 91 each way.
    EXPECT_EQ(w->selection(), QRect(QPoint(10, 10), QPoint(100, 100)));
    const QImage clip = QApplication::clipboard()->image();
    ASSERT_EQ(clip.size(), QSize(91, 91));
    // The frozen screen, not an empty window: the pixel at window (10,10).
    EXPECT_EQ(clip.pixel(0, 0), checkerboard().toImage().pixel(10, 10));
    EXPECT_EQ(clip.pixel(15, 0), checkerboard().toImage().pixel(25, 10));
    ASSERT_NE(w->band(), nullptr);
    // After release the band is hidden but kept, not destroyed.
    EXPECT_FALSE(w->band()->isVisible());
}

TEST_F(TransWindowTest, BandFollowsTheMouseAndIsMadeOnce)
{
    QTest::mousePress(w.get(), Qt::LeftButton, {}, {200, 150});
    QRubberBand *band = w->band();
    ASSERT_NE(band, nullptr);
    move({150, 100});
    // The band spans from the move point to the press point, normalised, and follows each later
    // move.
    EXPECT_EQ(band->geometry(), QRect(QPoint(150, 100), QPoint(200, 150)));
    move({250, 180});
    EXPECT_EQ(band->geometry(), QRect(QPoint(200, 150), QPoint(250, 180)));
    QTest::mouseRelease(w.get(), Qt::LeftButton, {}, {250, 180});
    drag({10, 10}, {20, 20});
    // A second drag reuses the same band object, and each completed drag asks the question once.
    EXPECT_EQ(w->band(), band);
    EXPECT_EQ(ui.questions, 2);
}

TEST_F(TransWindowTest, SaveWritesAPngAndKeepsTheName)
{
    QTemporaryDir tmp;
    ui.save = true;
    ui.file = tmp.filePath(QStringLiteral("a.png"));
    w->setFileName(QStringLiteral("/start/here.png"));
    drag({10, 10}, {100, 100});
    // The dialog starts at the name set before the drag, and a successful write replaces the
    // window's file name with the chosen file.
    EXPECT_EQ(ui.startPath, QStringLiteral("/start/here.png"));
    EXPECT_EQ(ui.exportedCount, 1);
    EXPECT_EQ(w->getFileName(), ui.file);
    QImage saved;
    ASSERT_TRUE(saved.load(ui.file, "png"));
    EXPECT_EQ(saved.size(), QSize(91, 91));

    // Cancelling the file dialog keeps the name and says nothing.
    ui.file.clear();
    drag({10, 10}, {50, 50});
    EXPECT_EQ(w->getFileName(), tmp.filePath(QStringLiteral("a.png")));
    EXPECT_EQ(ui.exportedCount, 1);

    // A file that cannot be written is reported, never called exported.
    ui.file = tmp.filePath(QStringLiteral("no/such/folder/b.png"));
    // A path in a folder that does not exist makes the write fail; the failure goes to saveFailed,
    // and the file name stays the last one written.
    drag({10, 10}, {50, 50});
    EXPECT_EQ(ui.failed, QStringList{ui.file});
    EXPECT_EQ(ui.exportedCount, 1);
    EXPECT_EQ(w->getFileName(), tmp.filePath(QStringLiteral("a.png")));
}

TEST_F(TransWindowTest, ReleaseWithoutPressDoesNothingAndTheCursorStackBalances)
{
    // A release with no press before it asks nothing and does not create a band.
    QTest::mouseRelease(w.get(), Qt::LeftButton, {}, {50, 50});
    EXPECT_EQ(ui.questions, 0);
    EXPECT_EQ(w->band(), nullptr);
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    // The cross cursor is already pushed once the window exists; after the window is destroyed no
    // override cursor remains, so pushes and pops match.
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::CrossCursor);
    drag({10, 10}, {20, 20});
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::CrossCursor);
    w.reset();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(TransWindowScreen, ScreenIsTakenThroughThePlatformOrRefusedWithAMessage)
{
    // The offscreen platform has no pixels to give.
    QPixmap shot;
    QString reason;
    // On a platform with no screen to read, the system grabber fails and reports the platform name
    // as its reason.
    EXPECT_FALSE(platform::SystemScreenGrabber().grabScreenOf(nullptr, &shot, &reason));
    EXPECT_EQ(reason, QGuiApplication::platformName());

    platform::FixedScreenGrabber refusing{QPixmap()};
    platform::setScreenGrabber(&refusing);
    TransWindow w(nullptr);
    BoxAnswerer boxes;
    const QStringList &seen = boxes.seen;
    // A grabber that gives a null pixmap makes grabScreenBackground return false and show exactly
    // one message box.
    EXPECT_FALSE(w.grabScreenBackground(nullptr));
    ASSERT_EQ(seen.size(), 1);
    EXPECT_TRUE(seen.at(0).endsWith(QStringLiteral("(test)")));

    platform::FixedScreenGrabber giving{checkerboard()};
    platform::setScreenGrabber(&giving);
    EXPECT_TRUE(w.grabScreenBackground(nullptr));
    // The grabber is reset so that later tests get the default, and the count still at one shows
    // that a successful grab shows no box.
    platform::setScreenGrabber(nullptr);
    EXPECT_EQ(seen.size(), 1);
}

TEST_F(TransWindowTest, AClickWithoutADragIsRefusedAndTakesNothing)
{
    QTemporaryDir tmp;
    ui.save = true;
    ui.file = tmp.filePath(QStringLiteral("click.png"));
    struct Case { QPoint from, to; };
    // Width and height count both end pixels, so a drag from (10,10) to (10,80) is 1 pixel wide
    // and is refused like a plain click.
    const Case refused[] = {{{50, 50}, {50, 50}},    // a click
                            {{10, 10}, {10, 80}},    // one pixel wide
                            {{10, 80}, {90, 80}}};   // one pixel high
    for (const Case &c : refused) {
        drag(c.from, c.to);
        EXPECT_FALSE(w->band()->isVisible());
    }
    // Each refused area calls emptyArea once and asks no question, and it leaves neither a
    // clipboard image nor a file.
    EXPECT_EQ(ui.emptyAreas, 3);
    EXPECT_EQ(ui.questions, 0);
    EXPECT_EQ(ui.fileDialogs, 0);
    EXPECT_TRUE(QApplication::clipboard()->image().isNull());
    EXPECT_FALSE(QFile::exists(ui.file));
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::CrossCursor);

    // Two pixels each way are an area.
    drag({10, 10}, {11, 11});
    // From (10,10) to (11,11) spans 2x2 pixels, so it is accepted; with save set, the file is
    // written with that size.
    EXPECT_EQ(ui.emptyAreas, 3);
    EXPECT_EQ(ui.exportedCount, 1);
    QImage saved;
    ASSERT_TRUE(saved.load(ui.file, "png"));
    EXPECT_EQ(saved.size(), QSize(2, 2));
}

// The disk full while the picture is written: the message names the file,
// the former picture stays whole and nothing else is left beside it.
TEST_F(TransWindowTest, AFullDiskKeepsTheFormerPicture)
{
    // Noise, so that the picture is large and no write of it succeeds.
    QImage noise(400, 300, QImage::Format_RGB32);
    quint32 seed = 12345;
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, 0xff000000u | ((seed = seed * 1664525u + 1013904223u) >> 8));
    w->setBackground(QPixmap::fromImage(noise));
    QTemporaryDir tmp;
    ui.save = true;
    ui.file = tmp.filePath(QStringLiteral("area.png"));
    {
        QFile former(ui.file);
        ASSERT_TRUE(former.open(QIODevice::WriteOnly));
        former.write("former picture");
    }
    {
        // The limit applies only inside this block, so the checks below read the file without it.
        testutil::FileSizeLimit full(64);
        drag({10, 10}, {200, 150});
    }
    EXPECT_EQ(ui.failed, QStringList{ui.file});
    EXPECT_EQ(ui.exportedCount, 0);
    QFile kept(ui.file);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("former picture"));
    // Hidden files are listed too, so any file left beside area.png after the failed write would
    // show up here.
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("area.png")});
}

// A style sheet of the window reached the file dialog opened over it and
// painted its background transparent, which showed black.
TEST_F(TransWindowTest, TheSaveDialogOverTheWindowPaintsItsOwnBackground)
{
    auto picture = [](QWidget *parent) {
        // The non-native dialog is drawn by Qt widgets, so the parent's styling reaches it and the
        // grab shows it.
        QFileDialog dialog(parent, QStringLiteral("Save"), QDir::tempPath(), QStringLiteral("PNG (*.png)"));
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.resize(500, 360);
        return dialog.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    };
    const QImage over = picture(w.get());
    const QImage alone = picture(nullptr);
    // Margins of the dialog: its background, as on a dialog of no window.
    for (const QPoint &pt : {QPoint(2, 2), QPoint(2, 357), QPoint(115, 300)}) {
        EXPECT_EQ(qAlpha(over.pixel(pt)), 255) << pt.x() << "," << pt.y();
        // A margin pixel must be opaque and equal to the same pixel of a dialog that has no
        // parent.
        EXPECT_EQ(over.pixel(pt), alone.pixel(pt)) << pt.x() << "," << pt.y();
    }
}

// The window stays open, unseen behind the boxes, after every rectangle:
// each box that ends one tells how to leave it.
TEST_F(TransWindowTest, EveryBoxAfterARectangleTellsThatEscapeEndsTheWindow)
{
    // The dictionary is saved, cleared and filled from the English file so that the texts are
    // compared as translated; it is put back after the drag.
    const TranslationTable former = TranslationDictionary;
    TranslationDictionary.clear();
    ASSERT_EQ(loadLanguageFile(QStringLiteral(EVRIN_DIST_DIR "/Lang/LANG_ENG.txt")), 0);
    const QString hint = QStringLiteral("press Escape to end it.");
    EXPECT_TRUE(TransWindow::exportedText().startsWith(tk("Tk:Evrin-Viewer:FILE_EXPORTED")));
    EXPECT_TRUE(TransWindow::emptyAreaText().startsWith(tk("Tk:Evrin-Viewer:EXPORT_AREA_EMPTY")));
    EXPECT_TRUE(TransWindow::saveFailedText(QStringLiteral("/x/a.png")).contains(QStringLiteral("/x/a.png")));
    for (const QString &text : {TransWindow::exportedText(), TransWindow::emptyAreaText(),
                                TransWindow::saveFailedText(QStringLiteral("/x/a.png"))})
        EXPECT_TRUE(text.endsWith(hint)) << text.toStdString();

    // The system's box after a refused area shows it.
    w->setUi(nullptr);
    BoxAnswerer boxes;
    const QStringList &seen = boxes.seen;
    drag({50, 50}, {50, 50});
    boxes.timer.stop();
    // The expected text is taken before the dictionary is restored, because it depends on the
    // loaded translation.
    const QString expected = TransWindow::emptyAreaText();
    TranslationDictionary = former;
    EXPECT_EQ(seen, QStringList{expected});
    EXPECT_TRUE(w->isVisible()) << "the window stays for the next rectangle";
}
