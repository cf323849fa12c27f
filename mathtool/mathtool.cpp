#include "mathtool/mathtool.h"

#include "app/inisettings.h"

MathTool::MathTool(IniSettings *settings, const QString &applicationFolder, QWidget *parent)
    : QMainWindow(parent)
    , m_settings(settings)
    , m_applicationFolder(applicationFolder)
{
    if (!m_settings)
        return;
    const auto number = [this](const char *key) {
        return m_settings->pathValue(QLatin1String(key)).toInt();
    };
    const int w = number("MathToolWinW");
    const int h = number("MathToolWinH");
    if (w > 0 && h > 0)
        setGeometry(number("MathToolWinX"), number("MathToolWinY"), w, h);
    m_savePath = m_settings->pathValue(QStringLiteral("MathToolSavePath"));
    m_openPath = m_settings->pathValue(QStringLiteral("MathToolOpenPath"));
}

MathTool::~MathTool() = default;

void MathTool::saveWindowSettings()
{
    if (!m_settings)
        return;
    const QRect g = geometry();
    m_settings->setValue(QStringLiteral("MathToolWinX"), QString::number(g.x()));
    m_settings->setValue(QStringLiteral("MathToolWinY"), QString::number(g.y()));
    m_settings->setValue(QStringLiteral("MathToolWinW"), QString::number(g.width()));
    m_settings->setValue(QStringLiteral("MathToolWinH"), QString::number(g.height()));
    m_settings->setValue(QStringLiteral("MathToolSavePath"), m_savePath);
    m_settings->setValue(QStringLiteral("MathToolOpenPath"), m_openPath);
    m_settings->save();
}
