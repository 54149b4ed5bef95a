#pragma once

#include "KwService.h"

#include <QtCore/QString>

// The few texts that the core's base (number and time formatting, status titles) shows. The base knows
// them in English and depends on no localisation; the application's string tables answer them once
// KwCore_Install has run.
using KwBaseTextProvider = QString (*)(const QString& key);
extern KwService<KwBaseTextProvider> gBaseTextProvider;

// The text of one of the base's keys ("KWLIB_NUMBER_ZERO", "KW-STATUS > FAILED" ...); the key itself when
// neither the installed provider nor the built-in texts know it.
QString KwBaseText(const char* key);
