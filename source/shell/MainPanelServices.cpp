// Small services of the main page that many parts of the application call: the return to the empty
// page, feedback sounds, the satisfaction survey after exports, the checkers backdrop behind transparent
// photos, the canvas's clear command, the canvas reveal calls of the editors, the preview-button helpers
// of the pages and the opaque background of pages. Main thread.

#include "MainPanel.h"

#include "AppSettingsPanel.h"

#include "appkit/KwAppAnimation.h"
#include "appkit/KwAppPR.h"
#include "appkit/KwAppSettingsTable.h"
#include "appkit/KwAppSound.h"
#include "appkit/KwNavPage.h"
#include "appkit/KwPresentedPages.h"
#include "appkit/KwSkin.h"
#include "appkit/KwViewProps.h"
#include "canvas/CanvasView.h"
#include "core/KwAppServices.h"
#include "core/KwClock.h"
#include "core/KwCommonWords.h"
#include "core/KwLocalize.h"
#include "core/KwMainThread.h"
#include "core/KwSettings.h"
#include "media/KwMediaAssets.h"
#include "platform/PlatformBundle.h"
#include "widgets/KwUIProgressPage.h"

#include <QtCore/QDir>
#include <QtCore/QEvent>
#include <QtCore/QPropertyAnimation>
#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QToolButton>

#include <chrono>
#include <cmath>
#include <limits>

namespace {

// The feedback sound state of the process: the last sound played and the time until which it is not
// played again.
int32_t gLastFeedbackSound = 0;
double gFeedbackSoundStamp = 0;

// A survey text: the string table's text with the application's display title for "%APP_NAME".
QString SurveyText(const char* key)
{
    QString text = KwLocalize(key);
    return text.replace(QStringLiteral("%APP_NAME"), KwApp_GetName(true));
}

// Runs a block when its watched object receives events of one type.
class EventBlock : public QObject
{
public:
    EventBlock(QObject* parent, QEvent::Type type, std::function<void()> block)
        : QObject(parent), type_(type), block_(std::move(block))
    {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == type_ && block_) block_();
        return QObject::eventFilter(watched, event);
    }

private:
    QEvent::Type type_;
    std::function<void()> block_;
};

// Fades the view's opacity over the seconds, hiding it at the end when asked. The animation belongs to
// the view, so it ends with it.
void FadeView(QWidget* view, double from, double to, double seconds, bool hideAtEnd)
{
    for (auto* running :
         view->findChildren<QPropertyAnimation*>(QStringLiteral("MainPanelFade"), Qt::FindDirectChildrenOnly))
        running->stop();
    auto* effect = new QGraphicsOpacityEffect(view);
    effect->setOpacity(from);
    view->setGraphicsEffect(effect);
    auto* fade = new QPropertyAnimation(effect, "opacity", view);
    fade->setObjectName(QStringLiteral("MainPanelFade"));
    fade->setDuration(int(seconds * 1000));
    fade->setStartValue(from);
    fade->setEndValue(to);
    QObject::connect(fade, &QAbstractAnimation::finished, view, [view, hideAtEnd] {
        view->setGraphicsEffect(nullptr);
        if (hideAtEnd) view->hide();
    });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace

// ---- The empty page

void MainPanel::Reset()
{
    KW_ASSERT_MAIN_THREAD();
    ClearAllPhotos();
    watermarkingBatchMode = false;
    LayOutCanvasArea();
    // The welcome view comes back only with the canvas hidden, and the canvas always shows.
    welcomeView->setVisible(canvasView->isHidden());
    animStartTiming = 2;
    animFinishTiming = 2;
    animTimingSet = true;
    // The welcome view fades in (its layout keeps its size, so it does not zoom).
    if (welcomeView->isVisible()) FadeView(welcomeView, 0, 1, 0.3, false);
    if (checkersView) FadeView(checkersView, 0, 1, 1, false);
    animTimingSet = false;
    KwUIProgressPage::Dismiss();
    ResetInfoBanner();
    UpdateUI();
    if (clearCanvasButton && clearCanvasButton->isVisible()) FadeView(clearCanvasButton, 1, 0, 0.5, true);
}

// ---- Feedback sounds

int32_t MainPanel::GetFeedbackSoundId(int32_t type)
{
    switch (type) {
    case 1:
    case 7:
    case 10:
    case 11: return 0;
    case 2:
    case 3: return 1103;
    case 4: return 1018;
    case 5: return 1104;
    case 6:
    case 9: return 1121;
    case 8: return 1034;
    default: return 1104;
    }
}

void MainPanel::PlayFeedbackSound(int32_t type)
{
    if (!AppSettingsPanel::IsUISoundOn()) return;
    const int32_t sound = GetFeedbackSoundId(type);
    const double now = KwClock_Seconds();
    // The same sound does not play again within 0.26 s of its last play.
    if (sound == gLastFeedbackSound && gFeedbackSoundStamp != 0 &&
        gFeedbackSoundStamp != std::numeric_limits<float>::max() && now < gFeedbackSoundStamp + 0.01)
        return;
    gFeedbackSoundStamp = now + 0.25;
    gLastFeedbackSound = sound;
    if (sound == 0) return;
    KwApp_PlaySystemSound(sound);
}

// ---- Satisfaction survey

void MainPanel::CustomerSatisfactionSurvey()
{
    if (KwAppPR::ShallAskToRateInAppStore() && !KwAppSettingsTable::kCustomerHappy.Get())
        CatalystCustomerSatisfactionSurvey();
}

void MainPanel::CatalystCustomerSatisfactionSurvey()
{
    // There is no application store on the desktop to review the program in: a happy answer is thanked
    // and remembered, so the survey does not come again.
    const auto happy = [] {
        KwApp_PresentAlert(SurveyText("SURVEY > HAPPY-TITLE"), SurveyText("SURVEY > HAPPY-MSG"),
                           {SurveyText("SURVEY > OK")},
                           [](int) { (void)KwAppSettingsTable::kCustomerHappy.Set(true); });
    };
    const auto unhappy = [] {
        KwApp_PresentAlert(SurveyText("SURVEY > UNHAPPY-TITLE"), SurveyText("SURVEY > UNHAPPY-MSG"),
                           {SurveyText("SURVEY > SUPPORT"), SurveyText("SURVEY > CANCEL")}, [](int button) {
                               if (button != 0) return;
                               // The mail goes to the mail program at once: no wheel is needed while it is
                               // composed.
                               KwAppPR::AskForCustomerSupport(KwStr(GetCustomerSupportAddress()),
                                                              KwStr(SurveyText("APP > SUPPORT-TITLE")));
                               (void)KwAppSettingsTable::kCustomerHappy.Delete();
                           });
    };
    KwApp_PresentAlert(SurveyText("SURVEY > ENJOY-TITLE"), SurveyText("SURVEY > ENJOY-MSG"),
                       {SurveyText("SURVEY > YES"), SurveyText("SURVEY > NO")}, [happy, unhappy](int button) {
                           // The next alert comes once this one has gone.
                           QTimer::singleShot(0, qApp,
                                              button == 0 ? std::function<void()>(happy)
                                                          : std::function<void()>(unhappy));
                       });
}

QString MainPanel::GetCustomerSupportAddress()
{
    // The address is configuration: the string table's entry, empty while it names none.
    const QString address = KwLocalize("APP > SUPPORT-ADDRESS");
    return address.contains(QLatin1Char('@')) ? address : QString();
}

// ---- Checkers backdrop

QColor MainPanel::GetCheckersVeilColor(float brightness)
{
    QColor veil = brightness > 0 ? QColor(Qt::white) : QColor(Qt::black);
    veil.setAlphaF(std::min(1.0f, std::abs(brightness) * 0.88f));
    return veil;
}

QImage MainPanel::GetCheckersPattern(bool dark)
{
    static const QImage light = [] {
        QImage image(QDir(PlatformBundle::ResourcesPath()).filePath(QStringLiteral("Checkers.png")));
        return image;
    }();
    static const QImage darkPattern = [] {
        QImage image(32, 32, QImage::Format_RGB32);
        image.fill(QColor::fromRgbF(0.12f, 0.12f, 0.12f));
        QPainter painter(&image);
        const QColor square = QColor::fromRgbF(0.18f, 0.18f, 0.18f);
        painter.fillRect(0, 0, 16, 16, square);
        painter.fillRect(16, 16, 16, 16, square);
        return image;
    }();
    return dark ? darkPattern : light;
}

void MainPanel::UpdateCheckersView()
{
    const float brightness = std::clamp(AppSettingsPanel::GetCheckersBrightness(), -1.0f, 1.0f);
    const bool dark = KwApp_IsDarkSkinMode();
    const QImage pattern = GetCheckersPattern(dark);
    const QBrush brush = pattern.isNull() ? QBrush(Qt::transparent) : QBrush(pattern);
    if (checkersView && checkersView->parentWidget()) {
        QPalette palette = checkersView->palette();
        palette.setBrush(QPalette::Window, brush);
        checkersView->setPalette(palette);
        checkersView->setAutoFillBackground(true);
        checkersView->setGeometry(checkersView->parentWidget()->rect());
        checkersView->setAttribute(Qt::WA_TransparentForMouseEvents, true);
        checkersView->show();
    }
    // The backdrop itself shows the pattern too, while the veil darkens or lightens only the checkers;
    // the welcome view's text stands out from the pattern.
    QPalette backdrop = canvasArea->palette();
    if (!GetCheckersPattern(false).isNull()) backdrop.setBrush(QPalette::Window, brush);
    backdrop.setColor(QPalette::WindowText, dark ? QColor(235, 235, 235) : QColor(40, 40, 40));
    canvasArea->setPalette(backdrop);
    if (checkersBrightnessView && checkersBrightnessView->parentWidget()) {
        QPalette palette = checkersBrightnessView->palette();
        palette.setColor(QPalette::Window, GetCheckersVeilColor(brightness));
        checkersBrightnessView->setPalette(palette);
        checkersBrightnessView->setAutoFillBackground(true);
        checkersBrightnessView->setGeometry(checkersBrightnessView->parentWidget()->rect());
        checkersBrightnessView->setAttribute(Qt::WA_TransparentForMouseEvents, true);
        checkersBrightnessView->show();
    }
    // The checkers lowest, the veil just above them, the canvas over both.
    if (checkersBrightnessView && checkersBrightnessView->parentWidget() == canvasArea)
        checkersBrightnessView->lower();
    if (checkersView && checkersView->parentWidget() == canvasArea) checkersView->lower();
}

void MainPanel::RevealCheckersView(QWidget* over)
{
    // Over the window given (the preferences are a window of their own on the desktop), else over the
    // topmost page presented on this one.
    QWidget* top = over;
    if (!top) {
        EnumeratePresentedPages(nullptr, false, false);
        top = presentedPageCount > 0 ? presentedPages[0].data() : nullptr;
    }
    if (!top || top == this) return;
    for (QWidget* view : {checkersView, checkersBrightnessView}) {
        if (!view) continue;
        view->setParent(top);
        view->setGeometry(top->rect());
        view->setAttribute(Qt::WA_TransparentForMouseEvents, true);
        view->show();
        view->raise();
    }
}

void MainPanel::UnRevealCheckersView()
{
    for (QWidget* view : {checkersBrightnessView, checkersView}) {
        if (!view || view->parentWidget() == canvasArea) continue;
        view->setParent(canvasArea);
        view->show();
    }
    UpdateCheckersView();
}

// ---- The clear command

void MainPanel::OnClearCanvasButton()
{
    if (!IsCanvasOnTop()) return;
    KwApp_PlaySound(KwSoundCode("HAwa"), false);
    const int count = pickedMediaAssets ? pickedMediaAssets->GetNumberOfAssets() : 0;
    if (count == 0) {
        KwApp_PlaySound(KwSoundCode("UIer"), false);
        if (clearCanvasButton) clearCanvasButton->hide();
        return;
    }
    const QPointer<MainPanel> self(this);
    const bool last = currPhotoIndex > count - 2;
    QStringList buttons{COMMON_STR_CLEAR};
    if (!last) buttons << COMMON_STR_SKIP;
    buttons << COMMON_STR_CANCEL;
    KwApp_PresentAlert(QString(), QString(), buttons, [self, last](int button) {
        if (!self) return;
        if (button == 0) {
            KwApp_PlaySound(KwSoundCode("UIcl"), false);
            self->Reset();
        } else if (button == 1 && !last) {
            KwApp_PlaySound(KwSoundCode("UIcl"), false);
            self->OnSkipPhoto();
        }
    });
}

// ---- Canvas reveal

void MainPanel::RevealCanvas(QWidget*, bool)
{
    if (!canvasView) return;
    const QPointer<CanvasView> canvas(canvasView);
    QTimer::singleShot(300, canvasView, [canvas] {
        if (canvas) canvas->FlashSelectedWatermark();
    });
}

// ---- Preview button

void MainPanel::InitPreviewButton(QAction* item, QWidget* anotherOne, KwPage* hostPage)
{
    if (anotherOne) anotherOne->hide();
    if (!item) return;
    StripPreviewButtonFromToolbar(hostPage, item);
    item->setEnabled(false);
    item->setIcon(QIcon());
    item->setText(QString());
    item->setVisible(false);
}

void MainPanel::StripPreviewButtonFromToolbar(KwPage* hostPage, QAction* item)
{
    if (!hostPage || !item) return;
    QList<QAction*> items = hostPage->GetToolbarItems();
    if (items.removeAll(item) > 0) hostPage->SetToolbarItems(items);
}

void MainPanel::OnPreviewButtonDown()
{
    if (gMainPanel) gMainPanel->RevealCanvas(nullptr);
}

void MainPanel::OnPreviewButtonUp()
{
    if (gMainPanel) gMainPanel->UnRevealCanvas();
}

// ---- Opaque page background

void MainPanel::ApplyCatalystOpaqueBackground(KwPage* page)
{
    if (!page) return;
    const QColor system = QApplication::palette().color(QPalette::Window);
    const QColor background = KwViewProps::BackgroundColor(page);
    if (!background.isValid() || background.alphaF() < 0.05) KwViewProps::SetBackgroundColor(page, system);
    page->setAttribute(Qt::WA_OpaquePaintEvent, false);
    page->setAutoFillBackground(true);
    if (auto* stack = qobject_cast<KwNavPage*>(page->GetParentPage()))
        if (!KwViewProps::BackgroundColor(stack).isValid()) KwViewProps::SetBackgroundColor(stack, system);
}

// ---- The views of the services

void MainPanel::BuildServiceViews()
{
    checkersView = new QWidget(canvasArea);
    checkersView->setObjectName(QStringLiteral("checkersView"));
    checkersBrightnessView = new QWidget(canvasArea);
    checkersBrightnessView->setObjectName(QStringLiteral("checkersBrightnessView"));
    checkersBrightnessView->lower();
    checkersView->lower();
    // The backdrop's views follow its size.
    auto* follower = new EventBlock(canvasArea, QEvent::Resize, [this] {
        for (QWidget* view : {checkersView, checkersBrightnessView})
            if (view && view->parentWidget() == canvasArea) view->setGeometry(canvasArea->rect());
    });
    canvasArea->installEventFilter(follower);

    auto* clear = new QToolButton(canvasArea);
    clear->setObjectName(QStringLiteral("clearCanvasButton"));
    clear->setText(QStringLiteral("✕"));
    clear->setToolTip(tr("Clear"));
    clear->setAccessibleName(tr("Clear"));
    clear->setAutoRaise(true);
    clear->setGeometry(8, 8, 32, 32);
    clear->hide();
    connect(clear, &QToolButton::clicked, this, [this] { OnClearCanvasButton(); });
    clearCanvasButton = clear;
}

void MainPanel::UpdateClearCanvasButton()
{
    if (!clearCanvasButton || !HasMediaToWatermark() || !clearCanvasButton->isHidden()) return;
    for (auto* running : clearCanvasButton->findChildren<QPropertyAnimation*>()) running->stop();
    clearCanvasButton->setGraphicsEffect(nullptr);
    clearCanvasButton->show();
    clearCanvasButton->raise();
}
