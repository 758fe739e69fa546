/*
 * Checks the process-wide locale, time zone and application object tests run under.
 */
#include <QCoreApplication>
#include <QLocale>

#include <gtest/gtest.h>

TEST(TestMain, FixesLocaleAndZone) {
    EXPECT_EQ(QLocale().name(), QStringLiteral("en_US"));
    EXPECT_EQ(qgetenv("TZ"), QByteArray("UTC"));
    EXPECT_NE(QCoreApplication::instance(), nullptr);
}
