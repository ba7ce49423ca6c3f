/*
 * Gives typed access to the value elements of a preset or sidecar document and loads such a
 * document from a file. Each wrapper holds a QDomElement, which is a handle to the node inside the
 * document rather than a copy, so setters change the document that IXMLXmlType owns. Reads go
 * through text(); dates, integers and Booleans are then converted, and a failed conversion throws
 * PictureDataXmlError naming the element and its value. Loading checks the size, reads the bytes
 * once and checks the nesting before it builds the DOM.
 */
#include "metadata/picturedataxml.h"

#include "metadata/localedatetime.h"
#include "metadata/xmldepth.h"
#include "platform/paths/paths.h"

#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace {

const QString dateTag = QStringLiteral("date");
const QString picturenameTag = QStringLiteral("picturename");
const QString counterTag = QStringLiteral("counter");
const QString newTag = QStringLiteral("new");
const QString keywordsTag = QStringLiteral("keywords");

// Builds the German message from the element name, the raw untrimmed text and the type word that
// each converter passes.
[[noreturn]] void throwNotConvertible(const QString &name, const QString &text, const char *type)
{
    throw PictureDataXmlError(QStringLiteral("Wert \"%1\" im Element <%2> ist kein gültiger %3")
                                  .arg(text, name, QString::fromUtf8(type))
                                  .toStdString());
}

} // namespace

XmlValueElement::XmlValueElement(QDomElement element, const QLocale &locale)
    : m_element(std::move(element))
    , m_locale(locale)
{ }

QString XmlValueElement::text(const QString &name) const
{
    // A missing child gives a null element, whose text is empty. text() concatenates all the text
    // below the child, so any nested markup reads as its character data.
    return m_element.firstChildElement(name).text();
}

void XmlValueElement::setText(const QString &name, const QString &value)
{
    // The first child of that name is reused, and a missing one is appended at the end of the
    // element. All former children are removed, so the child ends up with exactly one text node,
    // even for an empty value.
    QDomElement child = m_element.firstChildElement(name);
    if (child.isNull())
        child = m_element.appendChild(m_element.ownerDocument().createElement(name)).toElement();
    while (child.hasChildNodes())
        child.removeChild(child.firstChild());
    child.appendChild(m_element.ownerDocument().createTextNode(value));
}

QDateTime XmlValueElement::dateTimeValue(const QString &name) const
{
    const QString value = text(name);
    const std::optional<QDateTime> converted = LocaleStringToDateTime(value, m_locale);
    // A missing or empty element does not convert either, so a date that was never written throws
    // instead of reading as some default.
    if (!converted)
        throwNotConvertible(name, value, "Zeitpunkt");
    return *converted;
}

void XmlValueElement::setDateTimeValue(const QString &name, const QDateTime &value)
{
    setText(name, LocaleDateTimeToString(value, m_locale));
}

int XmlValueElement::integerValue(const QString &name) const
{
    const QString value = text(name);
    bool ok = false;
    // Blanks around the number are allowed: " 12 " gives 12, while "12.0" or an empty text throws.
    const int converted = value.trimmed().toInt(&ok);
    if (!ok)
        throwNotConvertible(name, value, "Zahlenwert");
    return converted;
}

void XmlValueElement::setIntegerValue(const QString &name, int value)
{
    setText(name, QString::number(value));
}

void XmlValueElement::setBooleanValue(const QString &name, bool value)
{
    setText(name, value ? QStringLiteral("true") : QStringLiteral("false"));
}

bool XmlValueElement::booleanValue(const QString &name) const
{
    const QString value = text(name).trimmed();
    // The words are tried first, ignoring case. Otherwise any number counts, nonzero meaning true.
    // The C-locale parse accepts "0.5"; the locale's parse accepts, for example, a German "0,0",
    // which gives false. An empty or missing value throws.
    if (value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (value.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    bool ok = false;
    double number = value.toDouble(&ok);
    if (!ok)
        number = m_locale.toDouble(value, &ok);
    if (!ok)
        throwNotConvertible(name, value, "Wahrheitswert");
    return number != 0;
}

QDateTime IXMLDefaultsType::date() const
{
    return dateTimeValue(dateTag);
}

void IXMLDefaultsType::setDate(const QDateTime &value)
{
    setDateTimeValue(dateTag, value);
}

QString IXMLDefaultsType::picturename() const
{
    return text(picturenameTag);
}

void IXMLDefaultsType::setPicturename(const QString &value)
{
    setText(picturenameTag, value);
}

int IXMLDefaultsType::counter() const
{
    return integerValue(counterTag);
}

void IXMLDefaultsType::setCounter(int value)
{
    setIntegerValue(counterTag, value);
}

bool IXMLDefaultsType::isNew() const
{
    return booleanValue(newTag);
}

void IXMLDefaultsType::setNew(bool value)
{
    setBooleanValue(newTag, value);
}

QString IXMLDefaultsType::keywords() const
{
    return text(keywordsTag);
}

void IXMLDefaultsType::setKeywords(const QString &value)
{
    setText(keywordsTag, value);
}

QString IXMLPictureType::picturename() const
{
    return text(picturenameTag);
}

void IXMLPictureType::setPicturename(const QString &value)
{
    setText(picturenameTag, value);
}

QDateTime IXMLPictureType::date() const
{
    return dateTimeValue(dateTag);
}

void IXMLPictureType::setDate(const QDateTime &value)
{
    setDateTimeValue(dateTag, value);
}

QString IXMLPictureType::keywords() const
{
    return text(keywordsTag);
}

void IXMLPictureType::setKeywords(const QString &value)
{
    setText(keywordsTag, value);
}

bool IXMLPictureType::isNew() const
{
    return booleanValue(newTag);
}

void IXMLPictureType::setNew(bool value)
{
    setBooleanValue(newTag, value);
}

IXMLXmlType::IXMLXmlType(QDomDocument document, const QLocale &locale)
    : m_document(std::move(document))
    , m_locale(locale)
{ }

QDomElement IXMLXmlType::childElement(const QString &name)
{
    // The root's own tag is not checked. A missing child is appended to the root, so merely
    // calling defaults() or picture() changes the document returned by document().
    QDomElement root = m_document.documentElement();
    QDomElement child = root.firstChildElement(name);
    if (child.isNull())
        child = root.appendChild(m_document.createElement(name)).toElement();
    return child;
}

IXMLDefaultsType &IXMLXmlType::defaults()
{
    // Each wrapper is built on first request and then returned by reference. The reference stays
    // valid as long as this object does, because the optional is a member.
    if (!m_defaults)
        m_defaults.emplace(childElement(QStringLiteral("defaults")), m_locale);
    return *m_defaults;
}

IXMLPictureType &IXMLXmlType::picture()
{
    if (!m_picture)
        m_picture.emplace(childElement(QStringLiteral("picture")), m_locale);
    return *m_picture;
}

std::unique_ptr<IXMLXmlType> LoadPictureDataXml(const QString &fileName, const QLocale &locale)
{
    // The document is small and three levels deep. Building a DOM over deep nesting takes time
    // that grows with the square of the depth, so size and depth are checked first by a reader
    // that streams.
    const qint64 size = QFileInfo(fileName).size();
    // QFileInfo reports 0 for a file that does not exist, so such a file passes this check and is
    // left to the read below.
    if (size > kMaxPictureDataXmlSize)
        throw PictureDataXmlError(
            QStringLiteral("XML Datei %1 fehlerhaft: die Datei ist mit %2 Bytes zu groß "
                           "(höchstens %3 Bytes)")
                .arg(fileName)
                .arg(size)
                .arg(kMaxPictureDataXmlSize)
                .toStdString());
    // The file lies in a folder others may write into: whatever stands under its name now is
    // opened like a picture (no link, no pipe or device, read once).
    QByteArray content;
    try {
        // The limit is passed again because the file may change between the size check and the
        // read. A failure reported as std::runtime_error is rethrown as PictureDataXmlError
        // carrying its message.
        content = paths::readPlainFile(fileName, kMaxPictureDataXmlSize);
    } catch (const std::runtime_error &e) {
        throw PictureDataXmlError(QStringLiteral("XML Datei kann nicht gelesen werden: %1")
                                      .arg(QString::fromUtf8(e.what()))
                                      .toStdString());
    }
    // The shape check runs on the raw bytes, and a problem that tests true stops the load before
    // any DOM is built. Its reasonWithLine text goes into the message.
    if (const XmlShapeProblem problem = CheckXmlShape(content, kMaxPictureDataXmlDepth))
        throw PictureDataXmlError(QStringLiteral("XML Datei %1 fehlerhaft: %2")
                                      .arg(fileName, problem.reasonWithLine())
                                      .toStdString());
    QDomDocument document;
    QString message;
    int line = 0;
    int column = 0;
    // Parse errors report Qt's message together with its line and column.
    if (!document.setContent(content, &message, &line, &column))
        throw PictureDataXmlError(
            QStringLiteral("XML Datei %1 fehlerhaft: %2 (Zeile %3, Spalte %4)")
                .arg(fileName, message)
                .arg(line)
                .arg(column)
                .toStdString());
    // The caller owns the result, and the parsed document moves into it.
    return std::make_unique<IXMLXmlType>(std::move(document), locale);
}
