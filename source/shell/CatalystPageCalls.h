#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>

// The page's name: the name it was made by, else its class name. Pages of other libraries are reached
// through the typed interfaces they implement (WatermarkEditorPage, WatermarkListPage, KwDoneButtonPage),
// never by calling their methods by name.
inline QString CatalystPageName(const QObject* page)
{
    if (!page) return QString();
    return page->objectName().isEmpty() ? QString::fromLatin1(page->metaObject()->className())
                                        : page->objectName();
}
