/*
 * Tells whether the internet can be reached and which IPv4 address a network interface has.
 * Reachability is asked through the replaceable gAppReachabilityProbe, and KwApp_IsInternetReady
 * reduces its three states to yes or no, with an alert on request. The address lookup is
 * independent of this and reads the interface list anew on each call.
 */
#include "KwAppInternet.h"

#include "core/KwAppServices.h"
#include "core/KwCommonWords.h"
#include "core/KwLocalize.h"

#include <QtNetwork/QNetworkInformation>
#include <QtNetwork/QNetworkInterface>

KwService<KwAppReachabilityProbe> gAppReachabilityProbe("internet reachability",
                                                        "tests (the desktop's network information serves)",
                                                        &KwApp_DefaultReachabilityProbe);

// The first successful call loads the backend and later calls find its instance. While loading
// fails, the state is Unknown and the next call tries again.
KwInternetState KwApp_DefaultReachabilityProbe()
{
    if (!QNetworkInformation::instance() &&
        !QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
        return KwInternetState::Unknown;
    const QNetworkInformation* info = QNetworkInformation::instance();
    // The instance may have been loaded elsewhere for other features, so its support for
    // reachability is tested before its answer is used.
    if (!info || !info->supports(QNetworkInformation::Feature::Reachability)) return KwInternetState::Unknown;
    switch (info->reachability()) {
    case QNetworkInformation::Reachability::Online: return KwInternetState::Online;
    case QNetworkInformation::Reachability::Unknown: return KwInternetState::Unknown;
    default: // disconnected, or only the local network or site
        return KwInternetState::Offline;
    }
}

QString KwApp_NoticeButtonTitle()
{
    const QString& cancel = COMMON_STR_CANCEL;
    return cancel.isEmpty() ? COMMON_STR_OK : cancel;
}

bool KwApp_IsInternetReady(const KwStr& title)
{
    if (gAppReachabilityProbe() != KwInternetState::Offline) return true;
    if (!title.IsEmpty())
        KwApp_PresentAlert(title.GetQString(), KwLocalize(QStringLiteral("KWLIB > NO-INET")),
                           {KwApp_NoticeButtonTitle()});
    return false;
}

// The name decides which rule holds. Without one, an interface that is up but has no IPv4 address
// is passed over for the next; with one, the interface need not be up.
QString KwApp_GetInternetHost(const QString& interfaceName)
{
    for (const QNetworkInterface& face : QNetworkInterface::allInterfaces()) {
        const auto flags = face.flags();
        if (interfaceName.isEmpty()) {
            if (!(flags & QNetworkInterface::IsUp) || (flags & QNetworkInterface::IsLoopBack)) continue;
        } else if (face.name().compare(interfaceName, Qt::CaseInsensitive) != 0)
            continue;
        for (const QNetworkAddressEntry& entry : face.addressEntries())
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol) return entry.ip().toString();
        // The named interface was found but has no IPv4 address, so the search ends instead of
        // trying others.
        if (!interfaceName.isEmpty()) return QString();
    }
    return QString();
}
