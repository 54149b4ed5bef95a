/*
 * Lists the kinds of watermark and turns a chosen row into the making of a new one. The rows are
 * filled once, in the constructor, and carry their kind's number, so a click or a key press needs
 * only the row to reach StartNewWatermark. That method puts the main panel into its creating state
 * and then opens the kind's editor page. Showing the page again resets selection and scrolling but
 * does not rebuild the rows.
 */
#include "NewWatermarkPage.h"

#include "WatermarkPropsPanel.h"

#include "appkit/KwAppSound.h"
#include "appkit/KwPagePresentation.h"
#include "core/KwAppIcon.h"
#include "core/KwLocalize.h"
#include "model/WatermarkKind.h"
#include "shell/MainPanel.h"

#include <QtGui/QKeyEvent>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QVBoxLayout>

NewWatermarkPage::NewWatermarkPage(QWidget* parent) : KwPage(parent)
{
    setObjectName(QStringLiteral("NewWatermarkPage"));
    SetPageTitle(QString());
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 4);
    kinds_ = new QListWidget(this);
    kinds_->setObjectName(QStringLiteral("newWatermarkKinds"));
    kinds_->setAccessibleName(KwLocalize(QStringLiteral("NEW-WATERMARK > PAGE-TITLE")));
    kinds_->setFrameShape(QFrame::NoFrame);
    kinds_->setIconSize(QSize(32, 32));
    kinds_->setUniformItemSizes(true);
    kinds_->setSpacing(2);
    // The page sees the list's key presses first, in eventFilter, so that Return, Enter and Space
    // start a row as a click does.
    kinds_->installEventFilter(this);
    column->addWidget(kinds_);
    connect(kinds_, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { StartRow(kinds_->row(item)); });
    Fill();
}

void NewWatermarkPage::Fill()
{
    kinds_->clear();
    for (const WatermarkKind& kind : GetWatermarkKinds()) {
        // The localized default name comes first, then the generic name; a kind with neither gets
        // a row with an empty name.
        QString name = kind.defaultNameKey ? KwLocalize(QString::fromLatin1(kind.defaultNameKey)) : QString();
        if (name.isEmpty() && kind.genericName) name = QString::fromUtf8(kind.genericName);
        auto* item = new QListWidgetItem(name, kinds_);
        // StartRow reads the kind back from here, so a row's position never has to equal the
        // kind's number.
        item->setData(Qt::UserRole, int(kind.type));
        const QImage icon = kind.iconName ? KwApp_GetIcon(KwStr(kind.iconName), KwGSize{32, 32}) : QImage();
        if (!icon.isNull()) item->setIcon(QIcon(QPixmap::fromImage(icon)));
        item->setSizeHint(QSize(0, 44));
    }
}

void NewWatermarkPage::OnInitPage()
{
    KwPage::OnInitPage();
    ReloadPageTable();
}

void NewWatermarkPage::ReloadPageTable()
{
    // Each appearance starts at the top.
    kinds_->clearSelection();
    kinds_->scrollToTop();
}

void NewWatermarkPage::StartRow(int row)
{
    QListWidgetItem* item = kinds_->item(row);
    if (item) StartNewWatermark(item->data(Qt::UserRole).toInt());
}

bool NewWatermarkPage::StartNewWatermark(int32_t type)
{
    const QString pageId = WatermarkPropsPanel::EditorPageOfKind(type);
    // The checks come before the sound and the state changes: a refused kind leaves the main panel
    // as it was.
    if (!gMainPanel || pageId.isEmpty() || !KwApp_IsPageRegistered(pageId)) return false;
    KwApp_PlaySound(KwSoundCode("UIen"), false);
    // The state is set before the page opens, so that the editor finds it already in place while
    // it is being opened.
    gMainPanel->creatingNewWatermark = true;
    gMainPanel->editedWatermarkId = 0;
    return gMainPanel->OpenNamedPage(pageId) != nullptr;
}

bool NewWatermarkPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == kinds_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) &&
            kinds_->currentItem()) {
            StartRow(kinds_->currentRow());
            // The key ends here, so the list does not handle it a second time; other keys, such as
            // the arrows, go on to the list.
            return true;
        }
    }
    return KwPage::eventFilter(watched, event);
}
