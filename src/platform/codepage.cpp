#include "codepage.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace codepage {

QByteArray toAnsi(const QString &text)
{
    // Characters outside the code page become "?", as the Windows conversion does.
    QStringEncoder encoder("windows-1252", QStringConverter::Flag::Default);
    if (!encoder.isValid())
        return text.toLatin1();
    QByteArray out = encoder.encode(text);
    return out;
}

QString fromAnsi(const QByteArray &bytes)
{
    QStringDecoder decoder("windows-1252");
    if (!decoder.isValid())
        return QString::fromLatin1(bytes);
    return decoder.decode(bytes);
}

} // namespace codepage
