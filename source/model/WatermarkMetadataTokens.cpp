/*
 * Turns the group and key of a metadata entry into the token that stands for it in a watermark
 * text. The raw names are joined and looked up in a constant alias table first; only on a miss are
 * they percent-encoded and wrapped in the general form. The table is the only shared state, and
 * nothing changes it after it is built.
 */
#include "WatermarkMetadataTokens.h"

#include <QtCore/QHash>
#include <QtCore/QUrl>

namespace {

// Metadata entries that a standard tag already covers: "group|key" to the tag.
const QHash<QString, QString>& MetadataAliases()
{
    // Built on the first call, which C++ guards against concurrent callers, and only read
    // afterwards.
    static const QHash<QString, QString> aliases = {
        {QStringLiteral("{Exif}|ApertureValue"), QStringLiteral("%CAM_APER")},
        {QStringLiteral("{Exif}|ColorSpace"), QStringLiteral("%COLOR_SPC")},
        {QStringLiteral("{Exif}|Contrast"), QStringLiteral("%CONTRAST")},
        {QStringLiteral("{Exif}|DigitalZoomRatio"), QStringLiteral("%CAM_DZUM")},
        {QStringLiteral("{Exif}|ExposureMode"), QStringLiteral("%EXP_MODE")},
        {QStringLiteral("{Exif}|ExposureTime"), QStringLiteral("%CAM_EXPT")},
        {QStringLiteral("{Exif}|FNumber"), QStringLiteral("%CAM_FNUM")},
        {QStringLiteral("{Exif}|FileSource"), QStringLiteral("%FILE_SRC")},
        {QStringLiteral("{Exif}|Flash"), QStringLiteral("%CAM_FLSH")},
        {QStringLiteral("{Exif}|FocalLength"), QStringLiteral("%CAM_FOCL")},
        {QStringLiteral("{Exif}|ISOSpeed"), QStringLiteral("%CAM_ISS")},
        {QStringLiteral("{Exif}|ISOSpeedRatings"), QStringLiteral("%CAM_ISR")},
        {QStringLiteral("{Exif}|Saturation"), QStringLiteral("%SATURATION")},
        {QStringLiteral("{Exif}|SensingMethod"), QStringLiteral("%CAM_SENS")},
        {QStringLiteral("{Exif}|Sharpness"), QStringLiteral("%SHARPNESS")},
        {QStringLiteral("{Exif}|ShutterSpeedValue"), QStringLiteral("%CAM_SHUT")},
        {QStringLiteral("{Exif}|SubjectDistance"), QStringLiteral("%SUBJ_DIST")},
        {QStringLiteral("{Exif}|WhiteBalance"), QStringLiteral("%WHITE_BAL")},
        {QStringLiteral("{ExifAux}|ImageNumber"), QStringLiteral("%AUX_IMGN")},
        {QStringLiteral("{ExifAux}|LensID"), QStringLiteral("%AUX_LENSN")},
        {QStringLiteral("{ExifAux}|LensInfo"), QStringLiteral("%AUX_LENSI")},
        {QStringLiteral("{ExifAux}|LensModel"), QStringLiteral("%AUX_LENSM")},
        {QStringLiteral("{ExifAux}|SerialNumber"), QStringLiteral("%AUX_SERN")},
        {QStringLiteral("{GPS}|ImgDirection"), QStringLiteral("%GPS_DI")},
        {QStringLiteral("{GPS}|Latitude"), QStringLiteral("%GPS_LA")},
        {QStringLiteral("{GPS}|Longitude"), QStringLiteral("%GPS_LO")},
        {QStringLiteral("{GPS}|Speed"), QStringLiteral("%GPS_SP")},
        {QStringLiteral("{IPTC}|ObjectName"), QStringLiteral("%IPTC_OBJ")},
    };
    return aliases;
}

} // namespace

QString TSCatalystTokenForMetadataKeys(const QString& group, const QString& key)
{
    if (group.isEmpty() || key.isEmpty()) return QString();
    // The lookup is case-sensitive and uses the unencoded names, braces included: "{GPS}" and
    // "Speed" join to "{GPS}|Speed", which gives "%GPS_SP".
    const auto alias = MetadataAliases().constFind(group + QLatin1Char('|') + key);
    if (alias != MetadataAliases().constEnd()) return *alias;
    // Only letters, digits and "_-.{}" stay as they are.
    const auto encoded = [](const QString& name) {
        // The second argument spares the braces, the third forces "~" to be encoded. "|", "[", "]"
        // and "%" inside a name are encoded too, so they can't be mistaken for the token's own
        // delimiters.
        return QString::fromLatin1(QUrl::toPercentEncoding(name, "{}", "~"));
    };
    // Both names go into one arg() call because chained calls would rescan the first: a group
    // "A/B" becomes "A%2FB", whose "%2" would then be taken for a place marker.
    return QStringLiteral("%META[%1|%2]").arg(encoded(group), encoded(key));
}
