// Draws the math tool's images into resources/img/mathtool/. Run by hand when
// an image changes:
//   cmake --build build --target mathtool_images
//   QT_QPA_PLATFORM=offscreen build/bin/mathtool_images resources/img/mathtool
#include "store/filestore.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>
#include <cstdio>
#include <functional>

namespace {

// Set once by main from the first argument before any drawing; pathOf builds every file path from
// it.
QString g_folder;

// Joins folder and name with one slash, e.g. "resources/img/mathtool" and "run.png" give
// "resources/img/mathtool/run.png"; a folder that ends in a slash gets a second one.
QString pathOf(const char *name)
{
    return g_folder + QLatin1Char('/') + QLatin1String(name);
}

// Encodes to PNG in memory first, then hands the bytes to store::replaceUsersFile. A failure is
// only reported on stderr and the run goes on, so main still returns 0. If the encode fails, the
// write is never tried and the reason printed is empty.
void store(const QImage &image, const char *name)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QString why;
    if (!image.save(&buffer, "PNG") || !store::replaceUsersFile(pathOf(name), png, &why))
        std::fprintf(stderr, "cannot write %s %s\n", qPrintable(pathOf(name)), qPrintable(why));
}

// The result of readWhole is not checked; the sign helper in drawBlocks calls this only after
// block has just stored the same name in this run.
QImage loaded(const char *name)
{
    QByteArray png;
    store::readWhole(pathOf(name), &png, store::Reach::UsersFile);
    return QImage::fromData(png, "PNG");
}

// Each image starts as a transparent ARGB32 canvas, so only what draw paints is opaque.
void save(const char *name, int w, int h, const std::function<void(QPainter &)> &draw)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        draw(p);
    }
    store(image, name);
}

// A block as the tool box shows it: a framed square with its sign.
void block(const char *name, const QColor &fill, const QString &sign, bool wide = false)
{
    // Both frames are centred on the 42x42 canvas: the square is 4.5 + 33/2 = 21 and the wide one
    // is 1.5 + 39/2 = 21 across and 6.5 + 29/2 = 21 down.
    save(name, 42, 42, [&](QPainter &p) {
        const QRectF r = wide ? QRectF(1.5, 6.5, 39, 29) : QRectF(4.5, 4.5, 33, 33);
        p.setPen(QPen(QColor(40, 40, 40), 2));
        p.setBrush(fill);
        p.drawRoundedRect(r, 3, 3);
        QFont f(QStringLiteral("DejaVu Sans"));
        f.setBold(true);
        // Signs longer than two characters get the smaller font: "OUT" is drawn at 11 px, while
        // "IN", "Ah" and "M" are drawn at 15 px.
        f.setPixelSize(sign.size() > 2 ? 11 : 15);
        p.setFont(f);
        p.setPen(Qt::black);
        p.drawText(r, Qt::AlignCenter, sign);
    });
}

// Glyphs share the blocks' 42x42 size.
void glyph(const char *name, const std::function<void(QPainter &)> &draw)
{
    save(name, 42, 42, draw);
}

void letter(const char *name, const QString &text, bool bold, bool italic, bool underline)
{
    // The letter is centred on the whole canvas; textpointer.png reuses a bold "A".
    glyph(name, [&](QPainter &p) {
        QFont f(QStringLiteral("DejaVu Serif"));
        f.setPixelSize(30);
        f.setBold(bold);
        f.setItalic(italic);
        f.setUnderline(underline);
        p.setFont(f);
        p.setPen(Qt::black);
        p.drawText(QRectF(0, 0, 42, 42), Qt::AlignCenter, text);
    });
}

// A polygon as a path: moved to the first corner, lines to the others, closed.
QPainterPath closedPath(std::initializer_list<QPointF> corners)
{
    // Needs at least one corner: the first is dereferenced without a check.
    QPainterPath path;
    path.moveTo(*corners.begin());
    for (auto c = corners.begin() + 1; c != corners.end(); ++c)
        path.lineTo(*c);
    path.closeSubpath();
    return path;
}

QPainterPath pointerPath()
{
    // An arrow pointer with its tip at (12, 6), drawn through seven corners.
    return closedPath({{12, 6}, {12, 34}, {19, 27}, {24, 38}, {29, 36}, {24, 25}, {33, 25}});
}

// The blocks of the tool box, with the operators drawn as strokes: text signs
// blur when the tool box scales them down.
void drawBlocks()
{
    // Each group of blocks has one fill: the Ah, W, Wh, M, R and E blocks all share the calc
    // colour.
    const QColor in(170, 210, 255), calc(255, 230, 160), op(200, 240, 190), konst(230, 200, 255), out(255, 190, 180);
    block("input.png", in, QStringLiteral("IN"));
    block("ampereHour.png", calc, QStringLiteral("Ah"));
    block("power.png", calc, QStringLiteral("W"));
    block("energy.png", calc, QStringLiteral("Wh"));
    block("mean.png", calc, QStringLiteral("M"));
    block("rollMean.png", calc, QStringLiteral("R"));
    block("effectRes.png", calc, QStringLiteral("E"));
    // The operator blocks are stored wide and without text; their signs are stroked onto the
    // stored files below.
    block("sum.png", op, QString(), true);
    block("mult.png", op, QString(), true);
    block("div.png", op, QString(), true);
    // Reads the stored image back, paints the strokes over it and stores it again, so a name must
    // already have been written by block before its sign is drawn.
    const auto sign = [](const char *name, const std::function<void(QPainter &)> &strokes) {
        QImage image = loaded(name);
        {
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(Qt::black, 4, Qt::SolidLine, Qt::RoundCap));
            p.setBrush(Qt::black);
            strokes(p);
        }
        store(image, name);
    };
    // A plus centred at (21, 21) with arms reaching 8 px each way.
    sign("sum.png", [](QPainter &p) {
        p.drawLine(QPointF(21, 13), QPointF(21, 29));
        p.drawLine(QPointF(13, 21), QPointF(29, 21));
    });
    sign("mult.png", [](QPainter &p) {
        p.drawLine(QPointF(15, 15), QPointF(27, 27));
        p.drawLine(QPointF(27, 15), QPointF(15, 27));
    });
    sign("div.png", [](QPainter &p) {
        p.drawLine(QPointF(12, 21), QPointF(30, 21));
        // With the pen off, the dots are filled by the brush alone: radius 2.6 px, 7 px above and
        // below the bar.
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(21, 14), 2.6, 2.6);
        p.drawEllipse(QPointF(21, 28), 2.6, 2.6);
    });
    block("const.png", konst, QStringLiteral("k"));
    block("output.png", out, QStringLiteral("OUT"));
}

// Two squares, the blue one in front or behind.
std::function<void(QPainter &)> stacked(bool front)
{
    // With front true, the blue brush goes to the square drawn last at (16, 16), which shows it in
    // front; with false, the first square, drawn behind, is blue.
    return [front](QPainter &p) {
        p.setPen(QPen(Qt::black, 1.5));
        const QRectF back(6, 6, 20, 20), top(16, 16, 20, 20);
        p.setBrush(front ? QColor(200, 200, 200) : QColor(70, 130, 220));
        p.drawRect(back);
        p.setBrush(front ? QColor(70, 130, 220) : QColor(200, 200, 200));
        p.drawRect(top);
    };
}

// Run, order, delete and the file commands.
void drawCommandGlyphs()
{
    glyph("run.png", [](QPainter &p) {
        const QPainterPath tri = closedPath({{12, 7}, {35, 21}, {12, 35}});
        p.setPen(QPen(QColor(20, 100, 20), 2));
        p.setBrush(QColor(60, 180, 60));
        p.drawPath(tri);
    });
    glyph("bringtofront.png", stacked(true));
    glyph("sendtoback.png", stacked(false));
    glyph("delete.png", [](QPainter &p) {
        p.setPen(QPen(QColor(200, 30, 30), 6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(10, 10), QPointF(32, 32));
        p.drawLine(QPointF(32, 10), QPointF(10, 32));
    });
    glyph("open.png", [](QPainter &p) {
        p.setPen(QPen(QColor(120, 90, 20), 1.5));
        p.setBrush(QColor(240, 200, 90));
        p.drawRect(QRectF(5, 12, 32, 22));
        p.setBrush(QColor(250, 220, 120));
        const QPainterPath flap = closedPath({{5, 34}, {11, 18}, {39, 18}, {37, 34}});
        p.drawPath(flap);
    });
    glyph("save.png", [](QPainter &p) {
        p.setPen(QPen(QColor(20, 40, 90), 1.5));
        p.setBrush(QColor(60, 90, 170));
        p.drawRect(QRectF(6, 6, 30, 30));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(11, 6, 20, 11));
        p.setBrush(QColor(200, 200, 200));
        p.drawRect(QRectF(11, 23, 20, 13));
    });
    glyph("close.png", [](QPainter &p) {
        p.setPen(QPen(QColor(90, 90, 90), 1.5));
        p.setBrush(QColor(230, 230, 230));
        p.drawRect(QRectF(8, 5, 20, 32));
        p.setPen(QPen(QColor(200, 30, 30), 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(22, 21), QPointF(38, 21));
        p.drawLine(QPointF(32, 15), QPointF(38, 21));
        p.drawLine(QPointF(32, 27), QPointF(38, 21));
    });
}

// Fill, line colour, grid and the two pointers of the scene's tool bar.
void drawSceneGlyphs()
{
    glyph("floodfill.png", [](QPainter &p) {
        p.setPen(QPen(Qt::black, 1.5));
        p.setBrush(QColor(220, 220, 220));
        const QPainterPath bucket = closedPath({{8, 18}, {22, 6}, {36, 20}, {22, 34}});
        p.drawPath(bucket);
        p.setBrush(QColor(40, 120, 220));
        p.drawEllipse(QRectF(30, 26, 8, 12));
    });
    glyph("linecolor.png", [](QPainter &p) {
        p.setPen(QPen(Qt::black, 4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(7, 35), QPointF(35, 7));
    });
    glyph("gridIcon.png", [](QPainter &p) {
        p.setPen(QPen(QColor(90, 90, 90), 1));
        // Lines at 6, 12, … 36 give six lines each way, a 5 by 5 grid of 6 px cells.
        for (int i = 6; i <= 36; i += 6) {
            p.drawLine(QPointF(i, 6), QPointF(i, 36));
            p.drawLine(QPointF(6, i), QPointF(36, i));
        }
    });
    glyph("pointer.png", [](QPainter &p) {
        p.setPen(QPen(Qt::black, 1.5));
        p.setBrush(Qt::white);
        p.drawPath(pointerPath());
    });
    glyph("linepointer.png", [](QPainter &p) {
        p.setPen(QPen(Qt::black, 2.5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(7, 35), QPointF(33, 9));
        const QPainterPath head = closedPath({{36, 6}, {24, 10}, {32, 18}});
        p.setBrush(Qt::black);
        p.drawPath(head);
    });
}

// The scene's backgrounds.
void drawBackgrounds()
{
    // A 20 px tile; with antialiasing off, the 1 px lines fill exactly row 0 and column 0, so
    // tiles laid side by side give a 20 px grid.
    save("grid.png", 20, 20, [](QPainter &p) {
        p.fillRect(QRect(0, 0, 20, 20), Qt::white);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(QColor(215, 220, 230));
        p.drawLine(0, 0, 19, 0);
        p.drawLine(0, 0, 0, 19);
    });
    // A plain white tile, the background without a grid.
    save("null.png", 20, 20, [](QPainter &p) { p.fillRect(QRect(0, 0, 20, 20), Qt::white); });
}

} // namespace

int main(int argc, char **argv)
{
    // The application object is made before any QImage is painted, since QPainter's text drawing
    // needs it.
    QGuiApplication app(argc, argv);
    // The folder argument is required; without it nothing is drawn and the exit code is 1.
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 1;
    }
    g_folder = QString::fromLocal8Bit(argv[1]);

    // drawBlocks writes and re-reads its own files; the later calls only write new names, so their
    // order among themselves does not matter.
    drawBlocks();
    letter("bold.png", QStringLiteral("B"), true, false, false);
    letter("italic.png", QStringLiteral("I"), false, true, false);
    letter("underline.png", QStringLiteral("U"), false, false, true);
    letter("textpointer.png", QStringLiteral("A"), true, false, false);
    drawCommandGlyphs();
    drawSceneGlyphs();
    drawBackgrounds();
    return 0;
}
