// The language switch: the new language applies after a restart.
#include "app/mainwindow.h"
#include "core/sharedprogress.h"

#include "core/inisettings.h"
#include "core/language.h"
#include "core/translation.h"
#include "platform/processstarter.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>

#include <cstdio>

// Fixed in the new language: the running program still speaks the old one.
struct MainWindow::LanguageTexts
{
    Language language;
    const char *questionTitle;
    const char *questionText;
    const char *failureTitle;
    const char *failureText;
    // Qt's own button texts are those of the language in use: the question
    // names its answers in its own language.
    const char *yes;
    const char *no;
};

namespace {

const char kEnglishFailure[] = "The file EvrinViewer.ini could not be opened. The operation has failed.";

} // namespace

void MainWindow::switchLanguage(const LanguageTexts &texts)
{
    // Recorded even when it is the language in use: the file may lack the
    // key (English stood in), name a language the program does not have, or
    // hold another window's later choice. Already there, nothing is written.
    const QString code = languageCode(texts.language);
    const bool inUse = m_languageInUse == code;
    g_iniSettings->recordValue(QStringLiteral("Language"), code);
    storeFolderSettings();
    if (!g_iniSettings->save()) {
        // In the new language too: the whole box speaks one language; the
        // file and the system's reason follow as they are.
        const QString title = QString::fromLatin1(texts.failureTitle);
        QMessageBox::critical(this, title,
                              QString::fromLatin1(texts.failureText) + QLatin1Char('\n') + g_iniSettings->errorString(),
                              QMessageBox::Ok);
        return;
    }
    // The language in use needs no restart.
    if (inUse)
        return;
    // Buttons of its own: Qt would name (and rename) its standard ones in the
    // language in use.
    QMessageBox question(QMessageBox::Question, QString::fromLatin1(texts.questionTitle),
                         QString::fromLatin1(texts.questionText), QMessageBox::NoButton, this);
    QPushButton *yes = question.addButton(QString::fromLatin1(texts.yes), QMessageBox::YesRole);
    QPushButton *no = question.addButton(QString::fromLatin1(texts.no), QMessageBox::NoRole);
    question.setDefaultButton(yes);
    question.setEscapeButton(no);
    question.exec();
    if (question.clickedButton() != yes)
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
        Language::English, "English Language",
        "The software needs to restart to apply the new settings, \n do you want to restart now?", "Error",
        kEnglishFailure, "&Yes", "&No"};
    switchLanguage(texts);
}

void MainWindow::on_actionGerman_triggered()
{
    static const LanguageTexts texts{
        Language::German, "Deutsche Sprache",
        "Sie m\xFCssen die Software neu starten, um die Einstellung zu aktualisieren. "
        "M\xF6" "chten Sie jetzt neu starten?",
        "Fehler",
        "Die EvrinViewer.ini Datei konnte nicht ge\xF6" "ffnet werden. Die Operation war nicht erfolgreich.",
        "&Ja", "&Nein"};
    switchLanguage(texts);
}

void MainWindow::on_actionPortuguese_triggered()
{
    static const LanguageTexts texts{
        Language::Portuguese, "Portugu\xEAs",
        "O software precisa ser reiniciado para aplicar as novas configura\xE7\xF5"
        "es, voc\xEA deseja reiniciar agora?",
        "Erro", "O arquivo EvrinViewer.ini n\xE3o p\xF4" "de ser aberto. A opera\xE7\xE3o falhou.",
        "&Sim", "&N\xE3o"};
    switchLanguage(texts);
}
