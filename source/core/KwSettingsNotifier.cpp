/*
 * Relays setting changes: Tell emits Changed on one process-wide object, created on first use.
 */
#include "KwSettingsNotifier.h"

KwSettingsNotifier& KwSettingsNotifier::Get()
{
    static KwSettingsNotifier* notifier = new KwSettingsNotifier;
    return *notifier;
}

void KwSettingsNotifier::Tell(const QString& key)
{
    emit Get().Changed(key);
}
