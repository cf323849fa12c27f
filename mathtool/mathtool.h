#pragma once

#include <QMainWindow>
#include <QString>

class IniSettings;

// The block-diagram calculator: a top-level window of its own, made hidden at
// start-up and shown by the math tool action.
class MathTool : public QMainWindow
{
    Q_OBJECT
public:
    MathTool(IniSettings *settings, const QString &applicationFolder, QWidget *parent = nullptr);
    ~MathTool() override;

    // Stores the window geometry and the two folders, then saves the settings.
    void saveWindowSettings();

    QString savePath() const { return m_savePath; }
    QString openPath() const { return m_openPath; }

signals:
    void requestCurvesInfo();
    void calcResultDone(int);

private:
    IniSettings *m_settings;
    QString m_applicationFolder;
    QString m_savePath;
    QString m_openPath;
};
