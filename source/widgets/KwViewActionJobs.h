#pragma once
#include <QtCore/QObject>
#include <cstdint>
#include <functional>
#include <memory>

class KwPage;
class QAction;
class QWidget;

// Action jobs: small blocks that any object carries under a four-character key and that run when it is
// pressed, so that pages put Done, Cancel and Close buttons in their bars without writing a handler each.
// Bar button items are QActions. Main thread only.
//
// A job takes its object and a flag (true: do the work; false: only say whether it could) and answers
// whether the object stays enabled. Jobs are compared by identity: the same job object assigned again
// under the same key changes nothing.
using KwActionJobBlock = std::function<bool(QObject* object, bool execVsCheck)>;
using KwActionJob = std::shared_ptr<const KwActionJobBlock>;
inline KwActionJob KwNewActionJob(KwActionJobBlock block)
{
    return block ? std::make_shared<const KwActionJobBlock>(std::move(block)) : nullptr;
}

// The job keys: doubles holding the four-character code. -1 and the unset value 234487808 mean the tap job.
inline constexpr double KW_ACTION_JOB_TAP = double(0x5441504A);   // 'TAPJ'
inline constexpr double KW_ACTION_JOB_SOUND = double(0x534E444A); // 'SNDJ'

// Stores the job under the key (null: removes it); true when the store changed. A job put on a bar item
// makes the item run its jobs when triggered. The store goes with the object.
bool KwApp_AssignViewActionJob(QObject* object, double key, KwActionJob job);
// Runs the job under the key with the flag, then enables the object (animated) when it answered true and
// disables it otherwise; false when there is no such job.
bool KwApp_PerformActionJob(QObject* object, double key, bool execVsCheck);
// What a triggered bar item does: the tap job; only when that answers false (or is missing), the sound job.
bool KwApp_PerformActionJob(QObject* object);
// Empties the object's store.
void KwApp_FreeActionJobs(QObject* object);
// The number of jobs the object carries.
int KwApp_CountActionJobs(const QObject* object);

// A static job that plays the default interface sound and answers true.
const KwActionJob& KwApp_GetPlayButtonSoundJob();
// The default jobs of the Done and Cancel buttons (see the .cpp for their steps).
const KwActionJob& KwApp_GetDefaultDoneJob();
const KwActionJob& KwApp_GetDefaultCancelJob();

// A Done item (bold when asked) with the sound job and the job (null: the default Done job). The caller
// owns the item unless a parent is given.
QAction* KwApp_NewDoneBarButton(bool bold, KwActionJob job, QObject* parent = nullptr);
// Un-hides the top page's back button; then null when the back button serves as Cancel, else a Cancel
// item with the sound job and the job (null: the default Cancel job).
QAction* KwApp_NewCancelBarButton(bool useBack, KwActionJob job, QObject* parent = nullptr);

// A page's editing mode (tables and pages that edit in place honour the property "kwEditing").
bool KwApp_IsPageEditing(const QWidget* page);
void KwApp_SetPageEditing(QWidget* page, bool editing, bool animated);
// The focused text entry (a line edit, text edit or spin box), or null.
QWidget* KwApp_GetFocusedTextInput();
// Ends the text input (null: whichever is active); true when an input was ended.
bool KwApp_EndFocusedTextInput(QWidget* input = nullptr);

// The older way: one block per bar item, run when the item is triggered.
void KwApp_SetBarItemJob(QAction* item, std::function<void()> job);
// Ready-made jobs for bar items, acting on the top page.
struct KwBarItemJobs
{
    static void DoBackJob();   // dismisses the top page
    static void DoCloseJob();  // back to the root page, without animation
    static void DoCancelJob(); // a table page's search cancel, else ends text input, else back
    static void DoDoneJob(); // a table page's search done, else ends text input, else ends editing, else back
    static void DoEditJob(); // the page enters editing mode
    static void DoSearchJob(); // a table page's search button
};
