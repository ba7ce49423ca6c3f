#include "export/exportjobs.h"

#include <QFileInfo>
#include <QPushButton>

#include <cmath>

TPictureDimensions GetResizeValues(int AMaxWidth, int AMaxHeight, bool Keep, int AWidth, int AHeight)
{
    if (AWidth <= 0 || AHeight <= 0)
        return {};
    const bool widthLimited = AMaxWidth > 0;
    const bool heightLimited = AMaxHeight > 0;
    if (!widthLimited && !heightLimited)
        return {};
    const double ratio = double(AWidth) / double(AHeight);
    TPictureDimensions d;
    if (!widthLimited) {
        d.Height = AMaxHeight;
        d.Width = std::max(1, int(std::trunc(AMaxHeight * ratio)));
        return d;
    }
    if (!heightLimited) {
        d.Width = AMaxWidth;
        d.Height = std::max(1, int(std::trunc(AMaxWidth / ratio)));
        return d;
    }
    if (double(AMaxWidth) / double(AMaxHeight) > ratio) {
        d.Height = AMaxHeight;
        d.Width = Keep ? std::max(1, int(std::trunc(AMaxHeight * ratio))) : AMaxWidth;
    } else {
        d.Width = AMaxWidth;
        d.Height = Keep ? std::max(1, int(std::trunc(AMaxWidth / ratio))) : AMaxHeight;
    }
    return d;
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
    const qsizetype at = 6 + user.size() + 1; // "ftp://" user ":"
    return shown.left(at) + storedPw + shown.mid(at + pw.size());
}

QStringList FTPDirComponents(const QString &Pfad)
{
    QString path = Pfad;
    path.replace(u'\\', u'/');
    return path.split(u'/', Qt::SkipEmptyParts);
}

TPictureDimensions QuickButtonSize(double AspectRatio, int w, int h, bool Keep)
{
    TPictureDimensions d;
    if (AspectRatio <= 0 || h <= 0)
        return { w, h };
    if (AspectRatio >= double(w) / double(h)) {
        d.Width = w;
        d.Height = Keep ? int(std::trunc(w / AspectRatio)) : h;
    } else {
        d.Height = h;
        d.Width = Keep ? int(std::trunc(h * AspectRatio)) : w;
    }
    return d;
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
