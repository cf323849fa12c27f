#pragma once

#include "module/tomax_client.h"
#include "platform/beeper.h"
#include "platform/clock.h"
#include "platform/serialport.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <memory>

// Reaches the client's memory transfers, which only its parameter access uses.
struct ToMaX_ClientProbe
{
    static int ReadMem(ToMaX_Client &c, unsigned address, int length) { return c.ReadMem(address, length); }
    static int WriteMem(ToMaX_Client &c, unsigned address, int length) { return c.WriteMem(address, length); }
};

namespace moduletest {

// The port number the tests give the simulated module.
constexpr int SIM_PORT = 7;

// Puts a clock and a beeper in place for one test and takes them away again.
class Environment
{
public:
    explicit Environment(int clockFactor = 1)
    {
        if (clockFactor > 1) {
            m_scaled = std::make_unique<platform::ScaledClock>(clockFactor);
            platform::setMonotonicClock(m_scaled.get());
        }
        platform::setBeeper(&beeper);
    }
    ~Environment()
    {
        platform::setMonotonicClock(nullptr);
        platform::setBeeper(nullptr);
        platform::setSerialPortDevice(SIM_PORT, QString());
    }
    qint64 now() { return platform::monotonicClock().milliseconds(); }
    platform::RecordingBeeper beeper;

private:
    std::unique_ptr<platform::ScaledClock> m_scaled;
};

inline QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

inline void addCommand(ToMaX_Client &c, const char *name, uint16_t code)
{
    TM_COMMAND_TYPE &cmd = c.Commands[c.CommandCount++];
    qstrncpy(cmd.name, name, sizeof cmd.name);
    cmd.value.ul = code;
    cmd.type = TM_TYPE_INT;
}

// Writes the text to path and reads it as the client's description.
inline int loadDescription(ToMaX_Client &c, const QString &path, const QByteArray &text, int articleMode = 0,
                           int logLevel = -1)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(text) != text.size())
        return -1;
    f.close();
    return c.Read_Desc_File(path.toStdWString().c_str(), articleMode, logLevel);
}

} // namespace moduletest
