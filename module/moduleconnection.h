#pragma once

#include <QString>

#include <string>

class ToMaX_Client;

// Connects the client (serial port or module configuration file, as its
// transport says), reads the module signature and loads the description file
// "0x<signature>_<n>.tmf" with n = 0 from the folder. 0 connected and read;
// 5 connect failed; 10 no signature; 12 signature not accepted; 4 no readable
// description (the client is closed again).
int ConnectAndLoadDescription(ToMaX_Client *client, int port, std::wstring descriptionFolder);

// The signature the client read last (0 while none).
unsigned GetModuleSignature(ToMaX_Client *client);

// The description folder of the settings ("Description Path"), as a path of
// this machine.
QString descriptionFolder();

// The description file for a signature in the folder, or an empty text: the
// names "0x%08X_*.tmf" in any case, taken in name order, the first whose
// number after the "_" is 0 (or no number).
QString findDescriptionFile(const QString &folder, unsigned signature);
