#pragma once

#include <QAbstractSocket>
#include <QString>

// What went wrong with a socket, in German. Qt's own texts (errorString()) are English unless a
// translation is loaded, and the program's helper processes load none.
namespace net {

QString socketErrorText(QAbstractSocket::SocketError error);

} // namespace net
