#pragma once

#include "ui_tf_xmlview.h"

#include <QDialog>

class QHideEvent;
class QShowEvent;

// "XML Daten": the current picture's keyword text as raw XML in a memo bound to B_KEYWORDS.
// OK takes the text only when it is a well-formed document; otherwise the window stays open
// with the parser's line and column.
class TF_XMLView
    : public QDialog
    , public Ui::TF_XMLView
{
    Q_OBJECT

public:
    explicit TF_XMLView(QWidget *parent = nullptr);
    ~TF_XMLView() override;

    void FormCreate();
    void FormShow();
    void FormHide();
    void ToolButton1Click(); // OK
    void ToolButton4Click(); // Cancel

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
};

extern TF_XMLView *F_XMLView;
