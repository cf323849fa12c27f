#pragma once

#include <QString>
#include <QStringList>

// Preparation of a logger's SD card for its next recording after an import.
// Reading the card's logger configuration, formatting and writing the card are
// not in this build: a hand-over is taken and kept, so that what the import
// decided can be seen and the card itself is never touched.
class SdCardPreparation
{
public:
    // The card mounted at drive is to be prepared.
    void prepareAfterImport(const QString &drive);

    // Every drive handed over so far, oldest first.
    const QStringList &handedOver() const { return m_handedOver; }

private:
    QStringList m_handedOver;
};
