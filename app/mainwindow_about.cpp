// The About box and the remote-support command.
#include "app/mainwindow.h"
#include "core/sharedprogress.h"

#include "core/inisettings.h"
#include "core/translation.h"
#include "platform/processstarter.h"

#include "evrin_buildversion.h"

#include <QDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QVBoxLayout>

namespace {

// The maker's contact links of this installation.
const char kContactLinks[] =
    "<a href=\"mailto:support@evrin-rec.example?subject=Evrin-Viewer%20support"
    "&body=Dear%20Evrin%20support%20team,\">support@evrin-rec.example</a>"
    "<br><a href=\"https://www.evrin-rec.example\">www.evrin-rec.example</a>";

// Installed beside the program; never a path from the settings.
const char kOnlineSupportClient[] = "/OnlineSupport/evrin-remote-support";

} // namespace

QString MainWindow::aboutText()
{
    const QString configVersion = g_iniSettings ? g_iniSettings->configVersion() : QString();
    const QString descVersion = g_iniSettings ? g_iniSettings->descVersion() : QString();
    // The build's version, as the package has it: two builds of one release differ.
    QString text = tk("Tk:Evrin-Viewer:EVRIN_VIEWER") + QStringLiteral(" v" EVRIN_PACKAGE_VERSION)
        + QStringLiteral("\nDesc-Version: ") + configVersion
        + (descVersion.isEmpty() ? QString() : QLatin1Char('(') + descVersion + QLatin1Char(')'))
        + QStringLiteral("\n\n") + tk("Tk:Evrin-Viewer:ABOUT_COPYRIGHT")
        + QStringLiteral("\n\n") + tk("Tk:Evrin-Viewer:ABOUT_EVRIN_MSG_2")
        + QStringLiteral("\n\n") + tk("Tk:Evrin-Viewer:ABOUT_EVRIN_MSG_3") + QLatin1Char('\n');
    for (const char *key : {"Tk:Evrin-Viewer:ABOUT_EVRIN_MSG_4", "Tk:Evrin-Viewer:ABOUT_EVRIN_MSG_5",
                            "Tk:Evrin-Viewer:ABOUT_EVRIN_MSG_6", "Tk:Evrin-Viewer:ABOUT_EVRIN_MSG_7"})
        text += QLatin1Char('\n') + tk(key);
    return text;
}

void MainWindow::on_actionAbout_triggered()
{
    QDialog box(this);
    box.setObjectName(QStringLiteral("aboutBox"));
    box.setWindowTitle(tk("Tk:Evrin-Viewer:MENU_HELP_ABOUT_STATUS_TIP") + QLatin1String(kVersionSuffix));

    auto *logo = new QLabel(&box);
    logo->setObjectName(QStringLiteral("aboutLogo"));
    logo->setPixmap(QPixmap(QStringLiteral(":/img/img/evrin_logo.png")));

    auto *text = new QLabel(&box);
    text->setObjectName(QStringLiteral("aboutText"));
    text->setTextFormat(Qt::PlainText);
    // The box has a fixed width: long lines wrap instead of being cut at its edge.
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    text->setText(aboutText());

    auto *links = new QLabel(&box);
    links->setObjectName(QStringLiteral("aboutLinks"));
    links->setTextFormat(Qt::RichText);
    links->setText(QLatin1String(kContactLinks));
    links->setOpenExternalLinks(true);

    auto *layout = new QVBoxLayout(&box);
    layout->addWidget(logo, 0, Qt::AlignHCenter);
    layout->addWidget(text); // the whole width, so that it wraps there
    layout->addWidget(links, 0, Qt::AlignHCenter);
    // 500 x 450, higher only where a language's wrapped text needs more.
    box.setFixedSize(500, qMax(450, layout->totalHeightForWidth(500)));

    box.exec();
}

QString MainWindow::onlineSupportClientPath() const
{
    return m_applicationFolder + QLatin1String(kOnlineSupportClient);
}

void MainWindow::on_actionOnlineSupport_triggered()
{
    const QString client = onlineSupportClientPath();
    const QFileInfo info(client);
    if (!info.isFile() || !info.isExecutable()) {
        QMessageBox::warning(this, tk("Tk:Evrin-Viewer:ERROR_TITLE"),
                             tk("Tk:Evrin-Viewer:ONLINE_SUPPORT_MISSING") + QLatin1Char('\n') + client);
        return;
    }
    if (!platform::processStarter().startDetached(client, {}))
        QMessageBox::warning(this, tk("Tk:Evrin-Viewer:ERROR_TITLE"),
                             tk("Tk:Evrin-Viewer:ONLINE_SUPPORT_FAILED") + QLatin1Char('\n') + client);
}
