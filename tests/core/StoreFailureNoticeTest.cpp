// The store's last words reach the console always, and the user through whatever notice the
// screens installed; the process ends with status -1 either way.
#include "core/StoreFailure.h"

#include <QCoreApplication>
#include <cstdio>
#include <gtest/gtest.h>

namespace {

const store::Error kRefused{QStringLiteral("disk says no"), 13}; // SQLITE_FULL

void printNotice(const QString& message) { std::fprintf(stderr, "noticed: %s\n", qPrintable(message.simplified())); }

TEST(StoreFailureNotice, WithoutANoticeTheConsoleLineAloneIsWrittenBeforeTheExit)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(exitForStoreError(kRefused), ::testing::ExitedWithCode(255),
                "tessadrive: .*disk says no");
}

TEST(StoreFailureNotice, AnInstalledNoticeIsShownTheMessageThenTheProcessEnds)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            installStoreFailureNotice(&printNotice);
            exitForStoreError(kRefused);
        },
        ::testing::ExitedWithCode(255), "tessadrive: .*noticed: .*full.*disk says no.*Tessadrive.sqlite");
}

} // namespace
