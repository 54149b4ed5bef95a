/*
 * Builds the whole line in memory and hands it to stderr in one fwrite call, without a format
 * string.
 */
#include "KwLogStandIn.h"

#include "platform/PlatformBundle.h"

#include <cstdio>
#include <string>

void KwLogStandIn(std::string_view text)
{
    std::string line = "\xE2\x80\xA2 ";
    line += PlatformBundle::DisplayName().toStdString();
    line += ": ";
    line += text;
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
}
