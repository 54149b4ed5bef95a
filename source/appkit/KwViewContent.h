#pragma once

#include "core/KwRichStr.h"

#include <QtCore/QList>
#include <QtCore/QRectF>
#include <QtGui/QImage>

#include <functional>

class QLabel;
class QObject;
class QWidget;

// What any view shows, through one interface: the image of a button, an image view (a QLabel showing a
// picture) or any other view (its layer's contents); the text of labels, buttons, text entries, bar
// items (QAction) and pages; text that keeps clear of images lying over a text view; and an image view
// loaded on a worker with a loading wheel meanwhile. Main thread only.

// Sets the image (a null image clears it); answers whether the image or its scale changed. The same
// image again changes nothing.
bool KwApp_SetViewImage(QWidget* view, const QImage& image);
// The icon of the name (KwApp_GetIcon at the view's size); a name that gives no image changes nothing
// and answers false.
bool KwApp_SetViewImage(QWidget* view, const QString& iconName);
// The image the view shows (null when none).
QImage KwApp_GetViewImage(const QWidget* view);

// The text of a text view, text entry, label, button, bar item or page (its title, else its
// navigation stack's); of a segmented control (a tab bar, or a view holding the checkable buttons of one
// exclusive button group) the caption of a button-caption-button control, else the selected segment's
// title; else the first text inside the view (depth first); empty when none. Text set
// with attributes through KwApp_SetViewText comes back with them while the view still shows it.
KwRichStr KwApp_GetViewText(const QObject* object);
// Sets the text. Labels change over the duration (-1 or unset: 0.31 s) by a cross-fade while their page
// is up and no orientation change is under way, and answer false for the text they already show; other
// views change at once and answer whether their plain text changed. Attributes show as the font and
// colour of the first character (all runs in a text view).
bool KwApp_SetViewText(QObject* object, const KwRichStr& text, double duration);

// The rectangles of a text view (QTextEdit, QPlainTextEdit) that visible image views lying over it cover,
// each widened by 10 points on the right and shortened by 4 at the bottom, in the text view's
// coordinates: kept on the view ("kwExclusionRects") and set as the document's margins where they lie
// along an edge. False for other views.
bool KwApp_SqueezeViewText(QWidget* view);
QList<QRectF> KwApp_GetTextExclusionRects(const QWidget* view);

// Loads an image view: the source gives the picture on a worker thread 0.1 s later, fitted into the
// view (never enlarged) at the screen scale; the completion gets (null, false) at once for the loading
// state and (picture or null, true) 0.1 s after the picture is ready. A newer request for the same view
// retires the older one at its next step; nothing reaches a view that is gone. The default completion
// shows a blue loading wheel (tag 'WHEE') and then the picture. Without a view nothing happens.
using KwImageSource = std::function<QImage()>;
using KwImageViewCompletion = std::function<void(const QImage& image, bool final)>;
void KwApp_SetupUIImageView(QLabel* imageView, const KwImageSource& source,
                            const KwImageViewCompletion& completion);
