#include "export/exportjobs.h"

#include "platform/dialogs/dialogs.h"

#include <QFileInfo>
#include <QPushButton>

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

bool ParseFTPConnect(
    const QString &FTP_String, QString &server, QString &serverpfad, QString &user, QString &pw)
{
    server.clear();
    serverpfad.clear();
    user.clear();
    pw.clear();
    if (!IsFTPTarget(FTP_String))
        return false;
    const QString rest = FTP_String.mid(6);
    const int colon = rest.indexOf(u':');
    if (colon < 0)
        return false;
    // The host: after the last "@" that a host name follows, up to the next "/" or the end.
    for (qsizetype at = rest.lastIndexOf(u'@'); at > colon; at = rest.lastIndexOf(u'@', at - 1)) {
        const qsizetype slash = rest.indexOf(u'/', at + 1);
        const QString host = rest.mid(at + 1, slash < 0 ? -1 : slash - at - 1);
        if (!isHostPart(host))
            continue;
        user = rest.left(colon);
        pw = rest.mid(colon + 1, at - colon - 1);
        server = host;
        serverpfad = slash < 0 ? QString() : rest.mid(slash + 1);
        return true;
    }
    return false;
}

std::optional<QString> UnmaskFTPTarget(const QString &shown, const QString &stored)
{
    QString server, serverpfad, user, pw;
    if (!ParseFTPConnect(shown, server, serverpfad, user, pw) || pw != QStringLiteral("***"))
        return shown;
    QString storedServer, storedPfad, storedUser, storedPw;
    // The stored password belongs to its user on its host: typed in front of another, it
    // would be sent to a server it was never meant for.
    if (!ParseFTPConnect(stored, storedServer, storedPfad, storedUser, storedPw)
        || storedUser != user || storedServer.compare(server, Qt::CaseInsensitive) != 0)
        return std::nullopt;
    return WithFTPPassword(shown, storedPw);
}

std::optional<QString> FTPTargetToUse(const QString &shown, const QString &stored, QWidget *parent)
{
    if (std::optional<QString> target = UnmaskFTPTarget(shown, stored))
        return target;
    QString server, serverpfad, user, pw;
    ParseFTPConnect(shown, server, serverpfad, user, pw);
    const std::optional<QString> password
        = dialogs::DialogService::instance().inputText(QStringLiteral("FTP-Kennwort"),
            QStringLiteral("Kennwort für den Benutzer %1 auf dem FTP-Server %2:").arg(user, server),
            QString(), true, parent);
    if (!password)
        return std::nullopt;
    return WithFTPPassword(shown, *password);
}

QString WithFTPPassword(const QString &target, const QString &password)
{
    QString server, serverpfad, user, pw;
    if (!ParseFTPConnect(target, server, serverpfad, user, pw))
        return target;
    const qsizetype at = 6 + user.size() + 1; // "ftp://" user ":"
    return target.left(at) + password + target.mid(at + pw.size());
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
