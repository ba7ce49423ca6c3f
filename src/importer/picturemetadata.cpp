/*
 * Turns what the import reads from a picture file into catalogue values: an EXIF date text into a
 * date-time, IPTC datasets into keyword text, GPS degree, minute and second triples into a signed
 * decimal position, and file, CD and panel words into one keyword text or an XML default document.
 * It also derives a picture's alternative folder list, its name and series, and a file name the
 * catalogue's ANSI code page can hold. The functions share no state; only NameAndSeries changes
 * caller data, by advancing the counter it is given.
 */
#include "importer/picturemetadata.h"

#include "geo/coordinates.h"
#include "metadata/iptcfields.h"
#include "metadata/keywordtext.h"
#include "platform/codepage.h"
#include "platform/log/log.h"

#include <QLocale>
#include <QStringList>

#include <cmath>
#include <stdexcept>


namespace {

// Reads exactly count characters at from. toInt alone would take a sign or surrounding blanks, so
// "-1", "+5" or " 7" are refused here, and so is a part cut short at the end of the text.
int digits(const QString &text, int from, int count)
{
    const QString part = text.mid(from, count);
    bool ok = false;
    const int value = part.toInt(&ok);
    if (!ok || part.size() != count || part.contains(QLatin1Char('-'))
        || part.contains(QLatin1Char('+')) || part.contains(QLatin1Char(' ')))
        throw EConvertError("'" + part.toStdString() + "' is not a valid integer value");
    return value;
}

QString decodeIptc(const QByteArray &bytes, bool utf8)
{
    return utf8 ? QString::fromUtf8(bytes) : codepage::fromAnsi(bytes);
}

double dmsValue(const double (&parts)[3])
{
    // Example: 48°, 30', 36" gives 48 + 0.5 + 0.01 = 48.51.
    return parts[0] + parts[1] / 60.0 + parts[2] / 3600.0;
}

void appendWords(QString &words, const QString &more)
{
    if (more.isEmpty())
        return;
    // An empty addition leaves words as they are, so no stray comma appears; "a" plus "b" gives
    // "a,b".
    words = words.isEmpty() ? more : words + QLatin1Char(',') + more;
}

bool isWindowsPath(const QString &path)
{
    // "D:\x" counts as a Windows path; "/x" and "1:x" do not.
    return path.size() >= 2 && path.at(1) == QLatin1Char(':') && path.at(0).isLetter();
}

} // namespace

TDateTime ExifDateToDateTime(const QString &Text, const LogFunction &Log)
{
    // Too short for "YYYY:MM:DD HH:MM:SS", so 0 (no date) is returned before anything is logged.
    if (Text.size() < 19)
        return 0;
    // Without a caller's log function the global log is used.
    const LogFunction &say = Log ? Log : LogFunction(::say);
    say(2, QStringLiteral("[M01 0006] Umwandlung des EXIF Datums (QUELLE=EXIF): ") + Text);
    // The parts are read at fixed offsets 0, 5, 8, 11, 14 and 17; the separator characters between
    // them are never checked.
    const int year = digits(Text, 0, 4);
    const int month = digits(Text, 5, 2);
    const int day = digits(Text, 8, 2);
    const int hour = digits(Text, 11, 2);
    const int minute = digits(Text, 14, 2);
    const int second = digits(Text, 17, 2);
    TDateTime result = 0;
    // An impossible date such as month 13 raises invalid_argument, which is rethrown as
    // EConvertError so callers catch one error type for bad digits and bad dates alike.
    try {
        result = EncodeDateTime(year, month, day, hour, minute, second, 0);
    } catch (const std::invalid_argument &) {
        throw EConvertError("Invalid argument to date encode");
    }
    say(2,
        QStringLiteral("[M01 0007] Umwandlung des EXIF Datums (ZIEL=DATUM): ")
            + QLocale::system().toString(fromTDateTime(result).date(), QLocale::ShortFormat));
    return result;
}

QString IptcKeywordText(const imaging::Metadata &Metadata)
{
    const QList<imaging::IptcEntry> &entries = Metadata.iptc;
    QString text;
    for (const TIPTCFields &field : IPTCFields) {
        // Every dataset of the field, wherever it stands: writers put other datasets between
        // the keywords of one picture.
        QStringList values;
        for (const imaging::IptcEntry &entry : entries)
            if (entry.record == field.RecordNumber && entry.dataset == field.DataSet)
                values.append(decodeIptc(entry.value, Metadata.iptcUtf8));
        if (values.isEmpty())
            continue;
        const QString joined = values.join(QLatin1Char(','));
        // When the field's first text is empty, the label and all its texts are left out, yet the
        // CR LF below is still written.
        if (!values.first().isEmpty())
            text += QString::fromLatin1(field.FieldName) + QStringLiteral(": ") + joined;
        text += QStringLiteral("\r\n");
    }
    return text;
}

ExifPosition ExifPositionOf(const imaging::GpsData &Gps)
{
    ExifPosition position;
    // A missing position or blank reference letter yields 0, 0, 0.
    if (!Gps.hasPosition || Gps.latitudeRef.trimmed().isEmpty()
        || Gps.longitudeRef.trimmed().isEmpty())
        return position;
    const QChar latRef = Gps.latitudeRef.trimmed().at(0).toUpper();
    const QChar lonRef = Gps.longitudeRef.trimmed().at(0).toUpper();
    position.Latitude = HemisphereSign(latRef, co_lat) * dmsValue(Gps.latitude);
    position.Longitude = HemisphereSign(lonRef, co_lon) * dmsValue(Gps.longitude);
    if (Gps.hasAltitude)
        position.Altitude = Gps.altitudeRef == 1 ? -std::fabs(Gps.altitude) : Gps.altitude;
    // A non-finite value in any part discards the whole position rather than storing part of it.
    if (!std::isfinite(position.Latitude) || !std::isfinite(position.Longitude)
        || !std::isfinite(position.Altitude))
        return {};
    return position;
}

QString MakeKeyWordsText(const QString &OrgWords, const QString &CdWords, const QString &PanelWords,
    bool Structured, const QString &KeywordTag, const QDomDocument &XmlDefaults, bool *PanelUsed)
{
    QString words = OrgWords;
    appendWords(words, CdWords);
    if (PanelUsed)
        *PanelUsed = !PanelWords.isEmpty();
    appendWords(words, PanelWords);
    if (!Structured)
        return words;

    // The defaults are cloned deeply, so writing the keywords never changes the caller's document,
    // which is reused for the next picture.
    QDomDocument copy = XmlDefaults.cloneNode(true).toDocument();
    QDomElement root = copy.documentElement();
    if (root.isNull())
        return words;
    if (!KeywordTag.isEmpty()) {
        QDomElement element = FindKeywordElement(root, KeywordTag);
        // Only an element whose tag equals KeywordTag exactly receives the words.
        if (!element.isNull() && element.tagName() == KeywordTag)
            SetElementText(element, ElementText(element) + QStringLiteral("\r\n") + words);
    }
    // The root alone, without a declaration the default document may carry.
    QDomDocument written;
    written.appendChild(written.importNode(root, true));
    return written.toString(2);
}

QString AlternativePlaces(const QString &FinalPath, const QString &RootPath)
{
    const bool windows = isWindowsPath(FinalPath);
    const QChar sep = windows ? QLatin1Char('\\') : QLatin1Char('/');
    QString drive;
    QString rest = FinalPath;
    if (windows) {
        drive = FinalPath.left(1);
        rest = FinalPath.mid(2);
    }
    const qsizetype cut = rest.lastIndexOf(sep);
    // A file at the top or without any separator has the separator alone as its folder.
    QString folder = cut <= 0 ? QString(sep) : rest.left(cut);
    if (!folder.startsWith(sep))
        folder.prepend(sep);
    const QString doubled = QString(sep) + sep;
    QString full = windows ? drive + QStringLiteral(":") + folder : folder;
    while (full.contains(doubled))
        full.replace(doubled, QString(sep));

    const auto withSep = [&](const QString &f) { return f.endsWith(sep) ? f : f + sep; };
    QStringList places { withSep(full) };
    const auto add = [&](const QString &place) {
        if (!places.contains(place))
            places.append(place);
    };
    if (!RootPath.isEmpty() && full.startsWith(RootPath))
        add(QString(full).remove(full.indexOf(RootPath), RootPath.size()));
    if (!RootPath.isEmpty() && folder.startsWith(RootPath))
        add(QString(folder).remove(folder.indexOf(RootPath), RootPath.size()));
    add(withSep(folder));
    return places.join(QLatin1Char(';'));
}

PictureNaming NameAndSeries(
    const QString &CdSerie, const QString &Bildname, int &Zaehler, const QString &FileName)
{
    PictureNaming naming;
    if (!CdSerie.isEmpty()) {
        naming.Name = FileName;
        naming.Series = CdSerie;
        naming.From = PictureNaming::FromCd;
    } else if (!Bildname.isEmpty()) {
        naming.Name = Bildname + QLatin1Char('_')
            + QStringLiteral("%1").arg(Zaehler, Zaehler < 0 ? 5 : 4, 10, QLatin1Char('0'));
        naming.Series = Bildname;
        naming.From = PictureNaming::FromDefaults;
        // Only this branch uses the counter, so only it advances it.
        ++Zaehler;
    } else {
        naming.Name = FileName;
        naming.Series = FileName;
    }
    // Names longer than PictureNameLength are cut to 100 characters; the full text stays in
    // LongName for the log.
    if (naming.Name.size() > PictureNameLength) {
        naming.LongName = naming.Name;
        naming.Name.truncate(PictureNameLength);
    }
    if (naming.Series.size() > PictureNameLength) {
        naming.LongSeries = naming.Series;
        naming.Series.truncate(PictureNameLength);
    }
    return naming;
}

// A character outside the code page does not come back unchanged from the round trip, so the
// comparison fails.
bool FitsCatalogue(const QString &Text) { return codepage::fromAnsi(codepage::toAnsi(Text)) == Text; }

QString CatalogueSafeFileName(const QString &Name)
{
    QString safe;
    safe.reserve(Name.size());
    for (qsizetype i = 0; i < Name.size(); ++i) {
        QString one(Name.at(i));
        // A surrogate pair is tested and replaced as one character, so a character outside the
        // basic plane becomes a single "_" rather than two.
        if (Name.at(i).isHighSurrogate() && i + 1 < Name.size() && Name.at(i + 1).isLowSurrogate())
            one += Name.at(++i);
        // A NUL character is replaced too, even though it would pass the round trip.
        safe += FitsCatalogue(one) && !one.at(0).isNull() ? one : QStringLiteral("_");
    }
    return safe;
}
