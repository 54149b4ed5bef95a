/*
 * Turns a tagged text or a list of titles into an alert description, builds a page of labels and
 * buttons from it, and shows that page over the top page or as a window of its own. A click,
 * Escape, a window close and a tap outside a popover all end in Pick, where picked_ lets just the
 * first one deliver an identifier; the destructor answers for a page that goes without any. The
 * description also decides whether the completion runs before or after the page closes. A separate
 * helper at the end grows a hand-built panel until its text fits.
 */
#include "KwAlert.h"

#include "KwApp.h"
#include "KwPagePresentation.h"
#include "KwPresentedPages.h"
#include "KwScreenCover.h"
#include "KwSkin.h"

#include "core/KwAppColor.h"
#include "core/KwCommonWords.h"
#include "core/KwParse.h"
#include "core/KwStrResolve.h"
#include "imaging/KwBitmap.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QTextDocument>
#include <QtWidgets/QAbstractScrollArea>
#include <QtWidgets/QApplication>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTextEdit>

namespace {

// Set for one alert only: the next KwAlertPage constructed takes the value and puts it back to
// false, whichever way that alert was made.
bool gCenterNextAlert = false;

// Ignores case, so "CANCEL" and "Cancel" count as the same word.
bool SameWord(const QString& title, const QString& word)
{
    return KwStr(title).IsEqualNoCase(KwStr(word));
}

bool IsClearingWord(const QString& title)
{
    return SameWord(title, COMMON_STR_DELETE) || SameWord(title, COMMON_STR_CLEAR) ||
           SameWord(title, COMMON_STR_RESET);
}

QString Resolved(const QString& text)
{
    KwStr str(text);
    str.ResolveQuotes();
    return str.GetQString();
}

// Only the first cancel button of an alert keeps the cancel style; later ones become plain buttons. True
// when the button is the alert's cancel button.
bool KeepFirstCancel(KwAlertButton& button, bool& haveCancel)
{
    if (button.style != KwAlertButton::Style::Cancel) return false;
    if (haveCancel) {
        button.style = KwAlertButton::Style::Default;
        return false;
    }
    haveCancel = true;
    return true;
}

} // namespace

KwAlertSpec KwAlertSpec::FromTaggedText(const KwStr& tagged)
{
    KwAlertSpec spec;
    const char* text = tagged;
    const QString whole = tagged.GetQString();
    const int firstTag = whole.indexOf(QLatin1String("</"));
    const QString prefix = firstTag < 0 ? QString() : whole.left(firstTag);
    spec.title = KwParseOutStrSetting(text, "TITLE").GetQString();
    // Text before the first tag serves as the title when TITLE gives none: "Sure?</DANGER>" has
    // the prefix "Sure?".
    if (spec.title.isEmpty()) spec.title = prefix;
    spec.message = KwParseOutStrSetting(text, "SUBTITLE | SUB-TITLE").GetQString();
    spec.animated = KwParseOutBoolSetting(text, "ANIMATED", true);
    // With neither a title nor a message found, the whole text is the message. "Saved\n\nTwo files
    // written" then splits into the title "Saved" and the message "Two files written"; the 2 skips
    // both line breaks.
    if (spec.title.isEmpty() && spec.message.isEmpty()) {
        spec.message = whole;
        if (const int i = spec.message.indexOf(QLatin1String("\n\n")); i >= 0) {
            spec.title = spec.message.left(i);
            spec.message = spec.message.mid(i + 2);
        }
    }
    // A title that came alone may hold both parts, as when a tag follows untagged text with a
    // blank line in it. It is split in the same way, before either part is resolved.
    if (!spec.title.isEmpty() && spec.message.isEmpty())
        if (const int i = spec.title.indexOf(QLatin1String("\n\n")); i >= 0) {
            spec.message = spec.title.mid(i + 2);
            spec.title = spec.title.left(i);
        }
    spec.title = Resolved(spec.title);
    spec.message = Resolved(spec.message);
    spec.danger = KwParseOutBoolSetting(text, "DANGER | DANGEROUS | RED-OUTLINE", false);
    spec.titleIcon = KwParseOutIconSetting(text, "ICON", KwGSize{32, 32}, nullptr);

    bool haveCancel = false;
    const char* cursor = text;
    while (KwParseNextSettingGroup(&cursor) && cursor) {
        KwAlertButton button;
        button.title = KwParseOutStrSetting(cursor, "BUTTON").GetQString();
        const bool cancel = KwParseOutBoolSetting(cursor, "CANCEL", false);
        const bool dangerous = KwParseOutBoolSetting(cursor, "DANGEROUS | DANGER", false);
        button.icon = KwParseOutIconSetting(cursor, "ICON", KwGSize{24, 24}, nullptr);
        // Without an ID the button delivers its own position, since the list doesn't yet hold it:
        // the third button delivers 2.
        button.id = int(KwParseOutInt64Setting(cursor, "ID", spec.buttons.size()));
        // The order of these tests matters. A clearing word wins over the CANCEL setting, so a
        // button titled with one is never the answer to a dismissal, and a cancel button stays one
        // even when it is marked dangerous.
        if (IsClearingWord(button.title))
            button.style = KwAlertButton::Style::Destructive;
        else if (SameWord(button.title, COMMON_STR_CANCEL) || cancel)
            button.style = KwAlertButton::Style::Cancel;
        else if (dangerous)
            button.style = KwAlertButton::Style::Destructive;
        // The first cancel button answers a dismissal with its id, while preferred takes its
        // index; the two differ when the text sets an ID.
        if (KeepFirstCancel(button, haveCancel)) {
            spec.cancelId = button.id;
            spec.preferred = spec.buttons.size();
        }
        // One dangerous button outlines the whole alert. A clearing word alone colours just its
        // button here, unlike in FromTitles.
        if (dangerous) spec.danger = true;
        spec.buttons.append(button);
    }
    if (spec.buttons.isEmpty()) {
        spec.buttons.append({COMMON_STR_OK, QImage(), 0, KwAlertButton::Style::Cancel});
        spec.cancelId = 0;
    }
    return spec;
}

// Unlike a tagged alert, one built here prefers its first destructive button rather than its
// cancel button, and runs the completion before it closes.
KwAlertSpec KwAlertSpec::FromTitles(const QString& title, const QString& message, const QStringList& titles)
{
    KwAlertSpec spec;
    spec.outlineRadius = 16;
    spec.redTint = true;
    spec.pickThenDismiss = true;
    // Without a cancel-style button, closing the alert without a choice picks no button: never button
    // 0 when that one is destructive.
    spec.cancelId = -1;
    QString body = message;
    static const QLatin1String kDangerous("</DANGEROUS>");
    if (body.endsWith(kDangerous)) {
        body.chop(kDangerous.size());
        spec.danger = true;
    }
    spec.title = title.isNull() ? QString() : KwStrResolve(KwStr(title));
    spec.message = body.isNull() ? QString() : KwStrResolve(KwStr(body));
    bool haveCancel = false;
    // The first null title ends the list, even if others follow it; an empty title that isn't null
    // still makes a button.
    for (int i = 0; i < titles.size() && i < 5 && !titles[i].isNull(); ++i) {
        KwAlertButton button;
        button.id = i;
        QString text = titles[i];
        // A line break at position 0 doesn't split, so a title is never cut down to nothing in
        // favour of a picture name.
        if (const int lineBreak = text.indexOf(QLatin1Char('\n')); lineBreak >= 1) {
            button.icon = KwBitmap::LoadBundledImage(KwStr(text.mid(lineBreak + 1))).GetUprightQImage();
            text = text.left(lineBreak);
        }
        button.title = KwStrResolve(KwStr(text));
        if (IsClearingWord(button.title)) {
            button.style = KwAlertButton::Style::Destructive;
            // The first button that isn't a clearing word at index 0 becomes the cancel button.
            // "Delete", "Cancel" gives cancelId 1 and preferred 0; "Close", "Cancel" gives
            // cancelId 0, and KeepFirstCancel makes the second button a plain one.
            spec.danger = true;
        } else if (SameWord(button.title, COMMON_STR_CANCEL) || i == 0) {
            button.style = KwAlertButton::Style::Cancel;
        }
        if (KeepFirstCancel(button, haveCancel)) spec.cancelId = i;
        if (button.style == KwAlertButton::Style::Destructive && spec.preferred < 0) spec.preferred = i;
        spec.buttons.append(button);
    }
    if (spec.buttons.isEmpty()) {
        spec.buttons.append({COMMON_STR_OK, QImage(), 0, KwAlertButton::Style::Cancel});
        spec.cancelId = 0;
    }
    return spec;
}

KwAlertPage::KwAlertPage(const KwAlertSpec& spec, KwAlertCompletion completion)
    : KwPage(nullptr, Kind::Alert), spec_(spec), completion_(std::move(completion))
{
    setObjectName(QStringLiteral("alert"));
    setWindowTitle(spec.title.isEmpty() ? KwApp_GetName(true) : spec.title);
    // A custom widget needs this attribute for Qt to paint the style sheet's border set further
    // down.
    setAttribute(Qt::WA_StyledBackground, true);
    // Reading and clearing in one step keeps the centring from reaching a later alert.
    const bool centred = std::exchange(gCenterNextAlert, false);
    const Qt::Alignment align = centred ? Qt::AlignHCenter : Qt::AlignLeading;

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 18, 20, 14);
    column->setSpacing(8);
    auto* titleRow = new QHBoxLayout;
    if (!spec.titleIcon.isNull()) {
        auto* icon = new QLabel(this);
        icon->setPixmap(QPixmap::fromImage(spec.titleIcon));
        titleRow->addWidget(icon, 0, Qt::AlignTop);
    }
    auto* title = new QLabel(spec.title, this);
    title->setObjectName(QStringLiteral("alertTitle"));
    // Plain text keeps Qt from reading markup in a title or message, so a "<b>" shows as typed.
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    title->setAlignment(align);
    QFont font = title->font();
    font.setBold(true);
    title->setFont(font);
    title->setVisible(!spec.title.isEmpty());
    titleRow->addWidget(title, 1);
    column->addLayout(titleRow);
    message_ = new QLabel(spec.message, this);
    message_->setObjectName(QStringLiteral("alertMessage"));
    message_->setTextFormat(Qt::PlainText);
    message_->setWordWrap(true);
    message_->setAlignment(align);
    message_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    message_->setVisible(!spec.message.isEmpty());
    column->addWidget(message_);

    auto* row = new QHBoxLayout;
    row->addStretch(1);
    const QColor red = KwApp_GetColor("#UI-ERROR-COLOR", QColor(215, 0, 21));
    for (int i = 0; i < spec.buttons.size(); ++i) {
        const KwAlertButton& item = spec.buttons[i];
        auto* button = new QPushButton(item.title, this);
        button->setObjectName(QStringLiteral("alertButton%1").arg(i));
        if (!item.icon.isNull()) button->setIcon(QIcon(QPixmap::fromImage(item.icon)));
        if (item.style == KwAlertButton::Style::Destructive)
            button->setStyleSheet(QStringLiteral("color: %1;").arg(red.name()));
        // With auto-default off, keyboard focus can't turn another button into the default in
        // place of the preferred one.
        button->setAutoDefault(false);
        button->setDefault(i == spec.preferred);
        // The id is copied for the click handler because item refers to the caller's description,
        // which may be gone by then.
        const int id = item.id;
        connect(button, &QPushButton::clicked, this, [this, id] { Pick(id); });
        buttons_.append(button);
        row->addWidget(button);
    }
    column->addLayout(row);
    setMinimumWidth(320);

    if (spec.danger) {
        const QColor outline = spec.redTint ? KwApp_GetRedTintColor() : red;
        // The selector names the page class so that the labels and buttons inside don't get a
        // border too.
        setStyleSheet(QStringLiteral("KwAlertPage { border: 1px solid %1; border-radius: %2px; }")
                          .arg(outline.name())
                          .arg(spec.outlineRadius));
    }
    // Two buttons ask for 320 by 128.
    if (gIsPad) resize(320, 32 * int(spec.buttons.size()) + 64);
}

KwAlertPage::~KwAlertPage()
{
    // An alert that goes without a choice still answers.
    if (!picked_) {
        // Marked as picked before the completion runs, so a call back into the page can't deliver
        // a second answer.
        picked_ = true;
        if (completion_) std::exchange(completion_, nullptr)(spec_.cancelId);
    }
}

// The flag is set and the completion taken out of the page before anything else happens, so a
// second click or a close during the callback finds nothing left to deliver.
void KwAlertPage::Pick(int id)
{
    if (picked_) return;
    picked_ = true;
    KwAlertCompletion completion = std::exchange(completion_, nullptr);
    // The completion may delete this page. The guard notices that, and the closing steps, which
    // use members, are then left out.
    const QPointer<KwAlertPage> guard(this);
    if (spec_.pickThenDismiss && completion) completion(id);
    if (!guard) return;
    if (!spec_.animated) disablePageAnimation = true;
    // An alert shown as its own window has no presenting page to be dismissed from, so it is freed
    // directly.
    if (GetPresentingPage())
        KwApp_DismissPage(this);
    else
        KwApp_FreePage(this);
    if (!spec_.pickThenDismiss && completion) completion(id);
}

void KwAlertPage::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        Cancel();
        return;
    }
    KwPage::keyPressEvent(event);
}

void KwAlertPage::closeEvent(QCloseEvent* event)
{
    // A close without a choice is refused at first and turned into a cancel, which delivers the
    // identifier and closes the page itself. A close event that comes once picked_ is set goes
    // through.
    if (!picked_) {
        event->ignore();
        Cancel();
        return;
    }
    KwPage::closeEvent(event);
}

KwAlertPage* KwApp_PresentAlertPage(const KwAlertSpec& spec, KwAlertCompletion completion)
{
    KwApp_CleanUpScreenCover();
    KwApp_UnlockOrientation();
    // Refreshes the shared presentedPages list, whose first entry is the top page; without this
    // the presenter could be out of date.
    EnumeratePresentedPages(nullptr, true, false);
    KwPage* presenter = presentedPages[0];
    auto* alert = new KwAlertPage(spec, std::move(completion));
    if (!spec.animated) disablePageAnimation = true;
    if (presenter && KwApp_IsPageUp(presenter)) {
        KwApp_PresentPage(alert, presenter);
    } else {
        // No page to show it over: a dialog of its own.
        alert->setWindowFlag(Qt::Dialog);
        alert->setWindowModality(Qt::ApplicationModal);
        alert->show();
    }
    return alert;
}

KwAlertPage* KwApp_PresentAlert(const KwStr& taggedText, KwAlertCompletion completion)
{
    return KwApp_PresentAlertPage(KwAlertSpec::FromTaggedText(taggedText), std::move(completion));
}

QObject* KwApp_FrameworkAlertPresenter(const QString& title, const QString& message,
                                       const QStringList& buttons, const KwAlertCompletion& completion)
{
    return KwApp_PresentAlertPage(KwAlertSpec::FromTitles(title, message, buttons), completion);
}

void KwApp_InstallAlertPresenter()
{
    gAppAlertPresenter = &KwApp_FrameworkAlertPresenter;
}

void KwApp_SetNextAlertCenterTextAlign()
{
    gCenterNextAlert = true;
}

void KwApp_OnAlertPopoverDismissed()
{
    EnumeratePresentedPages(nullptr, false, false);
    for (int i = 0; i < presentedPageCount; ++i)
        if (auto* alert = qobject_cast<KwAlertPage*>(presentedPages[i].data())) {
            alert->Cancel();
            // Stops at the topmost alert: those beneath it stay open, and the list may no longer
            // hold once Cancel has closed a page.
            return;
        }
}

namespace {

// How much of the text view's content lies outside its visible area (0 or less: none).
double ScrollableArea(QWidget* view)
{
    // QTextEdit is tested before its base QAbstractScrollArea. Its document is first wrapped to
    // the visible width, since the height depends on it: a document 300 high in a viewport 280
    // wide and 200 high gives 100 * 280 = 28000.
    if (auto* edit = qobject_cast<QTextEdit*>(view)) {
        QTextDocument* document = edit->document();
        document->setTextWidth(edit->viewport()->width());
        return (document->size().height() - edit->viewport()->height()) * edit->viewport()->width();
    }
    if (auto* label = qobject_cast<QLabel*>(view))
        return double(label->heightForWidth(label->width()) - label->height()) * label->width();
    // Scroll ranges aren't pixels in every view (QPlainTextEdit counts lines), so the result is
    // good for a test against 0, not as an exact area.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(view))
        return double(area->verticalScrollBar()->maximum()) * area->viewport()->width() +
               double(area->horizontalScrollBar()->maximum()) * area->viewport()->height();
    return 0;
}

// Applies pending layout work at once. Otherwise the text view would still have its old size when
// it is measured after the panel has grown.
void LayOut(QWidget* panel, QWidget* textView)
{
    if (QLayout* layout = panel->layout()) layout->activate();
    if (QLayout* layout = textView->layout()) layout->activate();
    QApplication::sendPostedEvents(textView, QEvent::LayoutRequest);
}

} // namespace

void KwApp_LayoutAlertToFit(QWidget* panel, QWidget* textView)
{
    if (!panel || !textView) return;
    const int maxWidth = int(gScreenWidth.load()) - 40, maxHeight = int(gScreenHeight.load()) - 40;
    // Lets the text view take up the room that the panel gains, where a layout manages it.
    textView->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Measuring comes after growing, which is why a text that already fits still gains one step.
    // The last step is cut to the limit: at 850 of 860 the panel grows by 10. A panel already at
    // the limit skips the loop.
    while (panel->height() < maxHeight) {
        QRect frame = panel->geometry();
        frame.setHeight(std::min(frame.height() + 16, maxHeight));
        panel->setGeometry(frame.normalized());
        LayOut(panel, textView);
        if (ScrollableArea(textView) <= 0) break;
    }
    // Runs even when the added height was enough. From left 100 and width 320, one step gives left
    // 92 and width 352, so the right edge moves out by 24.
    while (panel->width() < maxWidth) {
        const QRect frame = panel->geometry();
        panel->setGeometry(
            QRect(frame.left() - 8, frame.top(), std::min(frame.width() + 32, maxWidth), frame.height())
                .normalized());
        LayOut(panel, textView);
        if (ScrollableArea(textView) <= 0) break;
    }
    // Needed when the panel began at both limits and neither loop laid it out.
    LayOut(panel, textView);
    textView->setAutoFillBackground(false);
    if (auto* edit = qobject_cast<QTextEdit*>(textView)) {
        edit->setReadOnly(true);
        edit->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        // The viewport paints its own background, so clearing the one of the view alone would
        // leave the text on a filled area.
        edit->viewport()->setAutoFillBackground(false);
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(textView)) {
        plain->setReadOnly(true);
        plain->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        plain->viewport()->setAutoFillBackground(false);
    } else if (auto* label = qobject_cast<QLabel*>(textView)) {
        label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    }
    // A disabled view takes no mouse or key input, and its text couldn't be selected.
    textView->setEnabled(true);
}
