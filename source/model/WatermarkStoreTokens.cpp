// Text tokens: "%PDATE1", "%CAM_FNUM", "%WCNT", "%META[group|key]" ... in the texts of watermarks,
// replaced by the values of the current item, the moment and the locations.
#include "WatermarkStore.h"

#include "WatermarkItemServices.h"

#include "WatermarkKind.h"
#include "core/KwCommonWords.h"
#include "core/KwLocalize.h"
#include "core/KwMainThread.h"
#include "core/KwStatus.h"
#include "core/KwStrFormat.h"
#include "imaging/KwAVMetadata.h"
#include "imaging/KwCoreLocation.h"
#include "imaging/KwImageMetadata.h"
#include "imaging/KwMetadataKeys.h"

#include <QtCore/QDateTime>
#include <QtCore/QLocale>
#include <QtCore/QMutex>
#include <QtCore/QRegularExpression>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace {

using Value = std::optional<QString>; // absent: the not-available word

// Seconds between 1 January 1970 and the reference date, 1 January 2001 (UTC).
constexpr double kReferenceToEpoch = 978307200.0;

// Takes seconds since the reference date and gives the moment in the local time zone: 0 becomes
// 978307200000 ms, midnight UTC on 1 January 2001. Rounding, not cutting, keeps a fraction just
// under a whole millisecond from falling one short.
QDateTime ToDateTime(double time)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround((time + kReferenceToEpoch) * 1000.0)));
}

// The long weekday ("EEEE") and short weekday ("E") formatters with their month names, and the date and
// time styles, all of one locale.
struct DateFormatters
{
    QLocale locale;
    QString mediumDate; // the long date without the weekday and with short month names
    QString mediumTime; // the long time without the time zone

    explicit DateFormatters(const QLocale& inUse) : locale(inUse)
    {
        mediumDate = locale.dateFormat(QLocale::LongFormat);
        // A weekday ahead of the date goes with its separator: "dddd, MMMM d, yyyy" becomes "MMMM
        // d, yyyy", which the month step below turns into "MMM d, yyyy". A lone "d", the day
        // number, does not match.
        mediumDate.remove(QRegularExpression(QStringLiteral("d{4}[,.]?\\s*")));
        mediumDate.remove(QRegularExpression(QStringLiteral("[,\\s]*d{4}")));
        mediumDate.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
        mediumDate = mediumDate.trimmed();
        mediumTime = locale.timeFormat(QLocale::LongFormat);
        // Takes out the zone with the space and brackets around it: "h:mm:ss AP t" becomes
        // "h:mm:ss AP". A run of "t" with a letter after it stays.
        mediumTime.remove(QRegularExpression(QStringLiteral("\\s*\\(?t+\\)?(?![A-Za-z])")));
        mediumTime = mediumTime.trimmed();
    }
};

// The formatters of the locale in use now (Qt's default locale), made again when it has changed since
// the last call; safe from any thread.
std::shared_ptr<const DateFormatters> Formatters()
{
    // Guards the shared set. Callers hold their own shared_ptr, so a set still in use on one
    // thread lives on when another thread replaces it after a locale change.
    static QMutex mutex;
    static std::shared_ptr<const DateFormatters> made;
    const QLocale inUse;
    const QMutexLocker lock(&mutex);
    if (!made || made->locale != inUse) made = std::make_shared<const DateFormatters>(inUse);
    return made;
}

// Each word's first letter in upper case, the rest in lower case.
QString Capitalized(const QString& text)
{
    // Digits continue a word and any other sign ends it: "2ND mon-tue" gives "2nd Mon-Tue".
    // Lowering the whole text first means only word starts need a change.
    QString result = text.toLower();
    bool wordStart = true;
    for (QChar& c : result) {
        if (c.isLetterOrNumber()) {
            if (wordStart) c = c.toUpper();
            wordStart = false;
        } else {
            wordStart = true;
        }
    }
    return result;
}

// Null means that the tag does not exist. An empty text that does exist counts as a value, so its
// token vanishes from the text instead of becoming the not-available word.
Value Present(const QString& text)
{
    return text.isNull() ? Value() : Value(text);
}

// Unlike Present(), takes an empty text for a missing one, so the token shows the not-available
// word.
Value NonEmpty(const QString& text)
{
    return text.isEmpty() ? Value() : Value(text);
}

Value NonEmpty(const KwStr& text)
{
    return text.IsEmpty() ? Value() : Value(text.GetQString());
}

// The date tokens of one side ("W" now, "P" the photo's date) in replacement order.
void AddDateValues(std::vector<std::pair<QString, Value>>& values, char side, const QDateTime& date)
{
    const std::shared_ptr<const DateFormatters> formatters = Formatters();
    const DateFormatters& f = *formatters;
    const QLocale& l = f.locale;
    const QString p = QStringLiteral("%") + QChar(side);
    const QString month = l.monthName(date.date().month(), QLocale::LongFormat);
    values.emplace_back(p + "DATE1", l.toString(date, l.dateFormat(QLocale::ShortFormat)));
    values.emplace_back(p + "DATE2", l.toString(date, f.mediumDate));
    values.emplace_back(p + "DATE3", l.toString(date, l.dateFormat(QLocale::LongFormat)));
    values.emplace_back(p + "TIME1", l.toString(date, l.timeFormat(QLocale::ShortFormat)));
    values.emplace_back(p + "TIME2", l.toString(date, f.mediumTime));
    values.emplace_back(p + "TIME3", l.toString(date, l.timeFormat(QLocale::LongFormat)));
    values.emplace_back(p + "YEAR", QString::number(date.date().year()));
    values.emplace_back(p + "MON1", l.monthName(date.date().month(), QLocale::ShortFormat));
    values.emplace_back(p + "MON2", month);
    values.emplace_back(p + "MONT", month);
    // dayOfWeek() runs from 1, Monday, to 7, Sunday, the numbers dayName() expects. Some locales
    // write day names in lower case, so they are capitalized here; month names stay as the locale
    // has them.
    values.emplace_back(p + "WDAY1", Capitalized(l.dayName(date.date().dayOfWeek(), QLocale::ShortFormat)));
    values.emplace_back(p + "WDAY2", Capitalized(l.dayName(date.date().dayOfWeek(), QLocale::LongFormat)));
}

// Picks by calendar month alone, wherever the photo was taken: 3 to 5, 6 to 8 and 9 to 11 have a
// key each, and the rest, 12, 1 and 2, falls through to the last key.
const char* SeasonKey(int month)
{
    if (month >= 3 && month <= 5) return "WATERMARK > METADATA > SEASON-01";
    if (month >= 6 && month <= 8) return "WATERMARK > METADATA > SEASON-02";
    if (month >= 9 && month <= 11) return "WATERMARK > METADATA > SEASON-03";
    return "WATERMARK > METADATA > SEASON-04";
}

// "%@ %@" of a GPS value and its reference (empty when absent); absent without the value.
Value GpsValue(const KwImageMetadata& metadata, const char* key, const char* refKey)
{
    const QString value = metadata.GetStrTag(kCGImagePropertyGPSDictionary, key);
    if (value.isNull()) return Value();
    const QString ref = metadata.GetStrTag(kCGImagePropertyGPSDictionary, refKey);
    // "48.2" with "N" gives "48.2 N". A null reference is made an empty text, so the value itself
    // still counts as present.
    return value + QLatin1Char(' ') + (ref.isNull() ? QString("") : ref);
}

// Puts three tags into one text, an empty tag counting as missing. With 300 for both axes and unit
// "2" it gives "300 2"; with 300 and 200, "X:300/Y:200 2"; with one axis, that number alone and
// the unit. A unit without any resolution gives nothing.
Value FocalPlaneValue(const KwImageMetadata& metadata)
{
    const QString x =
        metadata.GetStrTag(kCGImagePropertyExifDictionary, kCGImagePropertyExifFocalPlaneXResolution);
    const QString y =
        metadata.GetStrTag(kCGImagePropertyExifDictionary, kCGImagePropertyExifFocalPlaneYResolution);
    const QString unit =
        metadata.GetStrTag(kCGImagePropertyExifDictionary, kCGImagePropertyExifFocalPlaneResolutionUnit);
    QString value;
    if (x.isEmpty() && y.isEmpty()) return Value();
    if (x.isEmpty())
        value = y;
    else if (y.isEmpty())
        value = x;
    else if (x == y)
        value = x;
    else
        value = QStringLiteral("X:%1/Y:%2").arg(x, y);
    if (!unit.isEmpty()) value = value + QLatin1Char(' ') + unit;
    return value;
}

// The first non-empty video tag of the (key space, key) pairs.
Value VideoTag(const KwAVMetadata& metadata, std::initializer_list<std::pair<const char*, const char*>> pairs)
{
    for (const auto& [space, key] : pairs) {
        const KwStr value = metadata.GetTag(KwStr(space), KwStr(key));
        if (!value.IsEmpty()) return value.GetQString();
    }
    return Value();
}

// Percent-decoding as the token pickers encode: "%" and two hexadecimal digits; the result must be
// UTF-8. Unset for a malformed escape or invalid UTF-8.
std::optional<QString> PercentDecoded(const QString& text)
{
    const auto hex = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    // Escapes stand for bytes, not characters, so the work is done on UTF-8: "%C3%A9" is two
    // escapes but one letter.
    const QByteArray bytes = text.toUtf8();
    QByteArray out;
    out.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '%') {
            out += bytes[i];
            continue;
        }
        if (i + 2 >= bytes.size()) return std::nullopt;
        const int hi = hex(bytes[i + 1]), lo = hex(bytes[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        // "%7C" gives 7 * 16 + 12 = 124, the "|", and "%5D" gives 93, the "]". Neither can stand
        // plain in the group name of a "%META" token, where both are delimiters.
        out += char(hi * 16 + lo);
        i += 2;
    }
    // Checked before the conversion, since fromUtf8() would put replacement characters for bad
    // bytes and the name looked up would be a different one.
    if (!KwStr::IsValidUtf8(out.constData(), size_t(out.size()))) return std::nullopt;
    return QString::fromUtf8(out);
}

// The text with every occurrence of the token, in any letter case, replaced by the value.
void ReplaceToken(QString& text, const QString& token, const Value& value, const QString& na)
{
    if (!text.contains(token, Qt::CaseInsensitive)) return;
    // No word end is needed: "%YEARS" gives the year and an "S". A new token that begins with the
    // name of another must therefore be listed before it, or the shorter one takes its start.
    text.replace(token, value ? *value : na, Qt::CaseInsensitive);
}

// "%WCNT" with its optional digits: the item's number counted from a base, zero-padded to a width.
void ReplaceCounter(QString& text, int32_t index)
{
    static const QString token = QStringLiteral("%WCNT");
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = text.indexOf(token, from, Qt::CaseInsensitive);
        if (at < 0) return;
        qsizetype end = at + token.size();
        while (end < text.size() && text[end] >= QLatin1Char('0') && text[end] <= QLatin1Char('9')) ++end;
        const QString digits = text.mid(at + token.size(), end - at - token.size());
        // The digits after the token choose base and width. For index 4, none gives "5", "100"
        // gives "104", "000" gives "005" and "0100" gives "0104". Only a leading zero asks for
        // padding, and zeros alone keep the base at 1.
        int64_t base = 1;
        int width = 0;
        if (!digits.isEmpty()) {
            qsizetype first = 0;
            while (first < digits.size() && digits[first] == QLatin1Char('0')) ++first;
            if (first == digits.size()) {
                width = int(std::min<qsizetype>(digits.size(), std::numeric_limits<int>::max()));
            } else {
                base = 0;
                for (qsizetype i = first; i < digits.size(); ++i) {
                    base = base * 10 + (digits[i].unicode() - '0');
                    // Stopping at the 32-bit limit inside the loop keeps the next multiplication
                    // by 10 far within 64 bits, however long the run of digits is.
                    if (base > std::numeric_limits<int32_t>::max()) {
                        base = std::numeric_limits<int32_t>::max();
                        break;
                    }
                }
                if (first > 0)
                    width = int(std::min<qsizetype>(digits.size(), std::numeric_limits<int>::max()));
            }
        }
        // A negative index counts as 0. The sum is made in 64 bits and then capped, so base
        // 2147483647 with index 5 stays 2147483647 instead of wrapping round.
        const int64_t value = std::min<int64_t>(int64_t(std::max<int32_t>(0, index)) + base,
                                                std::numeric_limits<int32_t>::max());
        const QString formatted = width >= 2 ? QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'))
                                             : QString::number(value);
        text.replace(at, end - at, formatted);
        from = at + formatted.size();
    }
}

// The arriving place text is not used here. The canvas is only asked to reload, and the next
// FinalizeWatermarkText() asks KwCoreLocation for the string again.
void GotLocationStringCallback(const KwLocation&, void*, const KwStr&)
{
    GetWatermarkItemServices().ReloadCanvasWatermarks();
}

void ReloadCanvas()
{
    GetWatermarkItemServices().ReloadCanvasWatermarks();
}

} // namespace

// Gives the rights texts of the last active metadata watermark, or nothing when there is none. It
// reads the store, so FinalizeWatermarkText() calls it on the main thread only; a worker relies on
// the tags in its snapshot.
std::optional<WatermarkItemSnapshot::RightsTags> WatermarkStore::TakeMetadataWatermarkTags() const
{
    const Watermark* w = FindLastActiveWatermark(WatermarkDrawing::Metadata);
    if (!w) return std::nullopt;
    return WatermarkItemSnapshot::RightsTags{w->authorTag, w->copyrightTag, w->commentsTag, w->keywordsTag};
}

// Computes the values of all tokens, replaces them in list order with the counter in between, and
// treats the "%META" tokens last. With a snapshot it works from that and may run on a worker; with
// null it takes the current item's, which ties it to the main thread. A null or empty source gives
// an empty text.
QString WatermarkStore::FinalizeWatermarkText(const char* source, const WatermarkItemSnapshot* given)
{
    if (!source || !*source) return QString("");
    // Both the text and what its tokens make of it stay within the texts' limit: every layout of it is
    // bounded.
    QString text = Watermark::CutText(QString::fromUtf8(source));
    // Every token begins with "%": a text without one is drawn as it is, without the item's facts.
    if (!text.contains(QLatin1Char('%'))) return text;

    // Owns a snapshot taken here until the function returns; "given" is only a bare pointer into
    // it.
    std::shared_ptr<WatermarkItemSnapshot> taken;
    if (!given) {
        KW_ASSERT_MAIN_THREAD(); // the current item is the main thread's
        taken = GetWatermarkItemServices().TakeCurrentItemSnapshot();
        if (!taken) taken = std::make_shared<WatermarkItemSnapshot>();
        given = taken.get();
    }
    const WatermarkItemSnapshot& item = *given;
    // Without an item's own metadata, empty local ones; their pending place requests are dropped when
    // they go at the end.
    std::unique_ptr<KwImageMetadata> localImage;
    std::unique_ptr<KwAVMetadata> localVideo;
    // These point at the snapshot's metadata or at the local objects above, so neither is null
    // after the two checks below and both stay valid until the return.
    KwImageMetadata* image = item.imageMetadata.get();
    KwAVMetadata* video = item.videoMetadata.get();
    if (!image) image = (localImage = std::make_unique<KwImageMetadata>()).get();
    if (!video) video = (localVideo = std::make_unique<KwAVMetadata>()).get();

    const QString na = COMMON_STR_NA;
    const bool isVideo = item.isVideo;
    // Read once, so that all "%W" date tokens in the text show the same moment.
    const double nowTime = KwGetReferenceTime();
    const QDateTime now = ToDateTime(nowTime);
    // A creation time of 0 means unknown: the photo's date tokens then show the present moment,
    // not the not-available word.
    const QDateTime photoDate = ToDateTime(item.createdTime != 0 ? item.createdTime : nowTime);

    // Every value is computed before the first replacement.
    std::vector<std::pair<QString, Value>> values;
    values.reserve(96);
    AddDateValues(values, 'W', now);
    AddDateValues(values, 'P', photoDate);
    values.emplace_back("%YEAR", QString::number(photoDate.date().year()));
    values.emplace_back("%MONTH",
                        Formatters()->locale.monthName(photoDate.date().month(), QLocale::LongFormat));
    values.emplace_back("%SEAS", KwLocalize(SeasonKey(photoDate.date().month())));

    // Camera.
    if (isVideo) {
        // A video has one camera text and all six names get it; a photo has three, each under a
        // short and a long name.
        const Value camera = NonEmpty(video->GetCameraInfo());
        for (const char* token : {"%CAMI", "%CAM_INFO", "%CAMT", "%CAM_TIFF", "%CAME", "%CAM_EXIF"})
            values.emplace_back(token, camera);
    } else {
        const Value info = NonEmpty(image->GetCameraInfo());
        const Value tiff = NonEmpty(image->GetCameraInfoTIFF());
        const Value exif = NonEmpty(image->GetCameraInfoEXIF());
        values.emplace_back("%CAMI", info);
        values.emplace_back("%CAM_INFO", info);
        values.emplace_back("%CAMT", tiff);
        values.emplace_back("%CAM_TIFF", tiff);
        values.emplace_back("%CAME", exif);
        values.emplace_back("%CAM_EXIF", exif);
    }

    // Single metadata values of photos.
    struct TagToken
    {
        const char* token;
        const char* group;
        // Null when no single tag holds the value: "%FOCAL_PLANE" is made by FocalPlaneValue(),
        // and any other token with a null key stays absent.
        const char* key;
    };
    const char* const exif = kCGImagePropertyExifDictionary;
    const char* const aux = kCGImagePropertyExifAuxDictionary;
    const TagToken tagTokens[] = {
        {"%CAM_SHUT", exif, kCGImagePropertyExifShutterSpeedValue},
        {"%CAM_APER", exif, kCGImagePropertyExifApertureValue},
        {"%CAM_EXPT", exif, kCGImagePropertyExifExposureTime},
        {"%CAM_FOCL", exif, kCGImagePropertyExifFocalLength},
        {"%CAM_FNUM", exif, kCGImagePropertyExifFNumber},
        {"%CAM_ISS", exif, kCGImagePropertyExifISOSpeed},
        {"%CAM_ISR", exif, kCGImagePropertyExifISOSpeedRatings},
        {"%CAM_DZUM", exif, kCGImagePropertyExifDigitalZoomRatio},
        {"%CAM_SENS", exif, kCGImagePropertyExifSensingMethod},
        {"%CAM_FLSH", exif, kCGImagePropertyExifFlash},
        {"%FOCAL_PLANE", nullptr, nullptr},
        {"%SUBJ_DIST", exif, kCGImagePropertyExifSubjectDistance},
        {"%COLOR_SPC", exif, kCGImagePropertyExifColorSpace},
        {"%FILE_SRC", exif, kCGImagePropertyExifFileSource},
        {"%EXP_MODE", exif, kCGImagePropertyExifExposureMode},
        {"%WHITE_BAL", exif, kCGImagePropertyExifWhiteBalance},
        {"%CONTRAST", exif, kCGImagePropertyExifContrast},
        {"%SATURATION", exif, kCGImagePropertyExifSaturation},
        {"%SHARPNESS", exif, kCGImagePropertyExifSharpness},
        {"%AUX_LENSI", aux, kCGImagePropertyExifAuxLensInfo},
        {"%AUX_LENSM", aux, kCGImagePropertyExifAuxLensModel},
        {"%AUX_LENSN", aux, kCGImagePropertyExifAuxLensID},
        {"%AUX_IMGN", aux, kCGImagePropertyExifAuxImageNumber},
        {"%AUX_SERN", nullptr, nullptr},
        {"%IPTC_OBJ", kCGImagePropertyIPTCDictionary, kCGImagePropertyIPTCObjectName},
    };
    for (const TagToken& t : tagTokens) {
        // Stays absent for a video. The token is listed all the same, so it turns into the
        // not-available word instead of being drawn as raw "%CAM_SHUT".
        Value value;
        if (!isVideo) {
            if (strcmp(t.token, "%FOCAL_PLANE") == 0)
                value = FocalPlaneValue(*image);
            else if (t.key)
                value = Present(image->GetStrTag(t.group, t.key));
        }
        values.emplace_back(t.token, value);
    }

    // Size and file facts.
    const float width = item.width, height = item.height;
    // A size of 0 means unknown. Each dimension answers for itself here, while the combined size
    // and the megapixels go by the width alone.
    values.emplace_back("%DIMX", width != 0 ? Value(QString::number(int(width))) : Value());
    values.emplace_back("%DIMY", height != 0 ? Value(QString::number(int(height))) : Value());
    values.emplace_back("%DIMS", width != 0 ? Value(KwStr(KwLocalize("MEDIA-INFO > DIMENSIONS"),
                                                          KwStrFormatNumber(width), KwStrFormatNumber(height))
                                                        .GetQString())
                                            : Value());
    const float megapixels = float(float(width * height) * 0.000001);
    values.emplace_back(
        "%MPIX", width != 0
                     ? Value(KwStr(KwLocalize("MEDIA-INFO > MEGAPIXELS"), double(megapixels)).GetQString())
                     : Value());
    values.emplace_back("%FNAM", NonEmpty(item.fileName));
    values.emplace_back("%FDAT", Present(item.fileCreatedDateStr));
    values.emplace_back("%FSIZ", item.fileSize != 0 ? Value(KwStrFormatDataSize(item.fileSize).GetQString())
                                                    : Value());
    // The size of the uncompressed 32-bit picture; counted in 64 bits, so large pictures stay right.
    const long long pictureBytes = (long long)(double(width) * double(height) * 4.0);
    // 4000 by 3000 gives 4000 * 3000 * 4 = 48000000 bytes, however small the file itself is.
    values.emplace_back("%DSIZ",
                        pictureBytes != 0 ? Value(KwStrFormatDataSize(pictureBytes).GetQString()) : Value());
    values.emplace_back("%MOVD", isVideo && item.videoDuration != 0
                                     ? Value(KwStrFormatDuration(item.videoDuration).GetQString())
                                     : Value());

    // Rights texts; the active metadata watermark's non-empty fields win.
    Value author, copyright, comments, keywords;
    if (isVideo) {
        author =
            VideoTag(*video, {{AVMetadataKeySpaceCommon, AVMetadataCommonKeyAuthor},
                              {AVMetadataKeySpaceQuickTimeMetadata, AVMetadataQuickTimeMetadataKeyAuthor}});
        copyright = VideoTag(
            *video, {{AVMetadataKeySpaceCommon, AVMetadataCommonKeyCopyrights},
                     {AVMetadataKeySpaceQuickTimeMetadata, AVMetadataQuickTimeMetadataKeyCopyright}});
        comments = VideoTag(*video,
                            {{AVMetadataKeySpaceCommon, AVMetadataCommonKeyDescription},
                             {AVMetadataKeySpaceQuickTimeMetadata, AVMetadataQuickTimeMetadataKeyDescription},
                             {AVMetadataKeySpaceQuickTimeMetadata, AVMetadataQuickTimeMetadataKeyComment}});
        keywords =
            VideoTag(*video, {{AVMetadataKeySpaceQuickTimeMetadata, AVMetadataQuickTimeMetadataKeyKeywords}});
    } else {
        author = Present(image->GetMultiTagStr({{kCGImagePropertyTIFFDictionary, kCGImagePropertyTIFFArtist},
                                                {exif, kCGImagePropertyExifMakerNote}}));
        copyright = Present(
            image->GetMultiTagStr({{kCGImagePropertyTIFFDictionary, kCGImagePropertyTIFFCopyright},
                                   {kCGImagePropertyIPTCDictionary, kCGImagePropertyIPTCCopyrightNotice}}));
        comments = Present(
            image->GetMultiTagStr({{exif, kCGImagePropertyExifUserComment},
                                   {kCGImagePropertyIPTCDictionary, kCGImagePropertyIPTCCaptionAbstract},
                                   {kCGImagePropertyTIFFDictionary, kCGImagePropertyTIFFImageDescription}}));
        keywords = Present(image->GetKeywords());
    }
    // A worker has only its snapshot: no tags there means no metadata watermark was active when it was taken.
    const std::optional<WatermarkItemSnapshot::RightsTags> tags =
        item.metadataWatermarkTags || !KwIsMainThread() ? item.metadataWatermarkTags
                                                        : TakeMetadataWatermarkTags();
    // Decided field by field: a watermark with only an author set replaces "%AUTH" and leaves the
    // other three to the item's own metadata.
    if (tags) {
        if (!tags->author.IsEmpty()) author = tags->author.GetQString();
        if (!tags->copyright.IsEmpty()) copyright = tags->copyright.GetQString();
        if (!tags->comments.IsEmpty()) comments = tags->comments.GetQString();
        if (!tags->keywords.IsEmpty()) keywords = tags->keywords.GetQString();
    }
    values.emplace_back("%AUTH", author);
    values.emplace_back("%CPRT", copyright);
    values.emplace_back("%CMTS", comments);
    values.emplace_back("%KEYW", keywords);
    values.emplace_back("%ORNT", Present(item.orientationName));
    values.emplace_back("%RESO", Present(item.dpiStr));
    // The index of the first GPS entry, where the loop below runs the counter. It has to be taken
    // between the "%RESO" entry and the next one, and at least one entry must follow, or the loop
    // ends before it reaches the index.
    const size_t counterAfter = values.size(); // "%WCNT" comes after "%RESO"

    // GPS of photos.
    const char* const gpsTokens[][3] = {
        {"%GPS_LA", kCGImagePropertyGPSLatitude, kCGImagePropertyGPSLatitudeRef},
        {"%GPS_LO", kCGImagePropertyGPSLongitude, kCGImagePropertyGPSLongitudeRef},
        {"%GPS_DI", kCGImagePropertyGPSImgDirection, kCGImagePropertyGPSImgDirectionRef},
        {"%GPS_SP", kCGImagePropertyGPSSpeed, kCGImagePropertyGPSSpeedRef},
    };
    for (const auto& g : gpsTokens)
        values.emplace_back(g[0], isVideo ? Value() : GpsValue(*image, g[1], g[2]));

    // The device's location; asking for its place text queues a request when none is known nearby.
    const KwOptLocation fix = KwCoreLocation::GetCurrentLocation();
    // Adds the four place parts of one side: "W" gives "%WAREA", "%WCITY", "%WPROV" and "%WCOUN"
    // for the device, "P" the same for the photo. Without a location each is absent.
    const auto addPlaceParts = [&](const char* side, const KwOptLocation& location) {
        const QString p = QStringLiteral("%") + side;
        values.emplace_back(p + "AREA",
                            location ? NonEmpty(KwCoreLocation::GetLocationArea(location)) : Value());
        values.emplace_back(p + "CITY",
                            location ? NonEmpty(KwCoreLocation::GetLocationCity(location)) : Value());
        values.emplace_back(p + "PROV",
                            location ? NonEmpty(KwCoreLocation::GetLocationProvince(location)) : Value());
        values.emplace_back(p + "COUN",
                            location ? NonEmpty(KwCoreLocation::GetLocationCountry(location)) : Value());
    };
    values.emplace_back("%WLRAW", fix ? NonEmpty(KwCoreLocation::GetRawLocationString(fix)) : Value());
    // This call runs for any text with a "%" in it once a location is known, whether or not the
    // text holds "%WLOC", as values are made before the tokens are looked for. It is the only
    // place query for the device that passes a callback.
    values.emplace_back(
        "%WLOC", fix ? NonEmpty(KwCoreLocation::GetLocationString(fix, &GotLocationStringCallback, nullptr))
                     : Value());
    addPlaceParts("W", fix);

    // The photo's location and place text; the metadata keeps the place text and reloads the canvas
    // when the geocoded one arrives.
    KwOptLocation photoLocation;
    Value photoPlace;
    if (isVideo) {
        photoLocation = KwAVMetadata::ParseLocationStr(
            video->GetTag(AVMetadataKeySpaceCommon, AVMetadataCommonKeyLocation));
        photoPlace = NonEmpty(video->GetLocationStr(&ReloadCanvas));
    } else {
        photoLocation = image->GetLocation();
        photoPlace = NonEmpty(image->GetLocationStr(&ReloadCanvas));
    }
    values.emplace_back("%PLOC", photoPlace);
    addPlaceParts("P", photoLocation);
    values.emplace_back(
        "%PLRAW", photoLocation ? NonEmpty(KwCoreLocation::GetRawLocationString(photoLocation)) : Value());

    // The replacements, in order: text inserted by a token is searched by the later ones.
    for (size_t i = 0; i < values.size(); ++i) {
        // The place in the order matters: a value inserted up to "%RESO", such as a file name that
        // contains "%WCNT", still gets its counter, while one inserted later keeps it as plain
        // text.
        if (i == counterAfter) ReplaceCounter(text, item.index);
        ReplaceToken(text, values[i].first, values[i].second, na);
        // Cut after each step, not just at the end: values may bring in further tokens, and every
        // round of them could multiply the length.
        text = Watermark::CutText(text);
    }

    // Metadata tokens, each replaced once (a value is not searched again), until the text is as long as
    // a text may be: a photo's long metadata values cannot make it grow beyond that.
    if (text.contains(QLatin1String("%META["), Qt::CaseInsensitive)) {
        // The group ends at the first "|", while the key may hold more of them: "%META[a|b|c]"
        // asks for key "b|c" in group "a". Neither may be empty, and a "]" or a line break has to
        // be written as a percent escape.
        static const QRegularExpression pattern(
            QStringLiteral("%META\\[([^|\\]\\r\\n]+)\\|([^\\]\\r\\n]+)\\]"),
            QRegularExpression::CaseInsensitiveOption);
        QString replaced;
        qsizetype from = 0;
        for (auto it = pattern.globalMatch(text);
             it.hasNext() && replaced.size() <= Watermark::kMaxTextLength;) {
            const QRegularExpressionMatch m = it.next();
            replaced += QStringView(text).mid(from, m.capturedStart() - from);
            const std::optional<QString> group = PercentDecoded(m.captured(1));
            const std::optional<QString> key = PercentDecoded(m.captured(2));
            QString value;
            // A malformed escape, an empty name or a video leaves the value null, which the
            // not-available word then replaces; an empty tag that exists inserts nothing.
            if (group && key && !group->isEmpty() && !key->isEmpty() && !isVideo)
                value = image->GetStrTag(group->toUtf8().constData(), key->toUtf8().constData());
            replaced += value.isNull() ? na : Watermark::CutText(value);
            from = m.capturedEnd();
        }
        // When the loop stopped at the limit the rest is left out, as it would lie beyond what a
        // text may hold.
        if (replaced.size() <= Watermark::kMaxTextLength) replaced += QStringView(text).mid(from);
        text = std::move(replaced);
    }
    // The loop checks the length before each match, so the last value can still carry the text
    // past the limit.
    return Watermark::CutText(text);
}
