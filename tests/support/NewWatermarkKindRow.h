#pragma once

// Clicks the row of a kind in the Create tab's list of kinds, as the user does.

#include <QtCore/QCoreApplication>
#include <QtTest/QTest>
#include <QtWidgets/QListWidget>

#include <cstdint>

// Scrolls the kind's row into view and clicks it; false when the list has no row for the kind.
inline bool ClickNewWatermarkKindRow(QListWidget* kinds, int32_t type)
{
    for (int row = 0; row < kinds->count(); ++row)
        if (kinds->item(row)->data(Qt::UserRole).toInt() == type) {
            kinds->scrollToItem(kinds->item(row));
            QCoreApplication::processEvents();
            QTest::mouseClick(kinds->viewport(), Qt::LeftButton, {},
                              kinds->visualItemRect(kinds->item(row)).center());
            return true;
        }
    return false;
}
