#include <QApplication>
#include <QLocale>
#include <gtest/gtest.h>

#include <cstdio>

#include "platform/locale.h"
#include "platform/pathencoding.h"
#include "qtthreads.h"

namespace {

// A window started in German makes German the default locale of the
// process; the next test starts with the C locale again, whatever ran
// before it and whatever the environment's locale is.
class DefaultLocaleReset : public ::testing::EmptyTestEventListener
{
    void OnTestStart(const ::testing::TestInfo &) override { QLocale::setDefault(QLocale::c()); }
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("TZ"))
        qputenv("TZ", "UTC");
    platform::setupPathEncoding();
    ::testing::InitGoogleTest(&argc, argv);
    int rc = 0;
    {
        QApplication app(argc, argv);
        platform::setupNumericLocale();
        ::testing::UnitTest::GetInstance()->listeners().Append(new DefaultLocaleReset);
        rc = RUN_ALL_TESTS();
    }
    testutil::waitForQtThreadsToEnd();
    // ctest counts a group as skipped by this line only: gtest's own summary
    // ("0 tests passed") also stands above a run whose every test failed.
    const ::testing::UnitTest &run = *::testing::UnitTest::GetInstance();
    if (rc == 0 && run.skipped_test_count() > 0 && run.successful_test_count() == 0 && run.failed_test_count() == 0)
        std::printf("EVRIN: every test of this run was skipped\n");
    return rc;
}
