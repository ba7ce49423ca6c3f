#include "metadata/xmlschema.h"

#include "metadata/keywordtext.h"
#include "settings/setupstore.h"

namespace {

QString localName(const QDomElement &element)
{
    const QString tag = element.tagName();
    const int colon = tag.indexOf(QLatin1Char(':'));
    return colon < 0 ? tag : tag.mid(colon + 1);
}

// Adds the element declarations found below a declaration's content (not inside nested element
// declarations, which add their own children) as children of target.
void addDeclaredChildren(QDomDocument &document, QDomElement &target, const QDomElement &content)
{
    for (QDomElement child = content.firstChildElement(); !child.isNull();
         child = child.nextSiblingElement()) {
        const QString kind = localName(child);
        if (kind == QLatin1String("element")) {
            const QString name = child.attribute(QStringLiteral("name"),
                child.attribute(QStringLiteral("ref")).section(QLatin1Char(':'), -1));
            if (name.isEmpty())
                continue;
            QDomElement element = document.createElement(name);
            target.appendChild(element);
            addDeclaredChildren(document, element, child);
        } else if (kind == QLatin1String("complexType") || kind == QLatin1String("sequence")
            || kind == QLatin1String("choice") || kind == QLatin1String("all")
            || kind == QLatin1String("group") || kind == QLatin1String("complexContent")
            || kind == QLatin1String("extension")) {
            addDeclaredChildren(document, target, child);
        }
    }
}

void fillLeaves(QDomElement element, const std::function<QString(const QString &)> &storedValue)
{
    if (element.firstChildElement().isNull()) {
        SetElementText(element, storedValue(element.tagName()));
        return;
    }
    for (QDomElement child = element.firstChildElement(); !child.isNull();
         child = child.nextSiblingElement())
        fillLeaves(child, storedValue);
}

} // namespace

QDomDocument SchemaInstanceSkeleton(const QString &Schema)
{
    QDomDocument schema;
    if (!schema.setContent(Schema, true) && !schema.setContent(Schema))
        return {};
    const QDomElement top = schema.documentElement().firstChildElement();
    if (top.isNull())
        return {};
    QDomDocument skeleton;
    QString rootName = top.attribute(QStringLiteral("name"));
    if (rootName.isEmpty())
        rootName = QStringLiteral("XML");
    QDomElement root = skeleton.createElement(rootName);
    skeleton.appendChild(root);
    addDeclaredChildren(skeleton, root, top);
    return skeleton;
}

void LoadXMLDefaultsFromSetup(
    QDomDocument &Defaults, const std::function<QString(const QString &Name)> &storedValue)
{
    const QDomElement root = Defaults.documentElement();
    if (!root.isNull())
        fillLeaves(root, storedValue);
}

void LoadXMLDefaultsFromSetup(QDomDocument &Defaults, const QString &UserName)
{
    LoadXMLDefaultsFromSetup(Defaults, [&UserName](const QString &name) {
        return GlobalSetupReadString(name, UserName, QString());
    });
}
