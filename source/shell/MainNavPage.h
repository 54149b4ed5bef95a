#pragma once

#include "appkit/KwNavPage.h"

// The navigation stack of the main window, holding the main page at its bottom. Orientation changes go
// on to the main page.
class MainNavPage : public KwNavPage
{
    Q_OBJECT

public:
    explicit MainNavPage(QWidget* parent = nullptr);

    void WillChangeOrientation() override;
    void DidChangeOrientation() override;
};
