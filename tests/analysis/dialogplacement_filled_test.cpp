// The measurement dialogs are placed by the size they have once they hold
// values: the first mouse move (or click) over the canvas fills them without
// making them grow, so that a dialog placed beside the canvas stays beside it.
#include "toolframe.h"

#include "analysis/dialogplacement.h"
#include "core/language.h"
#include "core/translation.h"

#include <QLabel>
#include <QMouseEvent>

using analysistest::ImportedRecording;

namespace {

enum class Tool { TrackOne, TrackAll, Mean };

// A voltage and a current of large values, so that the read-outs are wide.
QByteArray table()
{
    QByteArray t = "Time;Voltage;Current\n";
    for (int i = 0; i < 400; ++i)
        t += QByteArray::number(i) + ";" + QByteArray::number(-241973100 + i * 1234567) + ";"
             + QByteArray::number((i % 7) - 3) + ".25\n";
    return t;
}

class ShownLanguage
{
public:
    explicit ShownLanguage(const char *code)
    {
        TranslationDictionary.clear();
        EXPECT_EQ(loadLanguageFile(QStringLiteral(EVRIN_DIST_DIR "/Lang/LANG_%1.txt").arg(QLatin1String(code))), 0);
        QLocale::setDefault(displayLocaleOf(QLatin1String(code)));
    }
    ~ShownLanguage()
    {
        TranslationDictionary.clear();
        QLocale::setDefault(QLocale::c());
    }
};

void sendMouse(QWidget *canvas, QEvent::Type type, QPoint pos, Qt::MouseButton button)
{
    QMouseEvent e(type, pos, canvas->mapToGlobal(pos), button,
                  type == QEvent::MouseButtonPress ? Qt::MouseButtons(button) : Qt::MouseButtons(), Qt::NoModifier);
    QApplication::sendEvent(canvas, &e);
}

} // namespace

TEST(FilledDialogPlacement, TrackingAndMeanDialogsKeepTheSizeTheyWerePlacedByInEveryLanguageAndWindowSize)
{
    const QRect room(0, 0, 1920, 1080);
    placementroom::setRoom([room](const QWidget *) { return room; });
    const QSize frameGuess(16, 40); // what placement assumes before the window manager gives a frame
    ImportedRecording recording(table());
    BoxAnswerer answerer; // the mean's charge needs its worker: no message may wait
    struct Size
    {
        QSize window;
        bool roomBeside; // a side of the canvas holds every dialog
    };
    const Size sizes[] = {{QSize(1000, 620), true}, {QSize(1400, 760), true}, {QSize(1900, 1040), false}};
    for (const char *code : {"ENG", "GER", "PTB"}) {
        ShownLanguage language(code);
        for (const Size &size : sizes) {
            for (Tool tool : {Tool::TrackOne, Tool::TrackAll, Tool::Mean}) {
                const char *toolNames[] = {"one-curve tracking", "all-curves tracking", "mean/delta"};
                SCOPED_TRACE(std::string(code) + ", window " + std::to_string(size.window.width()) + "x"
                             + std::to_string(size.window.height()) + ", " + toolNames[int(tool)]);
                ToolFrame frame; // no place of the dialog's own is known yet
                frame.window.move(0, 0);
                frame.window.resize(size.window);
                ToolFrame::settle();
                frame.open(recording.folder.path() + QStringLiteral("/Record.dat"));
                ASSERT_EQ(PlotViewProbe::table(*frame.view).count(), 2);
                frame.checkCurve(0);
                QDialog *dialog = nullptr;
                switch (tool) {
                case Tool::TrackOne:
                    frame.oneAction()->setChecked(true);
                    dialog = frame.tools->trackOneDialog();
                    break;
                case Tool::TrackAll:
                    frame.allAction()->setChecked(true);
                    dialog = frame.tools->trackAllDialog();
                    break;
                case Tool::Mean:
                    frame.mean->trigger();
                    dialog = frame.tools->meanDialog();
                    break;
                }
                ToolFrame::settle();
                ASSERT_NE(dialog, nullptr);
                const QPoint placedAt = dialog->pos();
                const QSize placedSize = dialog->size();

                // Values in: moves along the canvas, two clicks for the tools that fix an interval.
                QWidget *canvas = frame.canvas();
                for (int k = 1; k < 8; ++k) {
                    const QPoint pos(canvas->width() * k / 8, canvas->height() / 2);
                    sendMouse(canvas, QEvent::MouseMove, pos, Qt::NoButton);
                    if (tool != Tool::TrackAll && (k == 2 || k == 6)) {
                        sendMouse(canvas, QEvent::MouseButtonPress, pos, Qt::LeftButton);
                        sendMouse(canvas, QEvent::MouseButtonRelease, pos, Qt::LeftButton);
                    }
                }
                ToolFrame::settle();
                QStringList texts;
                for (const QLabel *label : dialog->findChildren<QLabel *>())
                    texts << label->text();
                const QString all = texts.join(QLatin1Char('|'));
                // The read-outs hold the times and values now.
                EXPECT_TRUE(all.contains(QStringLiteral(".:.")) || all.contains(QStringLiteral(" s|")))
                    << all.toStdString();

                // Not grown by the values: the place was chosen for this size.
                EXPECT_EQ(dialog->size(), placedSize) << all.toStdString();
                EXPECT_EQ(dialog->pos(), placedAt);
                const QRect onScreen(canvas->mapToGlobal(QPoint(0, 0)), canvas->size());
                EXPECT_EQ(placedAt, placeBeside(onScreen, dialog->size() + frameGuess, room));
                const QRect shown(dialog->pos(), dialog->size() + frameGuess);
                if (size.roomBeside)
                    EXPECT_FALSE(shown.intersects(onScreen))
                        << "dialog " << shown.x() << "," << shown.y() << " " << shown.width() << "x" << shown.height()
                        << " over the canvas " << onScreen.x() << "," << onScreen.y() << " " << onScreen.width()
                        << "x" << onScreen.height();
                EXPECT_TRUE(room.contains(shown));
            }
        }
    }
    placementroom::setRoom({});
}
