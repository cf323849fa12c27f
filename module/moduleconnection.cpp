#include "module/moduleconnection.h"

#include "core/regstrings.h"
#include "module/tomax_client.h"
#include "module/tomaxtext.h"
#include "platform/paths.h"

#include <QDir>

QString descriptionFolder()
{
    return platform::nativePath(regDescriptionPath.getValue());
}

QString findDescriptionFile(const QString &folder, unsigned signature)
{
    const QString pattern = QStringLiteral("0x%1_*.tmf").arg(QStringLiteral("%1").arg(signature, 8, 16, QLatin1Char('0')).toUpper());
    // Windows matches file names without regard to case; the name order makes
    // the choice the same on every file system.
    const QDir dir(platform::nativePath(folder));
    const QStringList names = dir.entryList({pattern}, QDir::Files, QDir::Name);
    for (const QString &name : names) {
        const QByteArray rest = name.mid(11).toLatin1();
        long long number = 0;
        if (!tomaxtext::scanInteger(rest.constData(), 10, &number))
            number = 0;
        if (number == 0)
            return dir.filePath(name);
    }
    return QString();
}

int ConnectAndLoadDescription(ToMaX_Client *client, int port, std::wstring descriptionFolder)
{
    if (!client)
        return 5;
    client->Close();
    if (client->Connect(port) != 0)
        return 5;
    const int signatureResult = client->GetSignature();
    if (signatureResult != 0) {
        client->Close();
        return signatureResult == 12 ? 12 : 10;
    }
    const QString file = findDescriptionFile(QString::fromStdWString(descriptionFolder), client->SignatureRead);
    if (file.isEmpty()) {
        client->Close();
        return 4;
    }
    // A chosen file that cannot be read leaves no description: not a success.
    const std::wstring path = file.toStdWString();
    if (client->Read_Desc_File(path.c_str(), 0, -1) != 0) {
        client->Close();
        return 4;
    }
    return 0;
}

unsigned GetModuleSignature(ToMaX_Client *client)
{
    return client ? client->SignatureRead : 0u;
}
