#pragma once

#include "support/FakeWatermarkServices.h"

#include "core/KwAsyncQueue.h"
#include "core/KwFile.h"
#include "core/KwSettings.h"
#include "model/WatermarkStore.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <gtest/gtest.h>

#include <memory>

// A store over an empty shared folder, with fake services; the one-time crop record is already made
// unless a test clears its setting.
class StoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QDir(WatermarkStore::GetSharedDirPath().GetQString()).removeRecursively();
        (void)KwFileSaveNumSetting("HadInstagramWatermark4", 1);
        store = std::make_unique<WatermarkStore>();
    }
    void TearDown() override
    {
        store.reset();
        QDir(WatermarkStore::GetSharedDirPath().GetQString()).removeRecursively();
    }

    // Turns the event loop until no save is pending or being written.
    static void WaitForSave()
    {
        _KwAsyncYieldWhile([] { return WatermarkStore::IsSaving(); });
    }
    static QByteArray StoreText()
    {
        QFile file(WatermarkStore::GetSharedFilePath().GetQString());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    static void WriteFile(const KwFilePath& path, const QByteArray& text)
    {
        KwFileMakeFolders(KwFilePath(path.GetPathParentDirs()).GetQString());
        ASSERT_TRUE(KwFileSave(path, text.constData(), text.size()));
    }
    // Loads the store file text into a new store.
    void LoadText(const QByteArray& text)
    {
        store.reset();
        WriteFile(WatermarkStore::GetSharedFilePath(), text);
        store = std::make_unique<WatermarkStore>();
        store->Load();
    }
    Watermark* Named(const char* name)
    {
        for (Watermark& w : store->watermarks)
            if (w.name == name) return &w;
        return nullptr;
    }

    FakeWatermarkServices services;
    std::unique_ptr<WatermarkStore> store;
};
