#pragma once

#include "editors/EditorControls.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtGui/QColor>

class QMenu;

// The colour menu of the colour page's sample swatch: Copy puts its colour on the clipboard (colour data,
// "application/x-color"), Paste takes a colour from the clipboard, Revert goes back to the colour the
// swatch had when the menu was first attached. Paste and Revert run as a pick of the swatch on the
// colour page. Each command, asked with perform false, answers whether it is offered.
class ColorPopupMenuTarget : public QObject
{
    Q_OBJECT

public:
    explicit ColorPopupMenuTarget(QObject* parent = nullptr);
    // Attaches the menu to the swatch (a click on it opens the menu); color0 is taken on the first
    // attachment only.
    void SetColorButton(PickColorButton* button);
    PickColorButton* GetColorButton() const { return colorButton; }
    QColor GetColor0() const { return color0; }

    bool OnCopyColor(bool perform);
    bool OnPasteColor(bool perform);
    bool OnRevertColor(bool perform);
    // The menu with the commands now offered (the caller owns it).
    QMenu* MakeMenu(QWidget* parent);
    void ShowMenu();

private:
    void PickOnPage(const QColor& color);

    QPointer<PickColorButton> colorButton;
    QColor color0;
    QMetaObject::Connection clickConnection;
};
