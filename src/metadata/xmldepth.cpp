#include "metadata/xmldepth.h"

#include <QXmlStreamReader>

namespace {

qint64 lineOfTooDeepElement(QXmlStreamReader &reader, int maxDepth)
{
    int depth = 0;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement && ++depth > maxDepth)
            return reader.lineNumber();
        if (token == QXmlStreamReader::EndElement)
            --depth;
    }
    return 0;
}

} // namespace

qint64 LineOfTooDeepElement(const QByteArray &content, int maxDepth)
{
    QXmlStreamReader reader(content);
    return lineOfTooDeepElement(reader, maxDepth);
}

qint64 LineOfTooDeepElement(const QString &content, int maxDepth)
{
    QXmlStreamReader reader(content);
    return lineOfTooDeepElement(reader, maxDepth);
}
