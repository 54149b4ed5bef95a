/*
 * Attaches jobs to Qt objects and supplies the Done, Cancel and other standard actions of a page's
 * bar. One map holds the jobs of each object under a numeric key; triggering an action looks its
 * job up, runs it and enables or disables the action by the result. The default Done and Cancel
 * jobs first try to end typing, searching or page editing, and dismiss the top page only if none
 * of these applied. Cancel can restore a text only if the application-wide recorder was installed
 * before the input gained the focus.
 */
#include "KwViewActionJobs.h"

#include "KwPageSearchBar.h"
#include "KwUITablePage.h"

#include "appkit/KwAppSound.h"
#include "appkit/KwKeyboard.h"
#include "appkit/KwNavPage.h"
#include "appkit/KwPage.h"
#include "appkit/KwPagePresentation.h"
#include "appkit/KwPresentedPages.h"
#include "appkit/KwViewState.h"
#include "core/KwCommonWords.h"
#include "core/KwDefs.h"
#include "core/KwQtEdge.h"

#include <QtCore/QMap>
#include <QtCore/QPointer>
#include <QtGui/QAction>
#include <QtGui/QFocusEvent>
#include <QtGui/QFont>
#include <QtGui/QTextDocument>
#include <QtWidgets/QAbstractSpinBox>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QTextEdit>

#include <unordered_map>

namespace {

// Both ways of leaving the key out stand for the tap job, so assigning and performing without a
// key meet at the same entry.
double ResolveKey(double key)
{
    return (key == -1 || key == KW_UNSET) ? KW_ACTION_JOB_TAP : key;
}

// The two connections are kept so that KwApp_FreeActionJobs can undo exactly what
// KwApp_AssignViewActionJob connected.
struct JobStore
{
    QMap<double, KwActionJob> jobs;
    QMetaObject::Connection destroyed;
    QMetaObject::Connection triggered;
};

// Entries are keyed by address, so each must go when its object is destroyed; otherwise a new
// object at the same address would inherit the old jobs.
std::unordered_map<const QObject*, JobStore>& Stores()
{
    static std::unordered_map<const QObject*, JobStore> stores;
    return stores;
}

void EnableObject(QObject* object, bool enable)
{
    if (auto* item = qobject_cast<QAction*>(object))
        KwApp_EnableView(item, enable, true);
    else if (auto* view = qobject_cast<QWidget*>(object))
        KwApp_EnableView(view, enable, true);
}

// The text a text input had when its editing began, kept on the input as it gains the focus: the Cancel
// job goes back to it, and only the current edit is undone.
constexpr char kTextAtEditBegin[] = "kwTextAtEditBegin";

// An invalid QVariant means "not a text input", while an empty input gives a valid, empty text.
// Rich text is taken as HTML so that its formatting can be restored too.
QVariant TextOf(const QWidget* input)
{
    if (auto* line = qobject_cast<const QLineEdit*>(input)) return line->text();
    if (auto* text = qobject_cast<const QTextEdit*>(input)) return text->toHtml();
    if (auto* plain = qobject_cast<const QPlainTextEdit*>(input)) return plain->toPlainText();
    return QVariant();
}

class EditBeginRecorder final : public QObject
{
public:
    using QObject::QObject;

protected:
    // Returns false on every path, so the recorder only watches and the focus event still reaches
    // its widget.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::FocusIn) return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        const QVariant text = widget ? TextOf(widget) : QVariant();
        if (!text.isValid()) return false;
        // The focus coming back from a menu or another window is no new editing.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // If "abc" was recorded and the user has typed "abcd", opening a context menu and coming
        // back keeps "abc" as the text to return to.
        const bool returning = reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason;
        if (!returning || !widget->property(kTextAtEditBegin).isValid())
            widget->setProperty(kTextAtEditBegin, text);
        return false;
    }
};

// Starts recording where editing begins (once; the recorder lives with the application).
void EnsureEditBeginRecorder()
{
    // The guarded pointer turns null when the application object goes, so a later one gets a
    // recorder of its own. Without an application nothing is installed, and the next call tries
    // again.
    static QPointer<EditBeginRecorder> recorder;
    if (recorder || !qApp) return;
    recorder = new EditBeginRecorder(qApp);
    qApp->installEventFilter(recorder);
}

// Puts the input back to the text it had when its editing began; false without a record of it.
bool RevertToEditBegin(QWidget* input)
{
    const QVariant text = input->property(kTextAtEditBegin);
    if (!text.isValid()) return false;
    // Each kind of input gets its text back in the format in which TextOf took it.
    if (auto* line = qobject_cast<QLineEdit*>(input))
        line->setText(text.toString());
    else if (auto* rich = qobject_cast<QTextEdit*>(input))
        rich->setHtml(text.toString());
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(input))
        plain->setPlainText(text.toString());
    return true;
}

// One of the first steps of the Done and Cancel jobs applied: the page is refreshed; else it goes.
void FinishBarJob(KwPage* page, bool applied)
{
    if (!page) return;
    if (applied)
        page->OnUpdatePage();
    else
        KwApp_DismissPage(page);
}

bool LeaveEditing(KwPage* page)
{
    // True only if the page really was in editing mode, which tells the callers that the tap has
    // been used up.
    if (!page || !KwApp_IsPageEditing(page)) return false;
    KwApp_SetPageEditing(page, false, true);
    return true;
}

// Calls a table page's search handler (a method of the page, given as a member pointer).
bool CallTablePage(KwPage* page, void (KwUITablePage::*handler)())
{
    auto* table = qobject_cast<KwUITablePage*>(page);
    if (!table) return false;
    (table->*handler)();
    return true;
}

} // namespace

bool KwApp_AssignViewActionJob(QObject* object, double key, KwActionJob job)
{
    if (!object) return false;
    key = ResolveKey(key);
    auto& stores = Stores();
    auto found = stores.find(object);
    // A null job removes the entry. With the last job gone the whole store is freed together with
    // its connections, and found must not be used after that.
    if (!job) {
        if (found == stores.end()) return false;
        found->second.jobs.remove(key);
        if (found->second.jobs.isEmpty()) KwApp_FreeActionJobs(object);
        return true;
    }
    // Assigning the job already in place changes nothing and reports false.
    if (found != stores.end() && found->second.jobs.value(key) == job) return false;
    JobStore& store = stores[object];
    // Connected once per object, however many keys it has. The handler uses only the address, as
    // the derived parts of the object are already gone by then.
    if (!store.destroyed)
        store.destroyed =
            QObject::connect(object, &QObject::destroyed, [object] { KwApp_FreeActionJobs(object); });
    // Only actions are wired to a signal here; for other objects KwApp_PerformActionJob has to be
    // called. The item is also the context, so the connection ends with it.
    if (auto* item = qobject_cast<QAction*>(object); item && !store.triggered)
        store.triggered = QObject::connect(item, &QAction::triggered, item, [item] {
            KwRunAtQtEdge("KwApp_PerformActionJob", [item] { KwApp_PerformActionJob(item); });
        });
    store.jobs.insert(key, std::move(job));
    return true;
}

bool KwApp_PerformActionJob(QObject* object, double key, bool execVsCheck)
{
    const auto found = Stores().find(object);
    if (found == Stores().end()) return false;
    const KwActionJob job = found->second.jobs.value(ResolveKey(key));
    // Without a job the object's enabled state is left as it is.
    if (!job) return false;
    // The job may delete the object or change its store, so the guard is tested afterwards and
    // found is not used again.
    const QPointer<QObject> guard(object);
    const bool result = (*job)(object, execVsCheck);
    if (guard) EnableObject(object, result);
    return result;
}

bool KwApp_PerformActionJob(QObject* object)
{
    // The sound job runs only when the tap job is absent or returned false.
    if (KwApp_PerformActionJob(object, KW_ACTION_JOB_TAP, true)) return true;
    return KwApp_PerformActionJob(object, KW_ACTION_JOB_SOUND, true);
}

void KwApp_FreeActionJobs(QObject* object)
{
    auto& stores = Stores();
    const auto found = stores.find(object);
    if (found == stores.end()) return;
    // Disconnected before the entry is erased, since the connection handles are stored in it. A
    // second call finds no entry and does nothing.
    QObject::disconnect(found->second.destroyed);
    QObject::disconnect(found->second.triggered);
    stores.erase(found);
}

int KwApp_CountActionJobs(const QObject* object)
{
    const auto found = Stores().find(object);
    return found == Stores().end() ? 0 : int(found->second.jobs.size());
}

const KwActionJob& KwApp_GetPlayButtonSoundJob()
{
    static const KwActionJob job = KwNewActionJob([](QObject*, bool) {
        KwApp_PlaySound(-1, false);
        return true;
    });
    return job;
}

QWidget* KwApp_GetFocusedTextInput()
{
    // A text entry as the keyboard knows it, or a spin box.
    QWidget* focus = QApplication::focusWidget();
    // A spin box counts as an input although TextOf has no text for it; the Cancel job therefore
    // just ends its focus without restoring a value.
    return KwApp_IsTexterLike(focus) || qobject_cast<QAbstractSpinBox*>(focus) ? focus : nullptr;
}

bool KwApp_EndFocusedTextInput(QWidget* input)
{
    QWidget* active = KwApp_GetFocusedTextInput();
    if (!active || (input && input != active)) return false;
    active->clearFocus();
    // Reports whether the focus has really gone, so the callers go on to their next step if the
    // input kept it.
    return !active->hasFocus();
}

bool KwApp_IsPageEditing(const QWidget* page)
{
    return page && page->property("kwEditing").toBool();
}

void KwApp_SetPageEditing(QWidget* page, bool editing, bool animated)
{
    if (!page) return;
    // Set first, because setting a property notifies the object at once: whoever reacts to
    // kwEditing then reads the matching animation flag.
    page->setProperty("kwEditingAnimated", animated);
    page->setProperty("kwEditing", editing);
}

const KwActionJob& KwApp_GetDefaultDoneJob()
{
    // The steps go from the innermost state outwards, each tried only if those before it did
    // nothing. The job returns true in every case, so the button stays enabled.
    static const KwActionJob job = KwNewActionJob([](QObject*, bool) {
        KwPage* page = KwApp_GetTopPage();
        bool applied = KwApp_EndFocusedTextInput();
        if (!applied && page && KwApp_GetPageSearchBar(page) == KwApp_GetFocusedTextInput())
            applied = KwApp_CancelPageSearchBarInput(page, false);
        if (!applied) applied = LeaveEditing(page);
        FinishBarJob(page, applied);
        return true;
    });
    return job;
}

const KwActionJob& KwApp_GetDefaultCancelJob()
{
    // Outside the static job, so that a call made before the application exists does not use up
    // the only chance to install the recorder.
    EnsureEditBeginRecorder();
    static const KwActionJob job = KwNewActionJob([](QObject*, bool) {
        KwPage* page = KwApp_GetTopPage();
        bool applied = false;
        QWidget* input = KwApp_GetFocusedTextInput();
        // The page's search bar is left out here, as it is closed as a whole further down.
        if (input && (!page || input != page->GetSearchBar())) {
            // Back to the text the input had when this editing began; earlier edits stay.
            RevertToEditBegin(input);
            // The text goes back before the focus leaves, so a line edit's editingFinished
            // handlers see the restored text. With "Tea" at the start and "Teapot" typed, they
            // read "Tea".
            applied = KwApp_EndFocusedTextInput(input);
        }
        if (!applied && page && page->GetSearchBar()) {
            KwApp_ShowPageSearchBar(page, false, false, QString());
            applied = true;
        }
        if (!applied) applied = LeaveEditing(page);
        FinishBarJob(page, applied);
        return true;
    });
    return job;
}

QAction* KwApp_NewDoneBarButton(bool bold, KwActionJob job, QObject* parent)
{
    auto* item = new QAction(COMMON_STR_DONE, parent);
    item->setObjectName(QStringLiteral("doneBarButton"));
    if (bold) {
        QFont font = item->font();
        font.setBold(true);
        item->setFont(font);
    }
    KwApp_AssignViewActionJob(item, KW_ACTION_JOB_SOUND, KwApp_GetPlayButtonSoundJob());
    // A null job selects the default one, which works on whatever page is on top at the time of
    // the tap.
    KwApp_AssignViewActionJob(item, KW_ACTION_JOB_TAP, job ? std::move(job) : KwApp_GetDefaultDoneJob());
    return item;
}

QAction* KwApp_NewCancelBarButton(bool useBack, KwActionJob job, QObject* parent)
{
    EnsureEditBeginRecorder();
    // The top page gets its back item whether or not a Cancel button follows. The bar is refreshed
    // only if this page is the one its navigation page is showing.
    if (KwPage* top = KwApp_GetTopPage()) {
        top->SetBackItem(true);
        if (auto* nav = qobject_cast<KwNavPage*>(KwApp_GetNavParent(top)); nav && nav->GetTopPage() == top)
            nav->RefreshBar();
    }
    // The back item serves as Cancel, so the caller gets null and has no button to place.
    if (useBack) return nullptr;
    auto* item = new QAction(COMMON_STR_CANCEL, parent);
    item->setObjectName(QStringLiteral("cancelBarButton"));
    KwApp_AssignViewActionJob(item, KW_ACTION_JOB_SOUND, KwApp_GetPlayButtonSoundJob());
    KwApp_AssignViewActionJob(item, KW_ACTION_JOB_TAP, job ? std::move(job) : KwApp_GetDefaultCancelJob());
    return item;
}

void KwApp_SetBarItemJob(QAction* item, std::function<void()> job)
{
    if (!item) return;
    // The block lives with a small holder object: replacing it drops the old connection only.
    delete item->findChild<QObject*>(QStringLiteral("kwBarItemJob"), Qt::FindDirectChildrenOnly);
    // The old holder has gone by now, so a null job simply leaves the item without one. Jobs
    // assigned under a key are not affected.
    if (!job) return;
    auto* holder = new QObject(item);
    holder->setObjectName(QStringLiteral("kwBarItemJob"));
    // The holder is the context of the connection, so deleting it is enough to disconnect the job.
    QObject::connect(item, &QAction::triggered, holder,
                     [job = std::move(job)] { KwRunAtQtEdge("KwApp_SetBarItemJob", [&] { job(); }); });
}

void KwBarItemJobs::DoBackJob()
{
    if (KwPage* page = KwApp_GetTopPage()) KwApp_DismissPage(page);
}

void KwBarItemJobs::DoCloseJob()
{
    disablePageAnimation = true;
    KwApp_ClearPage(nullptr);
}

void KwBarItemJobs::DoCancelJob()
{
    KwPage* page = KwApp_GetTopPage();
    // A table page takes the tap over completely: its handler is called and nothing else is tried,
    // whatever the handler did.
    if (CallTablePage(page, &KwUITablePage::OnDefaultSearchCancelNavButton)) return;
    // Only the focus ends here; unlike the default Cancel job, this keeps the typed text.
    if (KwApp_EndFocusedTextInput()) return;
    DoBackJob();
}

void KwBarItemJobs::DoDoneJob()
{
    KwPage* page = KwApp_GetTopPage();
    if (CallTablePage(page, &KwUITablePage::OnDefaultSearchDoneNavButton)) return;
    if (KwApp_EndFocusedTextInput()) return;
    // Editing mode is left before the page is, so a page being edited needs another tap to close.
    if (LeaveEditing(page)) return;
    DoBackJob();
}

void KwBarItemJobs::DoEditJob()
{
    KwPage* page = KwApp_GetTopPage();
    if (page && !KwApp_IsPageEditing(page)) KwApp_SetPageEditing(page, true, true);
}

void KwBarItemJobs::DoSearchJob()
{
    // Pages that are not table pages ignore the search button.
    CallTablePage(KwApp_GetTopPage(), &KwUITablePage::OnDefaultSearchNavButton);
}
