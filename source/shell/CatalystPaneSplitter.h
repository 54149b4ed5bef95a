#pragma once

#include <QtWidgets/QSplitter>

// The splitter of the window's panes: its dividers show a thin line, take the left-right resize cursor
// and tell when a drag ends (the widths are stored then).
class CatalystPaneSplitter : public QSplitter
{
    Q_OBJECT

public:
    explicit CatalystPaneSplitter(QWidget* parent = nullptr);

signals:
    // The divider before the widget at index was released after a drag.
    void dragFinished(int index);

protected:
    QSplitterHandle* createHandle() override;
};
