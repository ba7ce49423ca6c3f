#pragma once

#include "ui_tf_xmlselect.h"

#include <QDialog>

class QHideEvent;
class QShowEvent;

// "XML-Schema wählen": the choice of another schema for the current picture, with a preview of
// the picture's values carried over into the chosen schema.
class TF_XMLSelect
    : public QDialog
    , public Ui::TF_XMLSelect
{
    Q_OBJECT

public:
    explicit TF_XMLSelect(QWidget *parent = nullptr);
    ~TF_XMLSelect() override;

    void FormCreate();
    void FormShow();
    // Lists the schemas with StartSchemaID chosen and shows its preview.
    void PrepareChoice();
    void FormActivate();
    // Preview of the chosen schema: its skeleton, with XML_Prewiew the values of PreviewSource
    // merged into it. The choice also becomes the session's schema for new pictures.
    void JvDBSearchComboBox1Change();

    // The preview merges PreviewSource (the picture's document) into the chosen schema.
    bool XML_Prewiew = false;
    QString PreviewSource;
    // The schema shown when the window opens.
    int StartSchemaID = 0;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;
};

extern TF_XMLSelect *F_XMLSelect;
