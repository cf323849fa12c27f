#pragma once

#include <QString>
#include <QStringList>

#include <string>

class IniSettings;
class ToMaX_Client;

// Connects the client (serial port or module configuration file, as its
// transport says), reads the module signature and loads the description file
// "0x<signature>_<n>.tmf" with n = 0 from the folder. 0 connected and read;
// 5 connect failed; 10 no signature; 12 signature not accepted; 4 no readable
// description (the client is closed again).
int ConnectAndLoadDescription(ToMaX_Client *client, int port, std::wstring descriptionFolder);
// The same over several folders: the file of the first folder that has one.
int ConnectAndLoadDescription(ToMaX_Client *client, int port, const QStringList &descriptionFolders);

// The signature the client read last (0 while none).
unsigned GetModuleSignature(ToMaX_Client *client);

// The description folder of the settings ("Description Path"), as a path of
// this machine.
QString descriptionFolder();

// The user's own description folder, which needs no rights:
// "<data home>/Tarvik/Evrin-Viewer/Description/".
QString userDescriptionFolder();
// The program's "Description/" in its data folder (beside the binary in a
// build, <prefix>/share/evrin-viewer/Description/ installed).
QString programDescriptionFolder();
// The folders searched, in order: the one chosen in the configuration window
// or given by a base folder (the "Description Path" setting, when it is not
// its default), the user's folder, the program's folder.
QStringList descriptionFolders();
// Stores a folder chosen by the user: the "Description Path" setting and the
// key "DescriptionPath" of the settings file, so it lasts; an empty path goes
// back to the default search. Without settings only the former.
void setChosenDescriptionFolder(IniSettings *settings, const QString &folder);
// At start-up: the folder the user chose before, from the settings file.
void restoreChosenDescriptionFolder(const IniSettings *settings);

// The description file for a signature in the folder, or an empty text: the
// names "0x%08X_*.tmf" in any case, taken in name order, the first whose
// number after the "_" is 0 (or no number).
QString findDescriptionFile(const QString &folder, unsigned signature);
QString findDescriptionFile(const QStringList &folders, unsigned signature);
// "0x<signature>_0.tmf", the name a message asks for.
QString descriptionFileName(unsigned signature);
