/*
 * Maps each QAbstractSocket error code to a short German message for the user. The switch only
 * picks a UTF-8 text pointer, and one conversion at the end turns it into a QString; codes without
 * a text get a general unknown-error message.
 */
#include "platform/net/sockettext.h"

namespace net {

QString socketErrorText(QAbstractSocket::SocketError error)
{
    const char *text = nullptr;
    // There is no default label, so compilers that warn about unhandled enumerators point out any
    // value not listed here; such a value leaves text null.
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        text = "Die Verbindung wurde abgelehnt";
        break;
    case QAbstractSocket::RemoteHostClosedError:
        text = "Die Gegenstelle hat die Verbindung geschlossen";
        break;
    case QAbstractSocket::HostNotFoundError:
        text = "Der Rechner wurde nicht gefunden";
        break;
    case QAbstractSocket::SocketAccessError:
        text = "Keine Berechtigung für diesen Netzwerkzugriff";
        break;
    case QAbstractSocket::SocketResourceError:
        text = "Nicht genug Systemmittel für die Verbindung";
        break;
    case QAbstractSocket::SocketTimeoutError:
        text = "Zeitüberschreitung";
        break;
    case QAbstractSocket::DatagramTooLargeError:
        text = "Das Datagramm ist zu groß";
        break;
    case QAbstractSocket::NetworkError:
        text = "Netzwerkfehler (Verbindung unterbrochen)";
        break;
    case QAbstractSocket::AddressInUseError:
        text = "Die Adresse oder der Port wird schon verwendet";
        break;
    case QAbstractSocket::SocketAddressNotAvailableError:
        text = "Die Adresse gehört nicht zu diesem Computer";
        break;
    case QAbstractSocket::UnsupportedSocketOperationError:
        text = "Diese Netzwerkfunktion wird vom System nicht unterstützt";
        break;
    case QAbstractSocket::UnfinishedSocketOperationError:
        text = "Ein Netzwerkvorgang ist noch nicht abgeschlossen";
        break;
    case QAbstractSocket::ProxyAuthenticationRequiredError:
        text = "Der Proxy verlangt eine Anmeldung";
        break;
    // All five proxy errors share one text, as the three TLS errors below share another.
    case QAbstractSocket::ProxyConnectionRefusedError:
    case QAbstractSocket::ProxyConnectionClosedError:
    case QAbstractSocket::ProxyConnectionTimeoutError:
    case QAbstractSocket::ProxyNotFoundError:
    case QAbstractSocket::ProxyProtocolError:
        text = "Fehler beim Proxy";
        break;
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError:
        text = "Fehler der verschlüsselten Verbindung";
        break;
    case QAbstractSocket::OperationError:
        text = "Der Vorgang ist in diesem Zustand der Verbindung nicht möglich";
        break;
    case QAbstractSocket::TemporaryError:
        text = "Vorübergehender Netzwerkfehler";
        break;
    // Leaves text null, the same as any value outside the listed enumerators.
    case QAbstractSocket::UnknownSocketError:
        break;
    }
    // fromUtf8 because the literals hold umlauts; SocketTimeoutError gives Zeitüberschreitung and
    // UnknownSocketError gives Unbekannter Netzwerkfehler.
    return text ? QString::fromUtf8(text) : QStringLiteral("Unbekannter Netzwerkfehler");
}

} // namespace net
