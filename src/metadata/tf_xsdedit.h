#pragma once

#include "ui_tf_xsdedit.h"

#include <QDialog>

class QHideEvent;
class QShowEvent;

// "XML Schemata": the schema rows of the catalogue (name, keyword element, XSD text), a preview
// of the instance skeleton and, in it, the mapping of element names to IPTC fields (shared
// settings of the owner "IPTC").
class TF_XSDEdit
    : public QDialog
    , public Ui::TF_XSDEdit
{
    Q_OBJECT

public:
    explicit TF_XSDEdit(QWidget *parent = nullptr);
    ~TF_XSDEdit() override;

    void FormCreate();
    void FormShow();
    void FormHide();
    void TB_CloseClick();
    void TB_OpenClick();
    // Preview of the schema text: skeleton and stored mapping. Nothing without text.
    void A_XSDRefreshExecute();
    void XI_IPTCMappingChange(const QDomElement &Element, const QString &Text);
    void SpeedButton1Click();
    // Posts the schema row; a text Windows-1252 cannot hold is refused with a message.
    void PostSchema();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    // The user typed text the catalogue's code page cannot hold.
    bool m_lossy = false;
};

// The IPTC mapping of a document's leaves from the shared settings, and back.
void IPTCMappingLoad(QDomDocument &Document);
void IPTCMappingSave(const QDomDocument &Document);
// Whether a text survives the catalogue's code page unchanged.
bool FitsCodePage(const QString &Text);

extern TF_XSDEdit *F_XSDEdit;
