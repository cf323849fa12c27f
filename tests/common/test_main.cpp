#include <QApplication>
#include <gtest/gtest.h>

#include "platform/locale.h"

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("TZ"))
        qputenv("TZ", "UTC");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    platform::setupNumericLocale();
    return RUN_ALL_TESTS();
}
