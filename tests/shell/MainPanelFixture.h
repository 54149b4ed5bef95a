#pragma once

#include "shell/MainPanel.h"

#include "support/StoreTestFixture.h"

#include "canvas/CanvasView.h"

#include <memory>

// A main page with a canvas of 640 by 480 over a store of fake services.
class MainPanelFixture : public StoreTest
{
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        page = std::make_unique<MainPanel>();
        page->GetCanvasView()->parentWidget()->resize(640, 480);
        page->UpdateUI();
    }
    void TearDown() override
    {
        page.reset();
        StoreTest::TearDown();
    }
    std::unique_ptr<MainPanel> page;
};
