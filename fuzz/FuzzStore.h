#pragma once

#include "FuzzHome.h"

#include "model/WatermarkServices.h"
#include "model/WatermarkStore.h"

#include <QtCore/QCoreApplication>

// The watermark store of a fuzz target, in its private folder, holding one record ("Kept"). It writes no
// store file of its own, as while the canvas tracks a drag: a package's own files are still written and
// read, but an input does not also cost a store file and its backups (a few inputs a second otherwise).
inline WatermarkStore& FuzzStore(int* argc, char*** argv)
{
    static WatermarkStore* store = [argc, argv] {
        (void)FuzzHome();
        new QCoreApplication(*argc, *argv);
        struct Services : WatermarkServices
        {
            bool IsCanvasTracking() override { return true; }
        };
        static Services services;
        InstallWatermarkServices(&services);
        auto* made = new WatermarkStore();
        made->NewWatermark(Watermark::TYPE_TEXT)->name = "Kept";
        return made;
    }();
    return *store;
}
