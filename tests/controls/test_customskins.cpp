/*
 * Checks that the two custom skins are registered with the painter manager singleton while a
 * CustomSkinRegistration object lives, and that they are removed when it is destroyed. It also
 * checks that registering twice keeps one entry per name, and that unregistering one name leaves
 * the other in place. Both tests share the singleton, so the second one ends with
 * UnregisterCustomSkins and expects an empty name list.
 */
#include "controls/customskins.h"

#include <gtest/gtest.h>

namespace {

const QString kTessarin = QStringLiteral("Tessarin_VisualStudio2013Light");
const QString kMySkin = QStringLiteral("MySkin_VisualStudio2013Light2");

TEST(CustomSkins, RegisteredUnderTheirNamesForTheRegistrationsLifetime)
{
    auto &manager = TLookAndFeelPainterManager::instance();
    ASSERT_EQ(manager.GetPainter(kTessarin), nullptr);
    {
        const CustomSkinRegistration skins;
        ASSERT_NE(manager.GetPainter(kTessarin), nullptr);
        ASSERT_NE(manager.GetPainter(kMySkin), nullptr);
        EXPECT_EQ(manager.GetPainter(kTessarin)->LookAndFeelName(), kTessarin);
        EXPECT_EQ(manager.GetPainter(kMySkin)->LookAndFeelName(), kMySkin);
        EXPECT_NE(manager.GetPainter(kTessarin)->Palette(), manager.GetPainter(kMySkin)->Palette());

        // Registering again keeps one painter per name.
        RegisterCustomSkins();
        EXPECT_EQ(manager.Names().count(kTessarin), 1);
        EXPECT_EQ(manager.Names().count(kMySkin), 1);
    }
    EXPECT_EQ(manager.GetPainter(kTessarin), nullptr);
    EXPECT_EQ(manager.GetPainter(kMySkin), nullptr);
    // Unregister reports false for a name that is no longer registered, because the registration's
    // destructor already removed it.
    EXPECT_FALSE(manager.Unregister(kTessarin));
}

TEST(CustomSkins, UnregisterByNameLeavesOtherPainters)
{
    auto &manager = TLookAndFeelPainterManager::instance();
    RegisterCustomSkins();
    EXPECT_TRUE(manager.Unregister(kTessarin));
    EXPECT_EQ(manager.GetPainter(kTessarin), nullptr);
    EXPECT_NE(manager.GetPainter(kMySkin), nullptr);
    UnregisterCustomSkins();
    EXPECT_TRUE(manager.Names().isEmpty());
}

} // namespace
