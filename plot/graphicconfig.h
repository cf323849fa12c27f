#pragma once

#include <QString>

// The graphic configuration "Config.ini" of a recording folder: what the plot
// shows of each curve and the stored view state.
class GraphicConfig
{
public:
    explicit GraphicConfig(const QString &folder);
    virtual ~GraphicConfig();

    GraphicConfig(const GraphicConfig &) = delete;
    GraphicConfig &operator=(const GraphicConfig &) = delete;

    QString folder() const { return m_folder; }

    bool withDots() const { return m_withDots; }
    void setWithDots(bool on) { m_withDots = on; }

    // Writes the file; false when it cannot be created.
    virtual bool write();

private:
    QString m_folder;
    bool m_withDots = false;
};
