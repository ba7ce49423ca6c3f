#pragma once

#include "ui_tf_xmldefaults.h"

#include <QWidget>

class QHideEvent;
class QShowEvent;

// "Vorgabewerte für Strukturierte Stichworte": the XML default values of new pictures in a
// window of their own. Its inspector and the main window's defaults inspector show one document.
class TF_XMLDefaults
    : public QWidget
    , public Ui::TF_XMLDefaults
{
    Q_OBJECT

public:
    explicit TF_XMLDefaults(QWidget *parent = nullptr);
    ~TF_XMLDefaults() override;

    void FormCreate();
    void FormShow();
    void FormHide();
    void FormActivate();
    void FormDeactivate();
    // Skeleton of the chosen schema with the user's stored values; the choice becomes the
    // session's schema for new pictures.
    void JvDBSearchComboBox1Change();
    void XI_XMLDefaultsChanging();
    void B_CloseClick();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;
};

// Loads the skeleton of the schema ID into an inspector with the stored default values of
// UserName; false (nothing changes) when there is no such schema row.
bool XMLDefaultsLoadValues(class TXMLInspector *Inspector, int ID, const QString &UserName);
// Stores every non-blank value of the document for UserName (blank ones keep their rows). A
// value longer than its row holds is left out; the others are stored, then ColumnTextTooLong
// names the ones left out.
void XMLDefaultsSaveValues(const QDomDocument &Document, const QString &UserName);
// A value the user cleared by editing loses its stored row, so it does not come back.
void ForgetClearedValue(const QString &Element, const QString &Text, const QString &Owner);

extern TF_XMLDefaults *F_XMLDefaults;
