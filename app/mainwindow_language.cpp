// The language switch: the new language applies after a restart.
#include "app/mainwindow.h"
#include "analysis/analysistools.h"
#include "can/cantools.h"
#include "core/sharedprogress.h"
#include "export/exports.h"
#include "mathtool/mathtoollauncher.h"
#include "module/moduletools.h"
#include "plot/plotview.h"
#include "recording/importflow.h"

#include "core/inisettings.h"
#include "core/translation.h"
#include "platform/processstarter.h"

#include <QCoreApplication>
#include <QMessageBox>

#include <cstdio>

// Fixed in the new language: the running program still speaks the old one.
struct MainWindow::LanguageTexts
{
    const char *code;
    const char *questionTitle;
    const char *questionText;
    const char *failureTitle; // nullptr: the translated error title
    const char *failureText;
};

namespace {

const char kEnglishFailure[] = "The file EvrinViewer.ini could not be opened. The operation has failed.";

} // namespace

void MainWindow::switchLanguage(const LanguageTexts &texts)
{
    g_iniSettings->setValue(QStringLiteral("Language"), QLatin1String(texts.code));
    storeFolderSettings();
    if (!g_iniSettings->save()) {
        const QString title = texts.failureTitle ? QString::fromLatin1(texts.failureTitle)
                                                 : translateText("Tk:Evrin-Viewer:ERROR_TITLE");
        QMessageBox::critical(this, title, QString::fromLatin1(texts.failureText), QMessageBox::Ok);
        return;
    }
    const auto answer = QMessageBox::question(this, QString::fromLatin1(texts.questionTitle),
                                              QString::fromLatin1(texts.questionText),
                                              QMessageBox::Yes | QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    // The event loop ends after this slot; run() starts the new instance once
    // this window has written its settings and is gone.
    m_restartRequested = true;
    QCoreApplication::quit();
}

bool MainWindow::restartProgram(const QStringList &arguments)
{
    const QString program = QCoreApplication::applicationFilePath();
    if (platform::processStarter().startDetached(program, arguments.mid(1)))
        return true;
    const QString text = translateText("Tk:Evrin-Viewer:RESTART_FAILED") + QLatin1Char('\n') + program;
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    QMessageBox::warning(nullptr, translateText("Tk:Evrin-Viewer:ERROR_TITLE"), text, QMessageBox::Ok);
    return false;
}

void MainWindow::on_actionEnglish_triggered()
{
    static const LanguageTexts texts{
        "ENG", "English Language",
        "The software needs to restart to apply the new settings, \n do you want to restart now?", nullptr,
        kEnglishFailure};
    switchLanguage(texts);
}

void MainWindow::on_actionGerman_triggered()
{
    static const LanguageTexts texts{
        "GER", "Deutsche Sprache",
        "Sie m\xFCssen die Software neu starten, um die Einstellung zu aktualisieren. "
        "M\xF6" "chten Sie jetzt neu starten?",
        "Fehler",
        "Die EvrinViewer.ini Datei konnte nicht ge\xF6" "ffnet werden. Die Operation war nicht erfolgreich."};
    switchLanguage(texts);
}

void MainWindow::on_actionPortuguese_triggered()
{
    static const LanguageTexts texts{
        "PTB", "Portugu\xEAs",
        "O software precisa ser reiniciado para aplicar as novas configura\xE7\xF5"
        "es, voc\xEA deseja reiniciar agora?",
        "Erro", "O arquivo EvrinViewer.ini n\xE3o p\xF4" "de ser aberto. A opera\xE7\xE3o falhou."};
    switchLanguage(texts);
}
