#pragma once

#include "metadata/xmldepth.h"

#include <QDateTime>
#include <QDomDocument>
#include <QDomElement>
#include <QLocale>
#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>

// Preset files in the hot folder and sidecar files beside a picture share one small document
// type: <xml><defaults>…</defaults><picture>…</picture></xml>. The classes below are the typed
// view the import reads them through. Values are element texts; dates, integers and Booleans are
// converted on each read, and a read that does not convert throws, so that the import can apply
// every other value of the file and skip just that one.

// Preset and sidecar files larger or nested deeper than this are refused unread.
constexpr qint64 kMaxPictureDataXmlSize = 4 * 1024 * 1024;
constexpr int kMaxPictureDataXmlDepth = kMaxXmlDepth;

// A file that cannot be read or is no well-formed XML, or a value that does not convert.
class PictureDataXmlError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// One element of the document whose child elements hold the values. A missing child reads as
// an empty text; writing a value creates the child.
class XmlValueElement
{
public:
    XmlValueElement(QDomElement element, const QLocale &locale);

protected:
    QString text(const QString &name) const;
    void setText(const QString &name, const QString &value);

    QDateTime dateTimeValue(const QString &name) const;
    void setDateTimeValue(const QString &name, const QDateTime &value);
    int integerValue(const QString &name) const;
    void setIntegerValue(const QString &name, int value);
    bool booleanValue(const QString &name) const;
    void setBooleanValue(const QString &name, bool value);

private:
    QDomElement m_element;
    QLocale m_locale;
};

// xml/defaults: preset values for the pictures imported after the preset file arrived.
class IXMLDefaultsType : public XmlValueElement
{
public:
    using XmlValueElement::XmlValueElement;

    QDateTime date() const;
    void setDate(const QDateTime &value);
    QString picturename() const;
    void setPicturename(const QString &value);
    int counter() const;
    void setCounter(int value);
    bool isNew() const;
    void setNew(bool value);
    QString keywords() const;
    void setKeywords(const QString &value);
};

// xml/picture: values for the one picture the sidecar file lies beside.
class IXMLPictureType : public XmlValueElement
{
public:
    using XmlValueElement::XmlValueElement;

    QString picturename() const;
    void setPicturename(const QString &value);
    QDateTime date() const;
    void setDate(const QDateTime &value);
    QString keywords() const;
    void setKeywords(const QString &value);
    bool isNew() const;
    void setNew(bool value);
};

// The root element. Its two children are created empty when the document lacks them, so a
// preset file without <picture> or a sidecar file without <defaults> reads as blank values.
class IXMLXmlType
{
public:
    IXMLXmlType(QDomDocument document, const QLocale &locale);

    IXMLDefaultsType &defaults();
    IXMLPictureType &picture();

    const QDomDocument &document() const { return m_document; }

private:
    QDomElement childElement(const QString &name);

    QDomDocument m_document;
    QLocale m_locale;
    std::optional<IXMLDefaultsType> m_defaults;
    std::optional<IXMLPictureType> m_picture;
};

// Loads a preset or sidecar file. Dates convert with the given locale's date and time layout
// (the workstation's regional settings unless a caller needs another one). Throws
// PictureDataXmlError when the file cannot be read, is no well-formed XML, or is larger or nested
// deeper than the limits above.
std::unique_ptr<IXMLXmlType> LoadPictureDataXml(
    const QString &fileName, const QLocale &locale = QLocale::system());
