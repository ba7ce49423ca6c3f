#pragma once

#include <QStringList>
#include <QWidget>

#include <memory>

namespace Ui {
class TF_StichwortAnalyse;
}
namespace db {
class DataSetTableModel;
}
class QHideEvent;
class ShownListRefresh;
class QLabel;
class QObject;
class QProgressDialog;
class QShowEvent;
class QStatusBar;
class QTableView;
class QTimer;
class QToolButton;

// The keyword analysis: the list of index words the user may see. Typing letters moves to the
// first word that begins with them; a double click, Enter or the search button opens the
// pictures holding the chosen words as a search result. It also carries the full rebuild of the
// index, which the schema update and the database window run on the object without showing it.
class TF_StichwortAnalyse : public QWidget
{
    Q_OBJECT

public:
    explicit TF_StichwortAnalyse(QWidget *parent = nullptr);
    ~TF_StichwortAnalyse() override;

    // Rebuilds the index entries of every picture and removes words no picture uses; the word
    // list is read again afterwards.
    void Analyse(QObject *Sender);

    void FormCreate();
    void FormShow();
    void FormHide();
    void ToolButton1Click(); // close
    // Opens the pictures of the selected words (or of the current word) as the search result.
    void TB_SuchenClick();
    void Timer1Timer();
    void cxtv_StichworteKeyDown(int Key);
    // Returns whether the character took part in the type-ahead.
    bool cxtv_StichworteKeyPress(QChar Key);
    void cxtv_StichworteKeyUp(int Key);

    // The statement of the search for words; a null entry stands for a word that is null.
    static QStringList SearchSql(const QStringList &words, bool useQuality, int minQuality);

    // The type-ahead prefix of the word list.
    QString alphapos;

    QTableView *cxtv_Stichworte;
    QToolButton *TB_Suchen;
    QToolButton *ToolButton1;
    QStatusBar *StatusBar1;
    QLabel *StatusPanel; // the typed prefix
    QTimer *Timer1;

    static constexpr int HelpContext = 40300;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setPrefix(const QString &prefix);
    void showError(const std::exception &e);
    // The word list read again, the current word kept.
    void rereadWordList();

    std::unique_ptr<Ui::TF_StichwortAnalyse> ui;
    std::unique_ptr<QProgressDialog> ProgressDialog1;
    db::DataSetTableModel *m_model = nullptr;
    ShownListRefresh *m_refresh = nullptr;
};

// The one instance (null before it is created and after it is destroyed).
extern TF_StichwortAnalyse *F_StichwortAnalyse;
