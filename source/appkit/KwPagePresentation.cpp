#include "KwPagePresentation.h"

#include "KwApp.h"
#include "KwNavPage.h"
#include "KwPopover.h"
#include "KwPresentedPages.h"

#include "core/KwPrint.h"

#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QTimer>
#include <QtGui/QResizeEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>

#include <atomic>
#include <memory>

bool disablePageAnimation = false;
int gPageDismissWaitLimitMs = 5000;

namespace {

constexpr int kRetryMs = 100;

QHash<QString, KwPageFactory>& Registry()
{
    static QHash<QString, KwPageFactory> registry;
    return registry;
}

std::atomic<int32_t> gPresentNesting{0};

// A completion that runs at most once, whoever calls it first.
struct OnceCompletion
{
    std::function<void()> job;
    void Run()
    {
        if (!job) return;
        auto taken = std::move(job);
        job = nullptr;
        taken();
    }
};
using Once = std::shared_ptr<OnceCompletion>;

// The completions waiting for the dismissal under way.
QList<Once> gDismissWaiters;

void EndDismissal()
{
    dismissingPage = nullptr;
    const QList<Once> waiters = std::exchange(gDismissWaiters, {});
    for (const Once& waiter : waiters) waiter->Run();
}

// Retries a call every 0.1 s while a page is being dismissed; after 5 s the dismissal is taken as stuck.
bool DeferWhileDismissing(const QPointer<KwPage>& page, qint64 firstTry, std::function<void(qint64)> retry)
{
    if (!dismissingPage) return false;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (firstTry && now - firstTry >= gPageDismissWaitLimitMs) {
        KwPrint("Pages: the dismissal of %@ did not end in %d ms; going on", dismissingPage->objectName(),
                gPageDismissWaitLimitMs);
        dismissingPage = nullptr;
        return false;
    }
    const qint64 first = firstTry ? firstTry : now;
    QTimer::singleShot(kRetryMs, qApp, [page, first, retry = std::move(retry)] {
        if (page) retry(first);
    });
    return true;
}

void ShowModal(KwPage* page, KwPage* presenter)
{
    QWidget* window = presenter->window();
    presenter->SetPresentedPage(page);
    page->SetBeingPresented(true);
    page->LoadViewIfNeeded();
    const QPointer<KwPage> guard(page);
    {
        KwPageHostScope scope;
        if (page->GetPageKind() == KwPage::Kind::Alert) {
            page->setParent(window, Qt::Dialog);
            page->setWindowModality(Qt::WindowModal);
            page->adjustSize();
            page->move(window->geometry().center() - page->rect().center());
        } else {
            page->setParent(window);
            page->setGeometry(window->rect());
            KwApp_KeepOverWindow(page);
        }
        page->PageWillAppear();
        if (!guard) return;
        page->show();
        page->raise();
        page->activateWindow();
        page->PageDidAppear();
    }
    if (guard) page->SetBeingPresented(false);
}

// Takes a presented page off screen at the next turn of the event loop, as a platform dismissal would.
void DismissModal(KwPage* page, const Once& done)
{
    dismissingPage = page;
    page->SetBeingDismissed(true);
    {
        KwPageHostScope scope;
        page->PageWillDisappear();
    }
    const QPointer<KwPage> guard(page);
    QTimer::singleShot(0, qApp, [guard, done] {
        if (guard) {
            KwPageHostScope scope;
            QWidget* popover = KwApp_TakePopoverWindow(guard);
            guard->hide();
            if (popover) {
                popover->hide();
                popover->deleteLater();
            }
            if (KwPage* presenter = guard->GetPresentingPage()) presenter->SetPresentedPage(nullptr);
            guard->PageDidDisappear();
            guard->SetBeingDismissed(false);
            KwApp_FreePage(guard);
        }
        EndDismissal();
        done->Run();
    });
}

void PresentPage(KwPage* page, KwPage* presenter, qint64 firstTry);

// Shows the page over a presenter that presents nothing: as a popover when one is asked for.
void ShowPresented(KwPage* page, KwPage* presenter)
{
    if (KwApp_WantsPopover(page))
        KwApp_ShowPopover(page, presenter);
    else
        ShowModal(page, presenter);
}

void PresentNow(KwPage* page, KwPage* presenter)
{
    const bool animated = !disablePageAnimation;
    Q_UNUSED(animated);
    if (presenter->GetPageKind() == KwPage::Kind::Navigation && presenter->GetShownChildPage())
        presenter = presenter->GetShownChildPage();
    // A navigation page asked for over the page that presented the popover goes into the popover.
    bool intoPopover = false;
    if (KwPage* popover = KwApp_GetPopover(KwApp_GetTopPage()); popover && KwApp_LooksLikeNavPage(page) &&
                                                                KwApp_IsPageUp(popover) &&
                                                                popover->GetPresentingPage() == presenter) {
        KwPage* top =
            popover->GetPageKind() == KwPage::Kind::Navigation ? popover->GetShownChildPage() : popover;
        if (top) {
            presenter = top;
            intoPopover = true;
        }
    }
    if (KwApp_WillPushPage(page, presenter)) {
        page->SetPresentationStyle(intoPopover && gIsPad ? 7 : 4);
        static_cast<KwNavPage*>(KwApp_GetNavParent(presenter))->PushPage(page, animated);
    } else if (KwPage* shown = presenter->GetPresentedPage()) {
        // Replace the presented page without showing the presenter in between: a picture of the old page
        // stays on top until the new one is up.
        auto* cover = new QLabel(presenter->window());
        cover->setPixmap(shown->grab());
        cover->setGeometry(shown->geometry());
        cover->show();
        cover->raise();
        const QPointer<KwPage> newPage(page), on(presenter);
        auto done = std::make_shared<OnceCompletion>();
        done->job = [newPage, on, cover] {
            if (newPage && on) ShowPresented(newPage, on);
            delete cover;
        };
        DismissModal(shown, done);
    } else if (KwApp_WantsPopover(page)) {
        KwApp_ShowPopover(page, presenter);
    } else {
        page->SetPresentationStyle(page->GetPageKind() == KwPage::Kind::Alert ? -2 : 5);
        ShowModal(page, presenter);
    }
    KwApp_ClearPopoverSettings();
    disablePageAnimation = false;
}

void PresentPage(KwPage* page, KwPage* presenter, qint64 firstTry)
{
    const QPointer<KwPage> guard(page), on(presenter);
    struct Nesting
    {
        Nesting() { ++gPresentNesting; }
        ~Nesting() { --gPresentNesting; }
    } nesting;
    if (gPresentNesting > 1) {
        // Asked from inside another presentation (a hook): made once that one has ended.
        QTimer::singleShot(0, qApp, [guard, on, firstTry] {
            if (guard) PresentPage(guard, on, firstTry);
        });
        return;
    }
    if (!page) return;
    if (!presenter) {
        EnumeratePresentedPages(nullptr, true, false);
        presenter = presentedPages[0];
    }
    if (!presenter || presenter == page) return;
    if (QWidget* focus = QApplication::focusWidget()) focus->clearFocus();
    const QPointer<KwPage> target(presenter);
    if (DeferWhileDismissing(guard, firstTry, [guard, target](qint64 first) {
            if (target) PresentPage(guard, target, first);
        }))
        return;
    PresentNow(page, presenter);
}

} // namespace

void KwApp_RegisterPage(const QString& className, KwPageFactory factory)
{
    Registry()[className] = std::move(factory);
}

bool KwApp_IsPageRegistered(const QString& className)
{
    return bool(Registry().value(className));
}

std::function<void()> KwApp_SaveRegisteredPages()
{
    return [saved = Registry()] { Registry() = saved; };
}

KwPage* KwApp_LoadPage(const QString& className, KwPage* presenter)
{
    const KwPageFactory factory = Registry().value(className);
    KwPage* page = factory ? factory() : nullptr;
    if (!page) {
        KwPrint("Pages: no page class %@", className);
        return nullptr;
    }
    if (page->objectName().isEmpty()) page->setObjectName(className);
    page->LoadViewIfNeeded();
    if (page->GetPageKind() == KwPage::Kind::Navigation)
        if (KwPage* top = page->GetShownChildPage()) top->LoadViewIfNeeded();
    if (presenter) KwApp_PresentPage(page, presenter);
    return page;
}

bool KwApp_LooksLikeNavPage(KwPage* page)
{
    if (!page) return false;
    if (page->GetPageKind() != KwPage::Kind::Plain || page->GetPresentationStyle() == 5) return false;
    const std::optional<QString>& title = page->GetPageTitle();
    if ((title && !title->isEmpty()) || page->HasBackItem() || !page->GetLeftBarItems().isEmpty() ||
        !page->GetRightBarItems().isEmpty())
        return true;
    page->LoadViewIfNeeded();
    return page->width() >= 320 && page->height() >= 480;
}

bool KwApp_WillPushPage(KwPage* page, KwPage* presenter)
{
    return presenter && presenter->GetPageKind() != KwPage::Kind::Navigation &&
           qobject_cast<KwNavPage*>(KwApp_GetNavParent(presenter)) && KwApp_LooksLikeNavPage(page);
}

void KwApp_PresentPage(KwPage* page, KwPage* presenter)
{
    PresentPage(page, presenter, 0);
}

namespace {

void DismissPage(KwPage* page, const Once& done, qint64 firstTry)
{
    if (!page) page = KwApp_GetTopPage();
    if (!page) {
        done->Run();
        return;
    }
    KwApp_ShowPageSearchBar(page, false, false, QString());
    if (QWidget* focus = QApplication::focusWidget()) focus->clearFocus();
    if (page == dismissingPage) {
        // Already going: this request's completion runs when that dismissal ends.
        gDismissWaiters.append(done);
        return;
    }
    const QPointer<KwPage> guard(page);
    if (DeferWhileDismissing(guard, firstTry, [guard, done](qint64 first) {
            if (guard)
                DismissPage(guard, done, first);
            else
                done->Run();
        }))
        return;

    const bool animated = !disablePageAnimation;
    auto* nav = qobject_cast<KwNavPage*>(
        page->GetPageKind() == KwPage::Kind::Navigation ? page : KwApp_GetNavParent(page));
    const QList<KwPage*> stack = nav ? nav->GetPages() : QList<KwPage*>();
    const int index = stack.indexOf(page);
    if (nav && (page == nav || stack.size() == 1 || index == 0)) {
        // The whole stack: pages above the bottom go first, then the stack itself. The pages under the
        // top one were not on screen: they hear only that they are gone, before they are freed.
        dismissingPage = nav;
        for (int i = int(stack.size()) - 2; i >= 1; --i)
            if (const QPointer<KwPage> middle = stack[i]) middle->PageDidDisappear();
        dismissingPage = page;
        if (stack.size() > 1) nav->SetPages(stack.mid(0, 1), false);
        dismissingPage = nullptr;
        if (nav->GetPresentingPage()) {
            const QPointer<KwPage> bottom(stack.value(0));
            auto finish = std::make_shared<OnceCompletion>();
            finish->job = [bottom, done] {
                if (bottom) {
                    dismissingPage = bottom;
                    bottom->PageDidDisappear();
                    dismissingPage = nullptr;
                }
                done->Run();
            };
            DismissModal(nav, finish);
        } else {
            done->Run();
        }
    } else if (nav) {
        dismissingPage = page;
        if (index == stack.size() - 1)
            nav->PopPage(animated);
        else
            nav->PopToPage(stack.value(index - 1), animated);
        EndDismissal();
        done->Run();
    } else if (KwApp_IsPageUp(page) && page->GetPresentingPage()) {
        DismissModal(page, done);
    } else {
        done->Run();
    }
    disablePageAnimation = false;
}

} // namespace

void KwApp_DismissPage(KwPage* page, std::function<void()> completion)
{
    auto done = std::make_shared<OnceCompletion>();
    done->job = std::move(completion);
    DismissPage(page, done, 0);
}

bool KwApp_ClearPage(KwPage* rootPage, std::function<void()> completion)
{
    if (!rootPage) rootPage = KwApp_GetRootPage();
    if (!rootPage) {
        if (completion) completion();
        return false;
    }
    auto done = std::make_shared<OnceCompletion>();
    done->job = std::move(completion);
    bool dismissed = false;
    if (KwPage* presented = rootPage->GetPresentedPage()) {
        disablePageAnimation = true;
        KwApp_DismissPage(presented, [done] { done->Run(); });
        dismissed = true;
    }
    if (KwNavPage* nav = KwApp_GetRootNavPage(rootPage)) {
        while (nav->GetTopPage() && nav->GetTopPage() != rootPage && nav->GetDepth() > 1) {
            KwPage* top = nav->GetTopPage();
            disablePageAnimation = true;
            KwApp_DismissPage(top);
            dismissed = true;
            if (nav->GetTopPage() == top) break;
        }
    }
    done->Run();
    return dismissed;
}

QWidget* KwApp_GetRootView()
{
    return KwApp_GetRootPage();
}

QWidget* KwApp_GetTopView()
{
    return KwApp_GetTopPage();
}

KwNavPage* KwApp_GetRootNavPage(KwPage* page)
{
    if (!page) page = KwApp_GetTopPage();
    if (!page) return nullptr;
    if (auto* nav = qobject_cast<KwNavPage*>(page)) return nav;
    return qobject_cast<KwNavPage*>(KwApp_GetNavParent(page));
}

int KwApp_GetNavStackDepth(KwPage* page)
{
    KwNavPage* nav = KwApp_GetRootNavPage(page);
    return nav ? nav->GetDepth() : 0;
}

namespace {

// Keeps an overlay over the whole of its parent.
class OverlayFitter : public QObject
{
public:
    explicit OverlayFitter(QWidget* overlay) : QObject(overlay), overlay_(overlay)
    {
        overlay->parentWidget()->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize && watched == overlay_->parentWidget())
            overlay_->setGeometry(overlay_->parentWidget()->rect());
        return false;
    }

private:
    QWidget* overlay_;
};

} // namespace

void KwApp_KeepOverWindow(QWidget* overlay)
{
    if (!overlay || !overlay->parentWidget()) return;
    overlay->setGeometry(overlay->parentWidget()->rect());
    new OverlayFitter(overlay);
}

KwPage* KwApp_GetParentPageOfPage(const KwPage* page)
{
    if (!page) return nullptr;
    if (KwPage* parent = page->GetParentPage()) return parent;
    return page->GetPresentingPage();
}
