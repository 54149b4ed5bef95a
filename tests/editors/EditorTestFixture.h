#pragma once

#include "editors/KwEditorsInstall.h"
#include "editors/WatermarkPropsPanel.h"

#include "support/FakeSoundPlayer.h"
#include "support/StoreTestFixture.h"

#include "appkit/KwNavPage.h"
#include "appkit/KwPagePresentation.h"
#include "core/KwSettings.h"
#include "model/WatermarkKind.h"
#include "shell/CatalystPaneMetrics.h"
#include "shell/MainPanel.h"
#include "shell/MainWindow.h"
#include "shell/ShellSettingsTable.h"

#include <QtGui/QAction>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QStyleOptionSlider>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// The main window over a store of fake services, with the editors installed as the application's
// start-up installs them; a test may register its own page for a kind first.
class EditorTest : public StoreTest
{
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        namespace T = ShellSettingsTable;
        for (const char* key : {T::kSidebarVisible.key, T::kSidebarWidth.key, T::kInspectorWidth.key})
            (void)KwFileDeleteSetting(key); // absent already is fine
        for (const WatermarkKind& kind : GetWatermarkKinds())
            KwApp_RegisterPage(WatermarkPropsPanel::EditorPageOfKind(kind.type), {});
        RegisterKindPages();
        KwEditors_Install();
        OpenWindow();
    }
    // The main window with its main page, shown and active (again, after a test closed it).
    void OpenWindow()
    {
        window = std::make_unique<MainWindow>();
        page = window->LoadMainPage();
        gMainPanel = page;
        window->resize(1300, 860);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        page->UpdateUI();
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        window.reset();
        gMainPanel = nullptr;
        for (const WatermarkKind& kind : GetWatermarkKinds())
            KwApp_RegisterPage(WatermarkPropsPanel::EditorPageOfKind(kind.type), {});
        StoreTest::TearDown();
    }
    // The pages a test registers before the editors' install.
    virtual void RegisterKindPages() {}

    KwNavPage* Inspector() { return page->CatalystInspectorNav(); }
    template <class Page = WatermarkPropsPanel>
    Page* DockedEditor()
    {
        KwNavPage* nav = Inspector();
        Page* editor = nav ? qobject_cast<Page*>(nav->GetTopPage()) : nullptr;
        // Shown and laid out, as the user finds it.
        if (editor) {
            EXPECT_TRUE(QTest::qWaitFor(
                [&] {
                    return editor->isVisible() && editor->angleSlider && editor->angleSlider->width() > 50;
                },
                20000));
        }
        return editor;
    }
    // Opens the editor of an existing record, as the list's edit command does.
    template <class Page = WatermarkPropsPanel>
    Page* OpenEditor(double id)
    {
        page->OpenEditWatermarkPanel(store->FindWatermark(id));
        QCoreApplication::processEvents();
        return DockedEditor<Page>();
    }
    // The docked editor of the record, once shown and laid out (for pages without an angle row).
    template <class Page>
    Page* ShownEditor(double recordId)
    {
        page->OpenEditWatermarkPanel(store->FindWatermark(recordId));
        Page* editor = nullptr;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                editor = qobject_cast<Page*>(Inspector()->GetTopPage());
                return editor && editor->isVisible() && editor->nameTextBox &&
                       editor->nameTextBox->width() > 50;
            },
            20000));
        return editor;
    }
    // Opens the editor of a new record of the kind, as the new-watermark page does.
    template <class Page = WatermarkPropsPanel>
    Page* CreateWithEditor(int32_t type)
    {
        page->creatingNewWatermark = true;
        page->editedWatermarkId = 0;
        page->OpenNamedPage(WatermarkPropsPanel::EditorPageOfKind(type));
        QCoreApplication::processEvents();
        return DockedEditor<Page>();
    }
    // Clicks into the field, selects what it holds and types the text, as a user does.
    static void TypeInto(QLineEdit* field, const QString& text)
    {
        QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(4, field->height() / 2));
        ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }, 20000));
        field->selectAll();
        QTest::keyClicks(field, text);
    }
    // Return ends the edit.
    static void PressReturn(QLineEdit* field) { QTest::keyClick(field, Qt::Key_Return); }
    // Drags the slider's handle to where the value lies, with the real mouse events.
    static void DragSlider(QSlider* slider, double fraction)
    {
        QStyleOptionSlider option;
        option.initFrom(slider);
        option.orientation = slider->orientation();
        option.minimum = slider->minimum();
        option.maximum = slider->maximum();
        option.sliderPosition = slider->sliderPosition();
        option.sliderValue = slider->value();
        option.subControls = QStyle::SC_SliderGroove | QStyle::SC_SliderHandle;
        QStyle* style = slider->style();
        const QRect handle =
            style->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider);
        const QRect groove =
            style->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, slider);
        const int span = groove.width() - handle.width();
        const int target =
            groove.x() +
            QStyle::sliderPositionFromValue(
                slider->minimum(), slider->maximum(),
                int(slider->minimum() + fraction * (slider->maximum() - slider->minimum())), span) +
            handle.width() / 2;
        const QPoint start = handle.center();
        QTest::mousePress(slider, Qt::LeftButton, {}, start);
        for (int step = 1; step <= 4; ++step) {
            const QPoint to(start.x() + (target - start.x()) * step / 4, start.y());
            QMouseEvent move(QEvent::MouseMove, QPointF(to), slider->mapToGlobal(QPointF(to)), Qt::NoButton,
                             Qt::LeftButton, {});
            QApplication::sendEvent(slider, &move);
        }
        QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(target, start.y()));
    }
    // The action of the editor's bar by its object name.
    static QAction* BarAction(KwPage* editor, const char* name)
    {
        for (QAction* action : editor->GetLeftBarItems() + editor->GetRightBarItems())
            if (action->objectName() == QLatin1String(name)) return action;
        return nullptr;
    }

    FakeSoundPlayer sounds;
    std::unique_ptr<MainWindow> window;
    MainPanel* page = nullptr;
};
