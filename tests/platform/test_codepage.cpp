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
    EXPECT_EQ(bytes, QByteArray("a?b"));
    EXPECT_EQ(codepage::toAnsi(QStringLiteral("x\U0001F600y")), QByteArray("x?y"));
}

TEST(Codepage, EveryByteRoundTrips)
{
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all.append(char(i));
    EXPECT_EQ(codepage::toAnsi(codepage::fromAnsi(all)), all);
    // Apostrophe look-alikes must not turn into a quote that could end an SQL literal.
    EXPECT_EQ(codepage::toAnsi(QStringLiteral("\uFF07\u02BC")), QByteArray("??"));
}
