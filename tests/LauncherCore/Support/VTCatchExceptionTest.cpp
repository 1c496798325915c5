/*
 * Pins down VTCatchException: no value when the callable returns normally, a type-prefixed message
 * for a thrown std::runtime_error, even one without text, while a thrown int passes through.
 */
#include "LauncherCore/Support/VTCatchException.h"

#include <gtest/gtest.h>

#include <stdexcept>

TEST(VTCatchException, TurnsStandardExceptionsIntoMessages)
{
    EXPECT_FALSE(VTCatchException([] {}).has_value());
    EXPECT_EQ(VTCatchException([] { throw std::runtime_error("engine stopped"); }),
              QStringLiteral("std::runtime_error: engine stopped"));
    EXPECT_EQ(VTCatchException([] { throw std::runtime_error(""); }), QStringLiteral("std::runtime_error: "));
    EXPECT_THROW(VTCatchException([] { throw 42; }), int);
}
