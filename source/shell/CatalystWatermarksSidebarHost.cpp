/*
 * Puts a two-tab bar over a stack that holds the hosted pages and one note per tab. A user's click
 * runs through OnTabChanged, which tells the hook and then calls SwitchToTab; code calls
 * SwitchToTab directly and the hook stays silent. The pages are held by QPointer, so a destroyed
 * page reads as null and its tab falls back to the note the next time content is chosen.
 */
#include "CatalystWatermarksSidebarHost.h"

#include "WatermarkEditorPage.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QVBoxLayout>

CatalystWatermarksSidebarHost::CatalystWatermarksSidebarHost(Hooks hooks, QWidget* parent)
    : KwPage(parent), hooks_(std::move(hooks))
{
    setObjectName(QStringLiteral("CatalystWatermarksSidebarHost"));
    SetPageTitle(QString());
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 4, 8, 0);
    column->setSpacing(4);

    title_ = new QLabel(tr("Watermark"), this);
    title_->setObjectName(QStringLiteral("sidebarTitle"));
    QFont font = title_->font();
    font.setPointSizeF(18 * 0.75);
    font.setWeight(QFont::DemiBold);
    title_->setFont(font);
    title_->setAlignment(Qt::AlignCenter);
    column->addWidget(title_);

    tabs_ = new QTabBar(this);
    tabs_->setObjectName(QStringLiteral("sidebarTabs"));
    tabs_->setExpanding(true);
    tabs_->setDrawBase(false);
    tabs_->addTab(tr("Create"));
    tabs_->addTab(tr("List"));
    tabs_->setTabToolTip(0, tr("Make a new watermark"));
    tabs_->setTabToolTip(1, tr("Your watermarks"));
    tabs_->setAccessibleName(tr("Create or List"));
    // Chosen before the signal is connected, so opening on "List" is not reported as a user's
    // choice.
    tabs_->setCurrentIndex(1);
    connect(tabs_, &QTabBar::currentChanged, this, [this](int index) {
        if (!switching_) OnTabChanged(index);
    });
    column->addWidget(tabs_);

    content_ = new QStackedWidget(this);
    content_->setObjectName(QStringLiteral("sidebarContent"));
    column->addWidget(content_, 1);

    listNote_ = new QLabel(tr("The watermark list is not part of this program."), content_);
    listNote_->setObjectName(QStringLiteral("sidebarListNote"));
    listNote_->setAlignment(Qt::AlignCenter);
    listNote_->setWordWrap(true);
    content_->addWidget(listNote_);
    createNote_ = new QLabel(tr("New watermarks are made here."), content_);
    createNote_->setObjectName(QStringLiteral("sidebarCreateNote"));
    createNote_->setAlignment(Qt::AlignCenter);
    createNote_->setWordWrap(true);
    content_->addWidget(createNote_);
    content_->setCurrentWidget(listNote_);
}

// May be called again: a page already in the stack is not added twice, and null pages are left out
// of the child pages. The shown content is chosen last, once both pointers are set, and the tab
// stays as it is.
void CatalystWatermarksSidebarHost::SetListPage(KwPage* listPage, KwPage* createPage)
{
    for (KwPage* page : {listPage, createPage})
        if (page && content_->indexOf(page) < 0) content_->addWidget(page);
    listPage_ = listPage;
    createPage_ = createPage;
    QList<KwPage*> children;
    for (KwPage* page : {listPage, createPage})
        if (page) children.append(page);
    SetChildPages(children);
    content_->setCurrentWidget(ContentOfTab(CurrentTabIndex()));
}

// Only index 0 means "Create"; any other value, -1 included, gives the list side.
QWidget* CatalystWatermarksSidebarHost::ContentOfTab(int index) const
{
    if (index != 0) return listPage_ ? static_cast<QWidget*>(listPage_.data()) : listNote_;
    return createPage_ ? static_cast<QWidget*>(createPage_.data()) : createNote_;
}

int CatalystWatermarksSidebarHost::CurrentTabIndex() const
{
    return tabs_ ? tabs_->currentIndex() : 1;
}

void CatalystWatermarksSidebarHost::OnTabChanged(int index)
{
    if (hooks_.tabChosen) hooks_.tabChosen(index);
    SwitchToTab(index);
}

// Setting the tab from code emits currentChanged, so switching_ keeps that from coming back
// through OnTabChanged. After a click the tab is already current and only the content follows. The
// page's table is reloaded on each call, even if the page was already showing.
void CatalystWatermarksSidebarHost::SwitchToTab(int index)
{
    QWidget* target = ContentOfTab(index);
    if (!target) return;
    switching_ = true;
    tabs_->setCurrentIndex(index != 0 ? 1 : 0);
    switching_ = false;
    if (content_->currentWidget() != target) content_->setCurrentWidget(target);
    if (index != 0) {
        if (listPage_) listPage_->ReloadPageTable();
    } else if (createPage_) {
        createPage_->ReloadPageTable();
    }
}

// The list page's own Refresh is used only when the page is recognised as a WatermarkListPage;
// another kind of page just has its table reloaded, and with no page nothing happens.
void CatalystWatermarksSidebarHost::RefreshListPage()
{
    if (WatermarkListPage* list = AsWatermarkList(listPage_))
        list->Refresh();
    else
        RefreshList();
}

void CatalystWatermarksSidebarHost::RefreshList()
{
    if (listPage_) listPage_->ReloadPageTable();
}
