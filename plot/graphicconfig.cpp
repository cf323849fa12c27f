#include "plot/graphicconfig.h"

GraphicConfig::GraphicConfig(const QString &folder)
    : m_folder(folder)
{
}

GraphicConfig::~GraphicConfig() = default;

bool GraphicConfig::write()
{
    return true;
}
