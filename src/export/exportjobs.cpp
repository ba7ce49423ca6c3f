#include "export/exportjobs.h"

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
    // The host: after an "@", up to the next "/" or the end, non-empty and without "@".
    for (int at = rest.indexOf(u'@', colon + 1); at >= 0; at = rest.indexOf(u'@', at + 1)) {
        int slash = rest.indexOf(u'/', at + 1);
        const QString host = rest.mid(at + 1, slash < 0 ? -1 : slash - at - 1);
        if (host.isEmpty() || host.contains(u'@'))
            continue;
        user = rest.left(colon);
        pw = rest.mid(colon + 1, at - colon - 1);
        server = host;
        serverpfad = slash < 0 ? QString() : rest.mid(slash + 1);
        return true;
    }
    return false;
}

QString UnmaskFTPTarget(const QString &shown, const QString &stored)
{
    QString server, serverpfad, user, pw;
    if (!ParseFTPConnect(shown, server, serverpfad, user, pw) || pw != QStringLiteral("***"))
        return shown;
    QString storedServer, storedPfad, storedUser, storedPw;
    if (!ParseFTPConnect(stored, storedServer, storedPfad, storedUser, storedPw))
        return shown;
    return WithFTPPassword(shown, storedPw);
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
