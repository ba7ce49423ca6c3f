#pragma once

#include <QByteArray>
#include <QString>

// The catalogue and IPTC items hold 8-bit text in the Windows-1252 code page. Everything above
// the platform layer works with QString; these two functions are the only crossing.
namespace codepage {

QByteArray toAnsi(const QString &text);
QString fromAnsi(const QByteArray &bytes);
inline QString fromAnsi(const char *data, qsizetype size)
{
    return fromAnsi(QByteArray::fromRawData(data, size));
}

} // namespace codepage
