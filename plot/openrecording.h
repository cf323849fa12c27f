#pragma once

#include "recording/loading/recordingfolder.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class CurveTable;
class GraphicConfig;
class QWidget;
class RecordData;

// The recording open in the offline view: its folder, its index, its stored
// view and the part files of its channels. The view shows it; the tools ask
// it where the recording is and which files to read.
class OpenRecording : public QObject
{
    Q_OBJECT

public:
    // window: the parent of the boxes that say why a channel's files cannot be listed.
    explicit OpenRecording(QWidget *window, QObject *parent = nullptr);
    ~OpenRecording() override;

    // Empty while none is open.
    const RecordingFolder &folder() const { return m_folder; }
    bool isOpen() const { return !m_folder.isEmpty(); }
    // The lines and channel sections of its "Record.dat"; always there.
    RecordData *data() const { return m_data.get(); }
    // Its part files carry the channel's unit in their names.
    bool namedChannelFiles() const;
    // The stored view of the recording ("Config.ini"); null when none is held.
    GraphicConfig *storedView() const { return m_storedView.get(); }

    // First plain file of the folder (name order) with this complete suffix;
    // empty when there is none or no recording is open.
    QString fileBySuffix(const QString &suffix) const;
    // Every level-0 part file of a curve's channel, whatever range the curve
    // holds, or those covering start..end. Without a readable dictionary the
    // user is told and the list is empty.
    QStringList channelFiles(const CurveTable &curves, int curve) const;
    QStringList channelFilesInRange(const CurveTable &curves, int curve, double start, double end,
                                    bool xInSeconds) const;

    // The view's side: which recording it shows and the view stored for it.
    void setFolder(const RecordingFolder &folder) { m_folder = folder; }
    void setStoredView(std::unique_ptr<GraphicConfig> view);

private:
    friend struct PlotViewProbe; // tests

    QWidget *m_window;
    RecordingFolder m_folder;
    std::unique_ptr<RecordData> m_data;
    std::unique_ptr<GraphicConfig> m_storedView;
};
