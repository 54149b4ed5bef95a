#pragma once

#include <QtCore/QVariant>
#include <QtCore/QVariantMap>

// A property dictionary of image metadata, keyed by the texts of the key constants
// (KwMetadataKeys.h). Values are texts (QString), numbers (int, unsigned, long long, float, double or
// bool), lists (QVariantList), groups (a nested KwPropDict), dates (QDateTime) and raw data
// (QByteArray). Copies are deep (copy on write).
using KwPropDict = QVariantMap;
