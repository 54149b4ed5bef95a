/*
 * Runs the copy, paste and revert commands for one colour button and builds the popup that offers
 * them. A click on the attached button reaches ShowMenu, and MakeMenu asks the commands with
 * perform false to decide what to list. Paste and Revert then both go through PickOnPage, which
 * sets the button first and hands it to the colour panel if there is one.
 */
#include "ColorPopupMenuTarget.h"

#include "PickColorPanel.h"

#include "appkit/KwAppSound.h"
#include "core/KwLocalize.h"
#include "editors/EditorControls.h"

#include <QtCore/QMimeData>
#include <QtGui/QAction>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QMenu>

namespace {

// An invalid QColor stands for "no colour on the clipboard"; callers test isValid.
QColor ClipboardColor()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data || !data->hasColor()) return QColor();
    const QColor color = qvariant_cast<QColor>(data->colorData());
    return color.isValid() ? color : QColor();
}

} // namespace

ColorPopupMenuTarget::ColorPopupMenuTarget(QObject* parent) : QObject(parent) {}

void ColorPopupMenuTarget::SetColorButton(PickColorButton* button)
{
    if (colorButton == button) return;
    // The old button's connection is cut first, or a click on it would still open this menu for
    // the new button. Passing null just detaches and leaves color0 as it was.
    if (clickConnection) disconnect(clickConnection);
    colorButton = button;
    if (!button) return;
    if (!color0.isValid()) color0 = button->GetColor();
    clickConnection = connect(button, &PickColorButton::clicked, this, [this] { ShowMenu(); });
}

bool ColorPopupMenuTarget::OnCopyColor(bool perform)
{
    // Copy is offered even with no button attached; only performing it then fails.
    if (!perform) return true;
    if (!colorButton) return false;
    auto* data = new QMimeData;
    data->setColorData(colorButton->GetColor());
    // The clipboard takes ownership of the data object, so it is not deleted here.
    QGuiApplication::clipboard()->setMimeData(data);
    return true;
}

bool ColorPopupMenuTarget::OnPasteColor(bool perform)
{
    const QColor color = ClipboardColor();
    // The clipboard is read anew on each call, so a colour that went away while the menu was open
    // makes the command return false.
    if (!perform || !color.isValid()) return color.isValid();
    PickOnPage(color);
    return true;
}

bool ColorPopupMenuTarget::OnRevertColor(bool perform)
{
    if (!color0.isValid() || !colorButton) return false;
    // Revert is offered only while the button's colour differs from color0, and the same test
    // keeps a needless pick and its sound from happening.
    const bool differs = colorButton->GetColor() != color0;
    if (!perform || !differs) return differs;
    PickOnPage(color0);
    KwApp_PlaySound(KwSoundCode("UIcl"), false);
    return true;
}

void ColorPopupMenuTarget::PickOnPage(const QColor& color)
{
    if (!colorButton) return;
    // Only the red, green and blue of a colour with transparency are taken.
    colorButton->SetRGB(float(color.redF()), float(color.greenF()), float(color.blueF()));
    PickColorPanel* page = gPickColorPanel.data();
    // While the favourites are edited a pick goes to the favourites, which take no sample colour: the
    // swatch then shows the page's colour again rather than one that was not written.
    if (page && !(page->favoritesModeOn && page->IsInEditColorMode()))
        page->OnColorPicked(colorButton);
    else if (page)
        page->UpdateManualColor();
}

QMenu* ColorPopupMenuTarget::MakeMenu(QWidget* parent)
{
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("colorMenu"));
    QAction* copy =
        menu->addAction(KwLocalizeOr("COLOR-PICKER > COPY", "Copy"), this, [this] { OnCopyColor(true); });
    copy->setObjectName(QStringLiteral("copyColor"));
    const PickColorPanel* page = gPickColorPanel.data();
    // The same condition as in PickOnPage: where a pick would not be written, Paste and Revert are
    // left out.
    const bool picksWrite = !(page && page->favoritesModeOn && page->IsInEditColorMode());
    if (picksWrite && OnPasteColor(false))
        menu->addAction(KwLocalizeOr("COLOR-PICKER > PASTE", "Paste"), this, [this] { OnPasteColor(true); })
            ->setObjectName(QStringLiteral("pasteColor"));
    if (picksWrite && OnRevertColor(false))
        menu->addAction(KwLocalizeOr("COLOR-PICKER > REVERT", "Revert"), this,
                        [this] { OnRevertColor(true); })
            ->setObjectName(QStringLiteral("revertColor"));
    return menu;
}

void ColorPopupMenuTarget::ShowMenu()
{
    if (!colorButton) return;
    QMenu* menu = MakeMenu(colorButton);
    // The menu deletes itself on closing; as a child of the button it would otherwise stay until
    // the button goes. popup returns at once, so nothing here may rely on the choice having been
    // made.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(colorButton->mapToGlobal(QPoint(0, colorButton->height())));
}
