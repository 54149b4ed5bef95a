#pragma once

#include "imaging/KwSystemFonts.h"

#include <gtest/gtest.h>

#include <QtCore/QTemporaryDir>

// A font catalogue over the machine's fonts and the application's own custom fonts, made once per suite;
// the custom fonts it unpacks go to "Fonts/" in a fresh folder.
class SystemFontsFixture : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        folder = new QTemporaryDir();
        fonts = new KwSystemFonts();
        fonts->Init(0, (folder->path() + QStringLiteral("/Fonts/")).toUtf8().constData());
    }
    static void TearDownTestSuite()
    {
        delete fonts;
        delete folder;
        fonts = nullptr;
        folder = nullptr;
    }

    // The family's index; a family the catalogue lacks fails the test.
    static int Index(const char* family)
    {
        const int index = fonts->GetFamilyIndex(QString::fromUtf8(family));
        EXPECT_GE(index, 0) << family;
        return index;
    }

    static inline QTemporaryDir* folder = nullptr;
    static inline KwSystemFonts* fonts = nullptr;
};
