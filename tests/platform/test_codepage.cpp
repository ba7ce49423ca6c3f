#include "platform/codepage.h"

#include <gtest/gtest.h>

TEST(Codepage, UmlautsAndEuroRoundTripAsWindows1252)
{
    const QString text = QStringLiteral("äöüß€");
    const QByteArray bytes = codepage::toAnsi(text);
    EXPECT_EQ(bytes, QByteArray("\xE4\xF6\xFC\xDF\x80"));
    EXPECT_EQ(codepage::fromAnsi(bytes), text);
}

TEST(Codepage, CharacterOutsideTheCodePageDoesNotBreakTheRest)
{
    const QByteArray bytes = codepage::toAnsi(QStringLiteral("a\u4e2db"));
    ASSERT_EQ(bytes.size(), 3);
    EXPECT_EQ(bytes.front(), 'a');
    EXPECT_EQ(bytes.back(), 'b');
}
