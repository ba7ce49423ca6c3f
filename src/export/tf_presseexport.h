#pragma once

#include "platform/imaging/imaging.h"
#include "ui_tf_presseexport.h"

#include <QDialog>
#include <QDomNode>
#include <QList>

class QShowEvent;
class QHideEvent;

// The press export: the current picture, or a rectangle selected in it, as a JPEG of one of
// seven widths that are set centrally for every workstation, with the IPTC data of the picture's
// XML document and an optional export marker, into the press folder or to an FTP target. The
// main window loads a private copy of the original (LoadHiRes) and runs the dialog modally.
class TF_PresseExport
    : public QDialog
    , public Ui::TF_PresseExport
{
    Q_OBJECT

public:
    explicit TF_PresseExport(QWidget *parent = nullptr);
    ~TF_PresseExport() override;

    // Size buttons and markers are filled from the settings; the settings window clears it when
    // it is hidden, so that the next showing rebuilds them.
    bool loaded = false;

    // Loads the file to export (a PDF as its first page rendered at 300 dpi), turned by the
    // current row's stored rotation. Returns the file type of what was loaded, 0 for a text card
    // (nothing loaded). Raises std::runtime_error with a German text when the file cannot be
    // read.
    int LoadHiRes(const QString &HiDatei);
    // Target folder, button captions and markers from the settings.
    void LoadPressExportSettings();
    // The target as the user means it: the field's text, an FTP password that the field shows
    // masked ("***") put back from the stored target while user and host are the stored ones;
    // with another user or host the target has no password (an export asks for it).
    QString TargetText() const;
    // The one handler of the eight size buttons: Index 0..6 for B_Size1 … B_Size7, 7 for
    // "Original". Exports and closes the dialog, or tells why not and stays open.
    void B_SizeClick(int Index);

    // The picture as it is exported (turned already); null before LoadHiRes.
    const imaging::Image &Picture() const { return m_picture; }

    void FormShow();
    void FormHide();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Edit1/Edit2: the selection's size, or the picture's without one.
    void ShowSelectionSize();
    QPushButton *SizeButton(int Index) const;
    int SizeSetting(int Index) const;
    void ClearViews();
    void ChooseFolder();
    bool PerUserFolder() const;
    // Puts a target into the field, an FTP password masked, and keeps it as the stored target.
    void ShowTarget(const QString &Target);

    imaging::Image m_picture;
    QString m_source; // the loaded file, for its EXIF data; empty for a rendered PDF
    QString m_storedTarget; // the target as read from the settings, FTP password in clear
};

// The IPTC datasets of a press copy from the picture's XML document: every leaf with a text
// goes to the record-2 dataset of the IPTC field its element is mapped to (shared settings of
// the user "IPTC"); several leaves on one dataset give one entry, the texts joined by a blank.
void InjectPressIPTCFromXML(const QDomNode &Node, QList<imaging::IptcEntry> &Iptc);

// The IPTC list of a press copy: the original's datasets, except those of record 2 the mapped
// list sets, which come from the mapped list (record 1 of the mapped list is not taken).
QList<imaging::IptcEntry> MergeMappedIPTC(
    const QList<imaging::IptcEntry> &Original, const QList<imaging::IptcEntry> &Mapped);

// Sets the export marker, IPTC record 2 dataset 118, replacing one that is there.
void SetExportMarker(QList<imaging::IptcEntry> &Iptc, const QString &Marker);

extern TF_PresseExport *F_PresseExport;
