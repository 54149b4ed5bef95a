#pragma once

#include "core/KwService.h"
#include "core/KwStr.h"

#include <QtCore/QString>

// Whether the internet can be reached, and the address of the main network interface. Main thread.

enum class KwInternetState
{
    Unknown, // no reachability backend answers
    Online,
    Offline
};

// What tells the state: the desktop's network information (QNetworkInformation) where a backend answers
// for reachability, else Unknown. Tests install a fake.
using KwAppReachabilityProbe = KwInternetState (*)();
extern KwService<KwAppReachabilityProbe> gAppReachabilityProbe;
KwInternetState KwApp_DefaultReachabilityProbe();

// The button of the framework's one-button notices: the word for Cancel, else the word for OK.
QString KwApp_NoticeButtonTitle();

// False only when the internet is known to be out of reach (an unknown state does not stop the user);
// then, when the title is not empty, an alert with the title and the text of "KWLIB > NO-INET" is shown.
bool KwApp_IsInternetReady(const KwStr& title);

// The IPv4 address, in dotted decimal, of the interface of the name (case ignored), or of the first
// interface that is up and not the loopback when the name is empty; a null text when there is none.
QString KwApp_GetInternetHost(const QString& interfaceName = QString());
