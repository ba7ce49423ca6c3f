#include "export/exportjobs.h"

#include "platform/dialogs/dialogs.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QHash>
#include <QPushButton>

#include <algorithm>
#include <cmath>

TPictureDimensions FitKeepingAspect(double Ratio, int AMaxWidth, int AMaxHeight)
{
    const bool widthLimited = AMaxWidth > 0;
    const bool heightLimited = AMaxHeight > 0;
    if (Ratio <= 0 || (!widthLimited && !heightLimited))
        return {};
    const TPictureDimensions byHeight { std::max(1, int(std::trunc(AMaxHeight * Ratio))), AMaxHeight };
    const TPictureDimensions byWidth { AMaxWidth, std::max(1, int(std::trunc(AMaxWidth / Ratio))) };
    if (!widthLimited)
        return byHeight;
    if (!heightLimited)
        return byWidth;
    // Both sides are tried: the one that fits wins; when both fit (the box has the picture's
    // proportions up to the cut-off pixel), the larger does. A size made by this function is
    // therefore its own fit: what a dialog worked out and showed is what the copy gets.
    const bool widthFits = byWidth.Height <= AMaxHeight;
    const bool heightFits = byHeight.Width <= AMaxWidth;
    if (widthFits && heightFits)
        return qint64(byHeight.Width) * byHeight.Height > qint64(byWidth.Width) * byWidth.Height
            ? byHeight
            : byWidth;
    return widthFits ? byWidth : byHeight;
}

TPictureDimensions GetResizeValues(int AMaxWidth, int AMaxHeight, bool Keep, int AWidth, int AHeight)
{
    if (AWidth <= 0 || AHeight <= 0)
        return {};
    const double ratio = double(AWidth) / double(AHeight);
    if (Keep || AMaxWidth <= 0 || AMaxHeight <= 0)
        return FitKeepingAspect(ratio, AMaxWidth, AMaxHeight);
    return { AMaxWidth, AMaxHeight };
}

QString GetExportFileName(const QString &AfileName, const std::function<void(const QString &)> &log)
{
    if (!QFileInfo::exists(AfileName))
        return AfileName;
    const QFileInfo info(AfileName);
    const QString path = info.path() + u'/';
    const QString suffix = info.suffix();
    const QString base = suffix.isEmpty() ? info.fileName()
                                          : info.fileName().left(info.fileName().size() - suffix.size() - 1);
    const QString extension = suffix.isEmpty() ? QString() : u'.' + suffix;
    for (int n = 1;; ++n) {
        if (log)
            log(QStringLiteral("[M01 00xx] Export Datei existiert, Zähler erhöhen: ") + QString::number(n));
        const QString candidate = path + base + u'_' + QString::number(n) + extension;
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
}

bool IsFTPTarget(const QString &Pfad)
{
    return Pfad.startsWith(QLatin1String("ftp://"), Qt::CaseInsensitive);
}

namespace {

// A host as a target names it: a name or address of letters, digits, ".", "-" and "_", or an
// address in brackets, optionally followed by ":" and a port.
bool isHostPart(const QString &host)
{
    const auto isPort = [](const QString &port) {
        if (port.isEmpty() || port.size() > 5)
            return false;
        for (const QChar c : port)
            if (c < u'0' || c > u'9')
                return false;
        return true;
    };
    QString name = host;
    if (host.startsWith(u'[')) {
        const qsizetype close = host.indexOf(u']');
        if (close < 2)
            return false;
        const QString after = host.mid(close + 1);
        if (!after.isEmpty() && !(after.startsWith(u':') && isPort(after.mid(1))))
            return false;
        for (const QChar c : host.mid(1, close - 1))
            if (!(c.isLetterOrNumber() || c == u':' || c == u'.'))
                return false;
        return true;
    }
    if (const qsizetype colon = host.indexOf(u':'); colon >= 0) {
        if (!isPort(host.mid(colon + 1)))
            return false;
        name = host.left(colon);
    }
    if (name.isEmpty())
        return false;
    for (const QChar c : name)
        if (!(c.isLetterOrNumber() || c == u'.' || c == u'-' || c == u'_'))
            return false;
    return true;
}

} // namespace

namespace {

// Every reading of the text: the password up to the first "@", the user part up to the last "@"
// before the first "/", the password up to the last "@" a host follows; each only where a host
// follows its "@". Readings of the same host are all kept here (a mask covers each of them).
QList<FTPTargetReading> allReadings(const QString &text)
{
    QList<FTPTargetReading> out;
    if (!IsFTPTarget(text))
        return out;
    const QString rest = text.mid(6);
    const qsizetype colon = rest.indexOf(u':');
    if (colon < 0)
        return out;
    const auto readAt = [&](qsizetype at) {
        if (at <= colon)
            return false;
        const qsizetype slash = rest.indexOf(u'/', at + 1);
        const QString host = rest.mid(at + 1, slash < 0 ? -1 : slash - at - 1);
        if (!isHostPart(host))
            return false;
        out.append({ host, slash < 0 ? QString() : rest.mid(slash + 1), rest.left(colon),
            rest.mid(colon + 1, at - colon - 1), 6 + colon + 1 });
        return true;
    };
    readAt(rest.indexOf(u'@', colon + 1));
    const qsizetype firstSlash = rest.indexOf(u'/');
    readAt(firstSlash < 0 ? rest.lastIndexOf(u'@')
                          : firstSlash == 0 ? -1 : rest.lastIndexOf(u'@', firstSlash - 1));
    for (qsizetype at = rest.lastIndexOf(u'@'); at > colon; at = rest.lastIndexOf(u'@', at - 1))
        if (readAt(at))
            break;
    return out;
}

bool sameHost(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// How targets that name two hosts are read, for this session: as the user chose, or as a
// password put in for one host makes them read. By a hash of the target (which holds the
// password).
QHash<QByteArray, FTPTargetReading> &choices()
{
    static QHash<QByteArray, FTPTargetReading> made;
    return made;
}

QByteArray choiceKey(const QString &target)
{
    return QCryptographicHash::hash(target.toUtf8(), QCryptographicHash::Sha256);
}

// The login of target goes by reading from now on, without a question.
void remember(const QString &target, const FTPTargetReading &reading)
{
    if (choices().size() >= 256)
        choices().clear();
    choices().insert(choiceKey(target), reading);
}

// The target made by putting password in for the reading: where it could be read as naming
// another host, it is read as this one for the rest of the session.
QString withPasswordFor(const QString &target, const FTPTargetReading &reading, const QString &password)
{
    const QString meant = WithFTPPassword(target, reading, password);
    const QList<FTPTargetReading> readings = FTPTargetReadings(meant);
    if (readings.size() != 1 || !sameHost(readings.first().server, reading.server)) {
        FTPTargetReading r = reading;
        r.pw = password;
        remember(meant, r);
    }
    return meant;
}

QString folderText(const FTPTargetReading &r)
{
    return r.serverpfad.isEmpty() ? QStringLiteral("oberster Ordner")
                                  : QStringLiteral("Ordner \u201E%1\u201C").arg(r.serverpfad);
}

} // namespace

QList<FTPTargetReading> FTPTargetReadings(const QString &FTP_String)
{
    QList<FTPTargetReading> out;
    for (const FTPTargetReading &r : allReadings(FTP_String))
        if (std::none_of(out.begin(), out.end(),
                [&r](const FTPTargetReading &o) { return sameHost(o.server, r.server); }))
            out.append(r);
    return out;
}

bool ParseFTPConnect(
    const QString &FTP_String, QString &server, QString &serverpfad, QString &user, QString &pw)
{
    const QList<FTPTargetReading> readings = FTPTargetReadings(FTP_String);
    const FTPTargetReading none;
    const FTPTargetReading &r = readings.size() == 1 ? readings.first() : none;
    server = r.server;
    serverpfad = r.serverpfad;
    user = r.user;
    pw = r.pw;
    return readings.size() == 1;
}

std::optional<FTPTargetReading> ChooseFTPTargetReading(const QString &FTP_String, QWidget *parent)
{
    if (const auto made = choices().constFind(choiceKey(FTP_String)); made != choices().cend())
        return *made;
    const QList<FTPTargetReading> readings = FTPTargetReadings(FTP_String);
    if (readings.size() < 2)
        return readings.isEmpty() ? std::nullopt : std::optional(readings.first());
    // (Two readings at most: where the first "@" is followed by a host, it is also the last "@"
    // before the first "/".)
    const FTPTargetReading &first = readings.at(0);
    const FTPTargetReading &second = readings.at(1);
    const QString question
        = QStringLiteral("Das FTP-Ziel nennt den Server nicht eindeutig. Wohin soll die Anmeldung "
                         "als \u201E%1\u201C mit dem Kennwort gehen?\n\n"
                         "Ja: an den Server %2, %3\n\n"
                         "Nein: an den Server %4, %5 (das Kennwort enthält dann \u201E@\u201C "
                         "oder \u201E/\u201C)\n\n"
                         "Abbrechen: an keinen Server.")
              .arg(first.user, first.server, folderText(first), second.server, folderText(second));
    const dialogs::Answer answer = dialogs::DialogService::instance().message(
        dialogs::MsgType::Confirmation, question, dialogs::Buttons::YesNoCancel, parent);
    if (answer != dialogs::Answer::Yes && answer != dialogs::Answer::No)
        return std::nullopt;
    const FTPTargetReading &chosen = answer == dialogs::Answer::Yes ? first : second;
    remember(FTP_String, chosen);
    return chosen;
}

std::optional<QString> UnmaskFTPTarget(const QString &shown, const QString &stored)
{
    const QList<FTPTargetReading> readings = FTPTargetReadings(shown);
    const auto masked = std::find_if(readings.begin(), readings.end(),
        [](const FTPTargetReading &r) { return r.pw == QStringLiteral("***"); });
    if (masked == readings.end())
        return shown;
    // The stored password belongs to its user on its host: typed in front of another, it
    // would be sent to a server it was never meant for.
    for (const FTPTargetReading &s : FTPTargetReadings(stored)) {
        if (s.user != masked->user || !sameHost(s.server, masked->server))
            continue;
        // In a new text that could also be read as naming another host, the password still
        // goes only to this one. (The stored text itself, left as it is, is asked about when it
        // is used, as typed.)
        if (WithFTPPassword(shown, *masked, s.pw) == stored)
            return stored;
        return withPasswordFor(shown, *masked, s.pw);
    }
    return std::nullopt;
}

std::optional<QString> FTPTargetToUse(const QString &shown, const QString &stored, QWidget *parent)
{
    if (std::optional<QString> target = UnmaskFTPTarget(shown, stored))
        return target;
    const QList<FTPTargetReading> readings = FTPTargetReadings(shown);
    const auto masked = std::find_if(readings.begin(), readings.end(),
        [](const FTPTargetReading &r) { return r.pw == QStringLiteral("***"); });
    const std::optional<QString> password
        = dialogs::DialogService::instance().inputText(QStringLiteral("FTP-Kennwort"),
            QStringLiteral("Kennwort für den Benutzer %1 auf dem FTP-Server %2:")
                .arg(masked->user, masked->server),
            QString(), true, parent);
    if (!password)
        return std::nullopt;
    // Typed for this host: it goes to no other one the text may also be read as naming.
    return withPasswordFor(shown, *masked, *password);
}

QString WithFTPPassword(const QString &target, const QString &password)
{
    // Where the user said which host he means, its password is the password.
    if (const auto made = choices().constFind(choiceKey(target)); made != choices().cend())
        return WithFTPPassword(target, *made, password);
    const QList<FTPTargetReading> readings = allReadings(target);
    if (readings.isEmpty())
        return target;
    // The longest password a reading finds holds every shorter one.
    const auto longest = std::max_element(readings.begin(), readings.end(),
        [](const FTPTargetReading &a, const FTPTargetReading &b) { return a.pw.size() < b.pw.size(); });
    return WithFTPPassword(target, *longest, password);
}

QString WithFTPPassword(const QString &target, const FTPTargetReading &reading, const QString &password)
{
    return target.left(reading.pwFrom) + password + target.mid(reading.pwFrom + reading.pw.size());
}

QStringList FTPDirComponents(const QString &Pfad)
{
    QString path = Pfad;
    path.replace(u'\\', u'/');
    return path.split(u'/', Qt::SkipEmptyParts);
}

TPictureDimensions QuickButtonSize(double AspectRatio, int w, int h, bool Keep)
{
    if (AspectRatio <= 0 || h <= 0 || !Keep)
        return { w, h };
    return FitKeepingAspect(AspectRatio, w, h);
}

std::optional<int> SizeFieldValue(const QString &Text)
{
    const QString t = Text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    for (const QChar c : t)
        if (!c.isDigit() || c.unicode() > 127)
            return std::nullopt;
    bool ok = false;
    const int v = t.toInt(&ok);
    if (!ok)
        return std::nullopt;
    return v;
}

bool SizeFieldsMeanOriginal(const QString &Width, const QString &Height)
{
    return SizeFieldValue(Width) == 0 && SizeFieldValue(Height) == 0;
}

void ConnectQuickSizeButtons(
    std::initializer_list<QuickSizeButton> buttons, const std::function<void(int, int)> &set)
{
    for (const QuickSizeButton &q : buttons) {
        const int w = q.w;
        const int h = q.h;
        q.button->setAutoDefault(false);
        QObject::connect(q.button, &QPushButton::clicked, q.button, [set, w, h] { set(w, h); });
    }
}
