/*
 * Sets the default locale to German before loading, so numbers and dates read German even when the
 * load fails; only a loaded translator is installed, and App owns it.
 */
#include "app/germantexts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

bool InstallGermanTexts(QCoreApplication &App)
{
    const QLocale german(QLocale::German, QLocale::Germany);
    QLocale::setDefault(german);
    auto *translator = new QTranslator(&App);
    if (!translator->load(german, QStringLiteral("qtbase"), QStringLiteral("_"),
            QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    App.installTranslator(translator);
    return true;
}
