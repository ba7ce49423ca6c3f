#include "search/tf_suchen2.h"

#include "controls/formplacement.h"
#include "controls/thinttext.h"
#include "database/tdm.h"
#include "keywords/keywordindex.h"
#include "platform/db/databaseerror.h"
#include "platform/db/dataset.h"
#include "platform/db/datasource.h"
#include "platform/dialogs/dialogs.h"
#include "platform/log/log.h"
#include "platform/settings/inifile.h"
#include "session/session.h"
#include "settings/tf_setup.h"

#include "ui_tf_suchen2.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHideEvent>
#include <QLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QShowEvent>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>

#include <algorithm>

TF_Suchen2 *F_Suchen2 = nullptr;

namespace {

const QString kSection = QStringLiteral("TF_Suchen2");
// The panels whose expanded state is kept in the placement file.
const char *const kStoredPanels[] = { "P_Benutzer", "P_Bildname", "P_Bildserie", "P_Datum",
    "P_Sortierung", "P_SQL", "P_Stichworte", "P_XML" };

QWidget *content(QGroupBox *panel)
{
    return panel->findChild<QWidget *>(QStringLiteral("W_") + panel->objectName());
}

bool linkAnd(const QComboBox *combo)
{
    return combo->currentText() == QLatin1String("und");
}

// The title of each criteria panel is a blue bar across the panel, as the window's hint says
// ("Ein Click in den blauen Balken aktiviert die Suchoption."): drawn under the panel's own
// check box and title, in white.
class BlueTitleBar : public QObject
{
public:
    using QObject::QObject;
    static constexpr QRgb Colour = 0x2f5f9f;

    static void apply(QGroupBox *panel, QObject *owner)
    {
        // The title is written in the panel's text colour; what the panel holds keeps the
        // window's colours.
        QPalette white = panel->palette();
        const QColor text = white.color(QPalette::WindowText);
        white.setColor(QPalette::WindowText, Qt::white);
        panel->setPalette(white);
        if (QWidget *fields = content(panel)) {
            QPalette own = fields->palette();
            own.setColor(QPalette::WindowText, text);
            fields->setPalette(own);
        }
        panel->installEventFilter(new BlueTitleBar(owner));
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *panel = static_cast<QGroupBox *>(watched);
        switch (event->type()) {
        case QEvent::Paint: {
            QPainter painter(panel);
            painter.fillRect(QRect(0, 0, panel->width(), titleHeight(panel)), QColor(Colour));
            return false;
        }
        // A click anywhere in the bar rolls the panel out or in, not only one on its title.
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseButtonRelease: {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            if (mouse->button() != Qt::LeftButton
                || mouse->position().y() >= titleHeight(panel) || !panel->isEnabled())
                return false;
            if (event->type() == QEvent::MouseButtonRelease)
                panel->setChecked(!panel->isChecked());
            return true;
        }
        default:
            return false;
        }
    }

private:
    static int titleHeight(const QGroupBox *panel)
    {
        const int indicator = panel->style()->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, panel);
        return std::max(indicator, panel->fontMetrics().height()) + 4;
    }
};

} // namespace

TF_Suchen2::TF_Suchen2(QWidget *parent)
    : QMainWindow(parent)
    , ui(std::make_unique<Ui::TF_Suchen2>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("F_Suchen2"));
    P_Stichworte = ui->P_Stichworte;
    P_Bildname = ui->P_Bildname;
    P_Bildserie = ui->P_Bildserie;
    P_Datum = ui->P_Datum;
    P_XML = ui->P_XML;
    P_SQL = ui->P_SQL;
    P_Sortierung = ui->P_Sortierung;
    P_Benutzer = ui->P_Benutzer;
    P_Importdate = ui->P_Importdate;
    P_Changedate = ui->P_Changedate;
    E_Stichworte = ui->E_Stichworte;
    E_Bildname = ui->E_Bildname;
    E_Bildserie = ui->E_Bildserie;
    E_Benutzer = ui->E_Benutzer;
    CB_Stichworte = ui->CB_Stichworte;
    CB_BildName = ui->CB_BildName;
    CB_Bildserie = ui->CB_Bildserie;
    CB_Benutzer = ui->CB_Benutzer;
    CB_Sort1 = ui->CB_Sort1;
    CB_Sort2 = ui->CB_Sort2;
    CB_Sort3 = ui->CB_Sort3;
    CB_Sort4 = ui->CB_Sort4;
    DTP_von = ui->DTP_von;
    DTP_bis = ui->DTP_bis;
    DTP_Ivon = ui->DTP_Ivon;
    DTP_Ibis = ui->DTP_Ibis;
    DTP_Cvon = ui->DTP_Cvon;
    DTP_Cbis = ui->DTP_Cbis;
    M_SQL = ui->M_SQL;
    SB_Suche = ui->SB_Suche;
    A_Close = ui->A_Close;
    A_Suchen = ui->A_Suchen;
    A_Empty = ui->A_Empty;
    A_Help = ui->A_Help;

    // Sort columns come only from the table by index; nothing typed reaches "order by".
    for (QComboBox *sort : { CB_Sort1, CB_Sort2, CB_Sort3, CB_Sort4 }) {
        sort->addItems(SortItems());
        sort->setEditable(false);
    }
    for (QComboBox *link : { CB_Stichworte, CB_BildName, CB_Bildserie, CB_Benutzer })
        link->setEditable(false);

    for (QGroupBox *panel : criteriaPanels()) {
        BlueTitleBar::apply(panel, this);
        connect(panel, &QGroupBox::toggled, this, [this, panel](bool on) {
            if (QWidget *c = content(panel))
                c->setVisible(on);
            AdjustHeight();
        });
    }

    const auto on = [this](QAction *action, void (TF_Suchen2::*handler)()) {
        connect(action, &QAction::triggered, this,
            [this, handler] { guardedAction([&] { (this->*handler)(); }); });
    };
    on(A_Suchen, &TF_Suchen2::A_SuchenExecute);
    on(A_Empty, &TF_Suchen2::A_EmptyExecute);
    on(A_Close, &TF_Suchen2::A_CloseExecute);
    on(A_Help, &TF_Suchen2::A_HelpExecute);
    connect(ui->Button2, &QPushButton::clicked, this, &TF_Suchen2::Button2Click);
    // Enter in an edit searches, as the default button did.
    for (QLineEdit *edit : { E_Stichworte, E_Bildname, E_Bildserie, E_Benutzer })
        connect(edit, &QLineEdit::returnPressed, A_Suchen, &QAction::trigger);

    const struct
    {
        QDateEdit *from;
        QDateEdit *to;
        const char *suffix;
    } datePanels[] = { { DTP_von, DTP_bis, "" }, { DTP_Ivon, DTP_Ibis, "_I" },
        { DTP_Cvon, DTP_Cbis, "_C" } };
    const char *const buttons[]
        = { "B_Heute", "B_Gestern", "B_LetzteWoche", "B_LetzterMonat", "B_LetztesJahr" };
    for (const auto &panel : datePanels) {
        for (int b = 0; b < 5; ++b) {
            auto *button = findChild<QPushButton *>(
                QString::fromLatin1(buttons[b]) + QString::fromLatin1(panel.suffix));
            if (!button)
                continue;
            QDateEdit *from = panel.from;
            QDateEdit *to = panel.to;
            connect(button, &QPushButton::clicked, this, [from, to, b] {
                const auto [first, last] = QuickDateRange(b, QDate::currentDate());
                from->setDate(first);
                to->setDate(last);
            });
        }
    }

    // Creation: the picture-date pickers show today; only the keywords panel is expanded.
    DTP_von->setDate(QDate::currentDate());
    DTP_bis->setDate(QDate::currentDate());
    for (QGroupBox *panel : criteriaPanels())
        SetPanelExpanded(panel, panel == P_Stichworte);
    CB_Stichworte->setCurrentText(QStringLiteral("oder"));
    CB_BildName->setCurrentText(QStringLiteral("oder"));
    CB_Bildserie->setCurrentText(QStringLiteral("oder"));
    CB_Benutzer->setCurrentText(QStringLiteral("oder"));
    CB_Sort1->setCurrentIndex(0);
    CB_Sort2->setCurrentIndex(1);
    CB_Sort3->setCurrentIndex(2);
    CB_Sort4->setCurrentIndex(3);

    if (!F_Suchen2)
        F_Suchen2 = this;
}

TF_Suchen2::~TF_Suchen2()
{
    if (F_Suchen2 == this)
        F_Suchen2 = nullptr;
}

QList<QGroupBox *> TF_Suchen2::criteriaPanels() const
{
    return { P_Stichworte, P_Bildname, P_Bildserie, P_Datum, P_XML, P_SQL, P_Sortierung,
        P_Benutzer, P_Importdate, P_Changedate };
}

bool TF_Suchen2::PanelExpanded(const QGroupBox *Panel)
{
    return Panel->isChecked();
}

void TF_Suchen2::SetPanelExpanded(QGroupBox *Panel, bool Expanded)
{
    Panel->setChecked(Expanded);
    if (QWidget *c = content(Panel))
        c->setVisible(Expanded);
    AdjustHeight();
}

std::pair<QDate, QDate> TF_Suchen2::QuickDateRange(int Button, const QDate &Today)
{
    switch (Button) {
    case 1:
        return { Today.addDays(-1), Today.addDays(-1) };
    case 2:
        return { Today.addDays(-7), Today };
    case 3:
        return { Today.addMonths(-1), Today };
    case 4:
        return { Today.addMonths(-12), Today };
    default:
        return { Today, Today };
    }
}

void TF_Suchen2::applySqlRight()
{
    const bool allowed = CurrentSession && CurrentSession->User_Allow_Setup;
    P_SQL->setVisible(allowed);
}

SearchDialogInput TF_Suchen2::Input() const
{
    SearchDialogInput in;
    in.keywords = { PanelExpanded(P_Stichworte), E_Stichworte->text(), linkAnd(CB_Stichworte) };
    in.name = { PanelExpanded(P_Bildname), E_Bildname->text(), linkAnd(CB_BildName) };
    in.series = { PanelExpanded(P_Bildserie), E_Bildserie->text(), linkAnd(CB_Bildserie) };
    in.user = { PanelExpanded(P_Benutzer), E_Benutzer->text(), linkAnd(CB_Benutzer) };
    in.pictureDate = { PanelExpanded(P_Datum), DTP_von->date(), DTP_bis->date() };
    in.importDate = { PanelExpanded(P_Importdate), DTP_Ivon->date(), DTP_Ibis->date() };
    in.changeDate = { PanelExpanded(P_Changedate), DTP_Cvon->date(), DTP_Cbis->date() };
    in.sqlAllowed = CurrentSession && CurrentSession->User_Allow_Setup;
    in.sqlExpanded = PanelExpanded(P_SQL);
    in.sql = M_SQL->toPlainText();
    in.sortExpanded = PanelExpanded(P_Sortierung);
    in.sort = { CB_Sort1->currentIndex(), CB_Sort2->currentIndex(), CB_Sort3->currentIndex(),
        CB_Sort4->currentIndex() };
    in.useQuality = CurrentSession && CurrentSession->UseQualityMarks();
    in.quality = CurrentSession ? CurrentSession->SearchQuality() : 1;
    return in;
}

void TF_Suchen2::A_SuchenExecute()
{
    if (!DM || !CurrentSession)
        return;
    const SearchDialogStatement statement = BuildSearchDialogStatement(Input());
    if (statement.refused) {
        dialogs::MessageDlg(
            statement.refusal, dialogs::MsgType::Warning, dialogs::Buttons::Ok, this);
        return;
    }
    m_lastWhereClause = statement.lastWhereClause;

    db::Dataset &result = DM->IBDS_SuchBilder;
    result.close();
    result.setSelectSql(statement.lines);
    SetSessionVisibilityParams(result);
    // The result is opened beside the current mode first: a search without hits leaves the
    // browser as it was.
    try {
        const db::Dataset::EventBlocker quiet(&result,
            { db::Dataset::AfterOpen, db::Dataset::BeforeScroll, db::Dataset::AfterScroll });
        result.open();
    } catch (const db::DatabaseError &e) {
        result.close();
        dialogs::MessageDlg(e.message().isEmpty() ? QString::fromUtf8(e.what()) : e.message(),
            dialogs::MsgType::Error, dialogs::Buttons::Ok, this);
        CurrentSession->A_ModeStandByExecute();
        return;
    }
    say(1, QStringLiteral("[M05 0001] Suche gestartet"));

    if (result.isEmpty()) {
        result.close();
        say(2, QStringLiteral("[M05 0002] Keine Bilder gefunden"));
        dialogs::MessageDlg(QStringLiteral("Es wurden keine Dokumente / Bilder gefunden"),
            dialogs::MsgType::Information, dialogs::Buttons::Ok, this);
        return;
    }

    CurrentSession->ClosePicDatasets(&result);
    CurrentSession->EnterSearchMode();
    DM->DS_AlleBilder.setDataset(&result);
    // Closing the other datasets closed the current picture's details; the open's own handler
    // (held back above) brings them back now that the result is on show.
    DM->IBDS_AlleBilderAfterOpen(&result);
    result.first(); // the after-scroll handler shows the first picture
    int count = 0;
    try {
        count = DM->QueryCountRecords(result);
        SB_Suche->showMessage(QStringLiteral("%1 Treffer").arg(count));
    } catch (const db::DatabaseError &e) {
        // The pictures are shown; only their number is missing. The server's reason goes to
        // the log, the user reads German.
        count = result.recordCount();
        say(0,
            QStringLiteral("[E05 xxxx] Trefferzahl nicht ermittelt: ")
                + (e.message().isEmpty() ? QString::fromUtf8(e.what()) : e.message()));
        SB_Suche->showMessage(QStringLiteral("Trefferzahl unbekannt"));
        dialogs::MessageDlg(QStringLiteral("Die Bilder wurden gefunden, ihre Anzahl kann aber "
                                           "nicht ermittelt werden."),
            dialogs::MsgType::Warning, dialogs::Buttons::Ok, this);
    }
    CurrentSession->SetPictureCount(result, count);
    say(2,
        QStringLiteral("[M05 0005] ") + QString::number(count)
            + QStringLiteral(" Bilder gefunden"));
    CurrentSession->ShowGalleryAfterSearch();
}

void TF_Suchen2::A_EmptyExecute()
{
    for (QLineEdit *edit : { E_Stichworte, E_Bildname, E_Bildserie, E_Benutzer })
        edit->clear();
    M_SQL->clear();
    for (QComboBox *link : { CB_Stichworte, CB_BildName, CB_Bildserie, CB_Benutzer })
        link->setCurrentText(QStringLiteral("oder"));
    for (QDateEdit *date : { DTP_von, DTP_bis, DTP_Ivon, DTP_Ibis, DTP_Cvon, DTP_Cbis })
        date->setDate(QDate::currentDate());
    CB_Sort1->setCurrentIndex(0);
    CB_Sort2->setCurrentIndex(1);
    CB_Sort3->setCurrentIndex(2);
    CB_Sort4->setCurrentIndex(3);
    for (QGroupBox *panel : criteriaPanels())
        SetPanelExpanded(panel, panel == P_Stichworte);
}

void TF_Suchen2::A_CloseExecute()
{
    close();
}

void TF_Suchen2::A_HelpExecute()
{
    if (CurrentSession)
        CurrentSession->A_HelpExecute();
}

void TF_Suchen2::Button2Click()
{
    M_SQL->setPlainText(m_lastWhereClause.join(QLatin1Char('\n')));
}

void TF_Suchen2::AdjustHeight()
{
    // The window is as high as its shown parts ask for: bars, the panels (rolled out or not), the
    // hint strip. The hints are taken afresh: a panel rolled out before the window was ever laid
    // out (the keywords panel at creation) still has the cached hint of a bare title bar, and a
    // window that small squeezes the panel's edit to nothing.
    for (QGroupBox *panel : criteriaPanels()) {
        if (QWidget *c = content(panel))
            c->updateGeometry();
        if (QLayout *l = panel->layout())
            l->invalidate();
        panel->updateGeometry();
    }
    QScrollArea *scroll = ui->SA_Panels;
    QWidget *panels = ui->W_Panels;
    panels->layout()->invalidate();
    panels->updateGeometry();
    const auto relayout = [this] {
        ui->HintText1->updateGeometry();
        centralWidget()->layout()->invalidate();
        centralWidget()->updateGeometry();
        layout()->invalidate();
    };
    // The panels' area shows them all, unless the window would then not fit into the screen's
    // free area: then it keeps to that and its panels scroll.
    const int needed = panels->sizeHint().height();
    scroll->setFixedHeight(needed);
    scroll->setMinimumWidth(panels->minimumSizeHint().width());
    relayout();
    int wanted = sizeHint().height();
    const QScreen *where = screen();
    const QRect free = where ? where->availableGeometry() : QRect();
    // The frame is known once the window is on the screen; before, a title bar's worth is kept.
    int frame = frameGeometry().height() - height();
    if (frame <= 0)
        frame = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this)
            + 2 * style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    const int room = free.height() - frame;
    if (free.isValid() && wanted > room) {
        const int shown = std::max(needed - (wanted - room), 0);
        scroll->setFixedHeight(shown);
        scroll->setMinimumWidth(panels->minimumSizeHint().width()
            + style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroll));
        relayout();
        wanted = sizeHint().height();
    }
    setFixedHeight(wanted);
    // A window that grew past the screen's bottom edge moves up until it fits.
    if (free.isValid() && isVisible()) {
        const QRect outer = frameGeometry();
        if (outer.bottom() > free.bottom())
            move(pos().x(), std::max(free.top(), free.bottom() + 1 - outer.height()));
    }
}

void TF_Suchen2::restorePanelStates()
{
    const QString file = FormPlacementFile();
    if (file.isEmpty())
        return;
    const IniFile ini(file);
    for (const char *name : kStoredPanels) {
        auto *panel = findChild<QGroupBox *>(QString::fromLatin1(name));
        if (panel && ini.valueExists(kSection, QString::fromLatin1(name)))
            SetPanelExpanded(
                panel, ini.readBool(kSection, QString::fromLatin1(name), PanelExpanded(panel)));
    }
}

void TF_Suchen2::savePanelStates()
{
    const QString file = FormPlacementFile();
    if (file.isEmpty())
        return;
    IniFile ini(file);
    for (const char *name : kStoredPanels) {
        if (auto *panel = findChild<QGroupBox *>(QString::fromLatin1(name)))
            ini.writeBool(kSection, QString::fromLatin1(name), PanelExpanded(panel));
    }
}

void TF_Suchen2::FormShow()
{
    RestoreFormPlacement(this, kSection, Placement::PositionOnly);
    restorePanelStates();
    applySqlRight();
    P_XML->setVisible(false);
    AdjustHeight();
    if (CurrentSession)
        say(2, QStringLiteral("[M05 0003] Formular Bilder Suchen geöffnet"));
}

void TF_Suchen2::FormHide()
{
    SaveFormPlacement(this, kSection, Placement::PositionOnly);
    savePanelStates();
    if (CurrentSession)
        say(2, QStringLiteral("[M05 0004] Formular Bilder Suchen geschlossen"));
}

void TF_Suchen2::FormActivate()
{
    if (CurrentSession)
        CurrentSession->LastActiveForm = this;
}

void TF_Suchen2::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!event->spontaneous())
        guardedAction([this] { FormShow(); });
}

void TF_Suchen2::hideEvent(QHideEvent *event)
{
    QMainWindow::hideEvent(event);
    if (!event->spontaneous())
        guardedAction([this] { FormHide(); });
}

void TF_Suchen2::closeEvent(QCloseEvent *event)
{
    QMainWindow::closeEvent(event);
    // Closed by the user without a search after "Modus: Bildsuche" emptied the browser: no
    // result is on show and none comes from here. The browser goes to standby, as after a quick
    // search without hits, so that no mode stays marked for rows that are not there.
    if (event->isAccepted() && CurrentSession && DM && CurrentSession->DatasetMode == 3
        && !DM->IBDS_SuchBilder.active())
        guardedAction([] { CurrentSession->A_ModeStandByExecute(); });
}

void TF_Suchen2::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
}
