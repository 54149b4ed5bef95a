/*
 * Passes a posted value on unchanged through the signal of one shared object, created on first
 * use.
 */
#include "FaceScanNotifier.h"

FaceScanNotifier& FaceScanNotifier::Instance()
{
    static FaceScanNotifier instance;
    return instance;
}

void FaceScanNotifier::Post(const QVariant& object)
{
    emit didFinish(object);
}
