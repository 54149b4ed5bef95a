#include "KwAppPR.h"

#include "KwAppInternet.h"

#include "core/KwAppServices.h"
#include "core/KwSettings.h"
#include "platform/PlatformBundle.h"

#include <cmath>

namespace {

constexpr int kMaxCounterKeyBytes = 639;

} // namespace

QByteArray KwAppPR::RaterCounterKey()
{
    QString text = QStringLiteral("rateInAppStore-%1-%2").arg(PlatformBundle::ExecutableName(), gAppVersion);
    QByteArray key = text.toUtf8();
    while (key.size() > kMaxCounterKeyBytes) {
        text.chop(text.size() >= 2 && text.at(text.size() - 1).isLowSurrogate() ? 2 : 1);
        key = text.toUtf8();
    }
    return key.replace('/', '_'); // a version text never names another folder
}

bool KwAppPR::ShallAskToRateInAppStore()
{
    if (!KwApp_IsInternetReady(KwStr())) return false;
    const QByteArray key = RaterCounterKey();
    const float stored = KwFileLoadNumSetting(key.constData(), 0);
    if (!std::isfinite(stored)) return false;
    const int n = static_cast<int>(stored);
    if (n == -1) return false;
    KwFileSaveNumSetting(key.constData(), static_cast<float>(n + 1));
    return n == 2 || n == 7 || n == 21;
}

void KwAppPR::ResetAppStoreRater()
{
    KwFileDeleteSetting(RaterCounterKey().constData());
}

bool KwApp_PresentAppStoreRaterPage(uint64_t storeAppId)
{
    Q_UNUSED(storeAppId);
    return false;
}
