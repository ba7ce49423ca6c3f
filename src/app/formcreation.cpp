/*
 * Turns each window and the data module into a named create/destroy pair and runs the pairs in a
 * fixed order, recording what was made so teardown can mirror it. form() binds a global pointer:
 * create allocates the object into it and names it through FormObjectName, and destroy deletes it
 * and clears the pointer. notYetBuilt() gives an entry with neither function. ApplicationForms
 * walks the order, records a pointer to each entry whose create returned, and destroyAll deletes
 * exactly those entries, last first, both when a creation fails and in the destructor.
 */
#include "formcreation.h"

#include "archive/tf_archivcompare.h"
#include "archive/tf_archivstruktur.h"
#include "archive/tf_backupdlg.h"
#include "archive/tf_changestructure.h"
#include "archive/tf_filesearch.h"
#include "archive/tf_protokoll.h"
#include "archive/tf_restoredlg.h"
#include "archive/tf_restoremedium.h"
#include "archive/tf_structurecreate.h"
#include "controls/formlookup.h"
#include "database/tdm.h"
#include "database/tf_dabaupdatedialog.h"
#include "database/tf_interbase.h"
#include "database/tf_progressdialog.h"
#include "export/tf_addkeywords.h"
#include "export/tf_decrypt.h"
#include "export/tf_exportgalerie.h"
#include "export/tf_exportresample.h"
#include "export/tf_galeriegrid.h"
#include "export/tf_presseexport.h"
#include "geo/tf_georeferencesingle.h"
#include "geo/tf_gps_daten.h"
#include "geo/tf_gpximport.h"
#include "geo/tf_gpxtracks.h"
#include "geo/tf_map.h"
#include "importer/tf_alternativeplacesdialog.h"
#include "importer/tf_cdimport.h"
#include "importer/tf_copytoorglocation.h"
#include "importer/tf_msgfinalizedir.h"
#include "importer/tf_status.h"
#include "keywords/tf_additionalwords.h"
#include "keywords/tf_keywordtree.h"
#include "keywords/tf_stichwortanalyse.h"
#include "mainwindow/tf_main.h"
#include "mainwindow/tf_persfolder.h"
#include "metadata/tf_bilddatenedit.h"
#include "metadata/tf_bildinfos.h"
#include "metadata/tf_exifinfo.h"
#include "metadata/tf_iptcinfo.h"
#include "metadata/tf_xmldefaults.h"
#include "metadata/tf_xmlselect.h"
#include "metadata/tf_xmlview.h"
#include "metadata/tf_xsdedit.h"
#include "relocation/tf_relocate.h"
#include "search/tf_bildserien.h"
#include "search/tf_dlgrename.h"
#include "search/tf_suchen2.h"
#include "settings/tf_konfigurationen.h"
#include "settings/tf_setup.h"
#include "users/tf_login.h"
#include "users/tf_universallogin.h"
#include "users/tf_usergroups.h"
#include "users/tf_userpassword.h"
#include "users/tf_usersetup.h"
#include "viewer/tf_hires.h"

#include <utility>

namespace {

template<typename T>
FormCreation form(const char *name, T *&global)
{
    // Both lambdas keep a reference to the pointer that was passed in, not its value, so that
    // pointer must outlive the static table that holds them.
    return { name, [name, &global] {
                global = new T();
                global->setObjectName(FormObjectName(QString::fromLatin1(name)));
            },
        [&global] {
            // std::exchange nulls the global before the delete runs, so code reached from the
            // destructor already sees the pointer as null.
            delete std::exchange(global, nullptr);
        } };
}

FormCreation notYetBuilt(const char *name)
{
    return { name, nullptr, nullptr };
}

} // namespace

const std::vector<FormCreation> &FormCreationOrder()
{
    // Built once on the first call and never changed afterwards; m_created stores addresses of
    // these entries, which is only sound because the vector never grows or reallocates.
    static const std::vector<FormCreation> order = {
        form("TF_Main", F_Main),
        form("TF_Setup", F_Setup),
        form("TF_DaBaUpdateDialog", F_DaBaUpdateDialog),
        form("TDM", DM),
        form("TF_HiRes", F_HiRes),
        form("TF_UserSetup", F_UserSetup),
        form("TF_Archivstruktur", F_Archivstruktur),
        form("TF_Bildinfos", F_Bildinfos),
        form("TF_ArchivCompare", F_ArchivCompare),
        form("TF_FileSearch", F_FileSearch),
        notYetBuilt("TF_MultiSave"),
        form("TF_AdditionalWords", F_AdditionalWords),
        form("TF_BackupDlg", F_BackupDlg),
        form("TF_EXIFInfo", F_EXIFInfo),
        form("TF_IPTCInfo", F_IPTCInfo),
        form("TF_RestoreDlg", F_RestoreDlg),
        form("TF_InterBase", F_InterBase),
        form("TF_MsgFinalizeDir", F_MsgFinalizeDir),
        form("TF_PersFolder", F_PersFolder),
        form("TF_ProgressDialog", F_ProgressDialog),
        form("TF_BildSerien", F_BildSerien),
        form("TF_StichwortAnalyse", F_StichwortAnalyse),
        form("TF_StructureCreate", F_StructureCreate),
        form("TF_CDImport", F_CDImport),
        form("TF_BildDatenEdit", F_BildDatenEdit),
        form("TF_Konfigurationen", F_Konfigurationen),
        form("TF_Login", F_Login),
        form("TF_UniversalLogin", F_UniversalLogin),
        form("TF_DlgRename", F_DlgRename),
        form("TF_Usergroups", F_Usergroups),
        notYetBuilt("TF_Report"),
        form("TF_ExportGalerie", F_ExportGalerie),
        form("TF_GPS_Daten", F_GPS_Daten),
        notYetBuilt("TF_IPTCDialog"),
        form("TF_Decrypt", F_Decrypt),
        form("TF_GalerieGrid", F_GalerieGrid),
        form("TF_AddKeywords", F_AddKeywords),
        form("TF_PresseExport", F_PresseExport),
        form("TF_XMLView", F_XMLView),
        form("TF_XSDEdit", F_XSDEdit),
        form("TF_XMLDefaults", F_XMLDefaults),
        form("TF_ExportResample", F_ExportResample),
        form("TF_Status", F_Status),
        form("TF_UserPassword", F_UserPassword),
        form("TF_Suchen2", F_Suchen2),
        notYetBuilt("TF_People"),
        notYetBuilt("TF_Facerecognizer"),
        form("TF_XMLSelect", F_XMLSelect),
        form("TF_Relocate", F_Relocate),
        form("TF_ChangeStructure", F_ChangeStructure),
        form("TF_RestoreMedium", F_RestoreMedium),
        form("TF_GPXImport", F_GPXImport),
        form("TF_GPXTracks", F_GPXTracks),
        form("TF_GeoreferenceSingle", F_GeoreferenceSingle),
        form("TF_Map", F_Map),
        form("TF_AlternativePlacesDialog", F_AlternativePlacesDialog),
        form("TF_Protokoll", F_Protokoll),
        form("TF_CopyToOrgLocation", F_CopyToOrgLocation),
        form("TF_KeyWordTree", F_KeyWordTree),
    };
    return order;
}

ApplicationForms::ApplicationForms(const std::function<void(const QString &)> &afterEach)
{
    try {
        for (const FormCreation &f : FormCreationOrder()) {
            // Skipped entries have no destroy either, so keeping them out of m_created stops
            // destroyAll from calling an empty std::function, which would throw
            // std::bad_function_call.
            if (!f.create)
                continue;
            f.create();
            // Recorded only after create has returned, so an object whose create threw is not
            // destroyed a second time; if afterEach throws instead, this object is already
            // recorded and goes with the rest.
            m_created.push_back(&f);
            if (afterEach)
                afterEach(QString::fromLatin1(f.name));
        }
    } catch (...) {
        destroyAll();
        // The rethrow passes the original exception on, so the program entry can still show why
        // the start failed.
        throw;
    }
}

ApplicationForms::~ApplicationForms()
{
    destroyAll();
}

void ApplicationForms::destroyAll()
{
    // Popping before each destroy keeps the list in step with the objects that still exist.
    // Working from the back deletes in reverse creation order, so TF_Main, made first, is deleted
    // last.
    while (!m_created.empty()) {
        const FormCreation *f = m_created.back();
        m_created.pop_back();
        f->destroy();
    }
}

QStringList ApplicationForms::created() const
{
    QStringList out;
    for (const FormCreation *f : m_created)
        out << QString::fromLatin1(f->name);
    return out;
}
