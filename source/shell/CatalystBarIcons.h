#pragma once

#include <QtGui/QIcon>
#include <QtGui/QImage>

// The bottom bar's icons, drawn as white line pictures (the bar tints nothing else), so they look the
// same on every desktop whatever its icon theme. Names: "sf.photo", "DeletePhotosIcon", "sf.info.circle",
// "WatermarkListIcon", "sf.slider.horizontal.3", "sf.square.and.arrow.up", "doc.on.doc", "sf.folder",
// "sf.gearshape", "sf.questionmark.circle"; any other name gives a null picture.
QImage CatalystBarIcon_Draw(const QString& name, double side, double scale, const QColor& colour);
QIcon CatalystBarIcon_Make(const QString& name, double side, double scale);

// The tint of the bottom row and the canvas's indicators: the skin's "#UI-TINT-COLOR", else the system blue.
QColor CatalystTintColour();
