#pragma once

#include <QString>

#include <string>

// The text inside a recording's files (channel names and units in Record.dat
// and Dict.lib) is Latin-1: a character outside it cannot be stored, and a
// name must be refused rather than written with a "?" in its place.
namespace recording {

// The first character of text that Latin-1 cannot hold, whole (a character
// outside the basic plane is two UTF-16 units); empty when there is none.
QString firstCharacterOutsideLatin1(const QString &text);

// "The name "text" holds "c", which a recording cannot store." in the
// language shown; empty when the text can be stored.
QString latin1RefusalText(const QString &text);

// A name or unit of the index (a part-file stem such as "CHANNEL_2_\xB0C") as
// text and back, byte for byte: never read as UTF-8, which turns "\xB0" into
// a replacement character and the stem into one no file has.
inline QString fromRecordingText(const std::string &bytes)
{
    return QString::fromLatin1(bytes.data(), int(bytes.size()));
}
inline std::string toRecordingText(const QString &text)
{
    return text.toLatin1().toStdString();
}

} // namespace recording
