// Draws the placeholder tool-bar icons in resources/img/ (a coloured tile with
// a short label each). Build and run by hand when an icon is added:
//   g++ -fPIC scripts/make_placeholder_icons.cpp $(pkg-config --cflags --libs Qt5Gui) -o /tmp/icons
//   QT_QPA_PLATFORM=offscreen /tmp/icons resources/img
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    // The output folder is the first argument, else the current one; mkpath creates it along with
    // any missing parents.
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(dir);
    const struct { const char *file; const char *label; } icons[] = {
        {"print.png", "Pr"}, {"pdf.png", "PDF"}, {"beenden.png", "X"}, {"evrin_ico.png", "EV"},
        {"help.png", "?"}, {"graph.png", "G"}, {"folder_explorer.png", "Ex"}, {"calc.png", "fx"},
        {"excel.png", "CSV"}, {"diadem.png", "DIA"}, {"secAc.png", "s"}, {"log_icon.png", "Log"},
        {"dotLine.png", ".."}, {"marker.png", "M"}, {"erase.png", "Del"}, {"markerAll.png", "MA"},
        {"settings.png", "Cfg"}, {"english.png", "EN"}, {"german.png", "DE"}, {"portuguese.png", "PT"},
        {"prepare_sd.png", "SD"}, {"refresh.png", "R"}, {"asc.png", "ASC"}, {"moveMean.png", "RM"},
        {"mean.png", "Mn"}, {"png_icon.png", "PNG"}, {"importAndPrepare.png", "I+"}, {"online.png", "On"},
        {"configuration.png", "Cg"}, {"mathTool.jpg", "MT"}, {"multipleAxes.png", "Y"},
        {"helpPointer.png", "?>"}, {"compress.png", "Cp"}, {"support.png", "Sp"},
        {"translation.png", "L"}, {"addChan.png", "+C"}, {"centralize.png", "C0"}, {"minMax.png", "mM"},
        {"config.png", "Main"}, {"configChannels.png", "Ch"}, {"setTime.png", "Clk"}, {"info.png", "i"},
    };
    const QColor colours[] = {QColor(70, 130, 180), QColor(255, 140, 0), QColor(46, 139, 87),
                              QColor(178, 34, 34), QColor(106, 90, 205), QColor(0, 128, 128),
                              QColor(184, 134, 11), QColor(128, 0, 128)};
    int i = 0;
    for (const auto &icon : icons) {
        QImage img(32, 32, QImage::Format_ARGB32);
        // A JPEG keeps no alpha, so a tile saved as .jpg gets white corners rather than
        // transparent ones.
        img.fill(QString::fromLatin1(icon.file).endsWith(".jpg") ? Qt::white : Qt::transparent);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // Colours cycle through the eight entries in list order; for example, the ninth icon (i =
        // 8) takes 8 % 8 = 0, the first colour again.
        p.setBrush(colours[i++ % 8]);
        p.drawRoundedRect(QRectF(1, 1, 30, 30), 6, 6);
        QFont f(QStringLiteral("DejaVu Sans"));
        // Labels of three or more characters get 10-pixel text so that they fit the 30-pixel tile:
        // "CSV" is drawn at 10, "Pr" at 14.
        f.setPixelSize(qstrlen(icon.label) > 2 ? 10 : 14);
        f.setBold(true);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(QRect(0, 0, 32, 32), Qt::AlignCenter, QString::fromLatin1(icon.label));
        // The painter must end before the image is saved, so that all the drawing is in it.
        p.end();
        // The saved format follows the file's suffix, so the one .jpg entry is written as a JPEG.
        img.save(dir + QLatin1Char('/') + QLatin1String(icon.file));
    }
    // The About box's logo: a wide banner with the program's name.
    QImage logo(240, 72, QImage::Format_ARGB32);
    logo.fill(Qt::transparent);
    // The logo repeats the icon steps at banner size, using the first tile colour and a 30-pixel
    // name.
    QPainter p(&logo);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colours[0]);
    p.drawRoundedRect(QRectF(2, 2, 236, 68), 12, 12);
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(30);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, 240, 72), Qt::AlignCenter, QStringLiteral("EvrinRec"));
    p.end();
    logo.save(dir + QStringLiteral("/evrin_logo.png"));
    return 0;
}
