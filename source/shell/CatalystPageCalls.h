#pragma once

#include <QtCore/QMetaObject>
#include <QtCore/QObject>
#include <QtCore/QString>

// Pages of other libraries take part in the window through the methods they answer (invokable methods
// of their class, by name): the panes call a method only when the page has it.
inline bool CatalystPageAnswers(const QObject* page, const char* signature)
{
    return page && page->metaObject()->indexOfMethod(signature) >= 0;
}

// Calls the method without arguments when the page answers it; false when it does not.
inline bool CatalystPageCall(QObject* page, const char* name)
{
    if (!CatalystPageAnswers(page, (QByteArray(name) + "()").constData())) return false;
    return QMetaObject::invokeMethod(page, name, Qt::DirectConnection);
}

// The page's name: the name it was made by, else its class name.
inline QString CatalystPageName(const QObject* page)
{
    if (!page) return QString();
    return page->objectName().isEmpty() ? QString::fromLatin1(page->metaObject()->className())
                                        : page->objectName();
}
