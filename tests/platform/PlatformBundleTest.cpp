/*
 * Checks that the default resources path is a real folder and an override comes back verbatim.
 */
#include "platform/PlatformBundle.h"

#include <gtest/gtest.h>

#include <QtCore/QFileInfo>

TEST(PlatformBundle, ResourcesFolderExistsAndCanBeOverridden)
{
    EXPECT_TRUE(QFileInfo(PlatformBundle::ResourcesPath()).isDir());
    PlatformBundle::SetResourcesPath(QStringLiteral("/nowhere"));
    EXPECT_EQ(PlatformBundle::ResourcesPath(), QStringLiteral("/nowhere"));
    // The override outlives this test, so a null string drops it.
    PlatformBundle::SetResourcesPath(QString());
    EXPECT_NE(PlatformBundle::ResourcesPath(), QStringLiteral("/nowhere"));
}
