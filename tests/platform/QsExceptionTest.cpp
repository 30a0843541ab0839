/*
 * Checks that QS_ASSERT_FAIL throws an EAssertionFailed carrying the given text, this source file
 * as unit, a positive line, and a message beginning with the text.
 */
#include "platform/QsException.h"
#include <gtest/gtest.h>

TEST(EAssertionFailed, CarriesTextUnitAndLine)
{
    try {
        QS_ASSERT_FAIL(QStringLiteral("Frame not found: X"));
        FAIL();
    } catch (const EAssertionFailed& e) {
        EXPECT_EQ(e.Text(), QStringLiteral("Frame not found: X"));
        EXPECT_TRUE(e.Unit().endsWith(QStringLiteral("QsExceptionTest.cpp")));
        EXPECT_GT(e.Line(), 0);
        EXPECT_TRUE(e.Message().startsWith(e.Text()));
    }
}
