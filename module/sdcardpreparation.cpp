/*
 * Keeps every drive handed over for preparation, in arrival order.
 */
#include "module/sdcardpreparation.h"

void SdCardPreparation::prepareAfterImport(const QString &drive)
{
    m_handedOver.append(drive);
}
