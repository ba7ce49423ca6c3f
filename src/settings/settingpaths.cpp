#include "settings/settingpaths.h"

#include "platform/paths/paths.h"
#include "settings/settingstable.h"
#include "settings/tf_setup.h"

#include "platform/dialogs/dialogs.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The text of a path setting as the program uses it; an empty catalogue name is the settings
// table's default catalogue.
QString resolved(settings::PathSetting which, QString text)
{
    if (which == settings::PathSetting::Catalogue && text.isEmpty()) {
        static const QString defaultCatalogue = QString::fromLatin1(
            setuptable::find(setuptable::Store::Machine, QStringLiteral("Datenbank"))
                ->readDefault);
        text = defaultCatalogue;
    }
    return paths::settingPath(text);
}

// The settings that name a folder (the catalogue names a file, or a server's catalogue).
constexpr settings::PathSetting kFolderSettings[] = {
    settings::PathSetting::ArchiveRoot, settings::PathSetting::HotFolder,
    settings::PathSetting::Duplicates,  settings::PathSetting::Backup,
    settings::PathSetting::Restore,     settings::PathSetting::Export,
    settings::PathSetting::PressExport, settings::PathSetting::VirtualRoot,
};

// The nearest folder that exists on the way up from path: a chooser opened on a folder not yet
// made starts as close to it as it can.
QString nearestExistingFolder(QString path)
{
    while (!path.isEmpty() && !QFileInfo(path).isDir()) {
        const QString up = QFileInfo(path).path();
        if (up == path)
            break;
        path = up;
    }
    return path;
}

} // namespace

void TF_Setup::addFolderChoosers()
{
    for (const settings::PathSetting which : kFolderSettings) {
        QLineEdit *field = pathField(which);
        QWidget *holder = field->parentWidget();
        if (!holder || !holder->layout())
            continue;
        auto *box = new QWidget(holder);
        box->setObjectName(field->objectName() + QStringLiteral("_Box"));
        // The field keeps its place in the page's layout, now with its button and resolved path.
        delete holder->layout()->replaceWidget(field, box);
        auto *rows = new QVBoxLayout(box);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(2);
        auto *line = new QHBoxLayout;
        line->setContentsMargins(0, 0, 0, 0);
        line->addWidget(field);
        auto *choose = new QToolButton(box);
        choose->setObjectName(QStringLiteral("SB_") + field->objectName());
        choose->setText(QStringLiteral("…"));
        choose->setToolTip(QStringLiteral("Ordner auswählen"));
        line->addWidget(choose);
        rows->addLayout(line);
        auto *resolvedLabel = new QLabel(box);
        resolvedLabel->setObjectName(QStringLiteral("L_") + field->objectName());
        resolvedLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
        resolvedLabel->setEnabled(false); // shown dimmed: a note on the field, not a value
        rows->addWidget(resolvedLabel);
        const auto showResolved = [this, which, field, resolvedLabel] {
            const QString text = field->text().trimmed();
            const QString path = QDir::toNativeSeparators(settingPath(which));
            // Only a text that means another folder than it says needs the note.
            resolvedLabel->setText(QStringLiteral("Ordner: ") + path);
            resolvedLabel->setVisible(!path.isEmpty() && path != QDir::toNativeSeparators(text));
        };
        connect(field, &QLineEdit::textChanged, resolvedLabel, showResolved);
        showResolved();
        connect(choose, &QToolButton::clicked, this, [this, which] { chooseFolderFor(which); });
    }
}

void TF_Setup::chooseFolderFor(settings::PathSetting which)
{
    QLineEdit *field = pathField(which);
    const QString start = nearestExistingFolder(settingPath(which));
    const QString chosen = dialogs::DialogService::instance().chooseFolder(
        QStringLiteral("Ordner auswählen"), start, this);
    if (chosen.isEmpty())
        return;
    field->setText(QDir::toNativeSeparators(QDir::cleanPath(chosen)));
    // A new archive root is the same change as one typed into the field and left.
    if (which == settings::PathSetting::ArchiveRoot)
        E_ArchivPfadExit();
}

QLineEdit *TF_Setup::pathField(settings::PathSetting which) const
{
    using settings::PathSetting;
    switch (which) {
    case PathSetting::Catalogue:
        return E_Datenbank;
    case PathSetting::ArchiveRoot:
        return E_Archivpfad;
    case PathSetting::HotFolder:
        return E_Hotfolder;
    case PathSetting::Duplicates:
        return E_Doublettenpfad;
    case PathSetting::Backup:
        return E_Backup;
    case PathSetting::Restore:
        return E_Restore;
    case PathSetting::Export:
        return E_Export;
    case PathSetting::PressExport:
        return E_ExportPresse;
    case PathSetting::VirtualRoot:
        return E_DMRootPath;
    }
    return nullptr;
}

QString TF_Setup::settingPath(settings::PathSetting which) const
{
    return resolved(which, pathField(which)->text().trimmed());
}

void TF_Setup::setSettingPath(settings::PathSetting which, const QString &text)
{
    pathField(which)->setText(text);
}

namespace settings {

QString settingPath(PathSetting which)
{
    return F_Setup ? F_Setup->settingPath(which) : resolved(which, QString());
}

void setSettingPath(PathSetting which, const QString &text)
{
    if (F_Setup)
        F_Setup->setSettingPath(which, text);
}

} // namespace settings
