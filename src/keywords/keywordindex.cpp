#include "keywords/keywordindex.h"

#include "database/tdm.h"
#include "mainwindow/tf_main.h"

#include <QRegularExpression>

namespace {

bool blankPiece(const QString &piece)
{
    for (const QChar c : piece) {
        if (!c.isSpace() && c.unicode() >= 32)
            return false;
    }
    return true;
}

} // namespace

QStringList KeywordIndexPieces(const QString &stichworte)
{
    static const QRegularExpression markup(
        QStringLiteral("<.+?>"), QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression separator(QStringLiteral("[ ,;\\n\\.]"));
    QString text = stichworte;
    if (IsXmlKeywordText(text))
        text.replace(markup, QStringLiteral(" "));
    return text.split(separator);
}

void SetSessionVisibilityParams(db::Dataset &dataset)
{
    QString user;
    QString access = QStringLiteral("Y");
    int userId = -1;
    if (F_Main && !F_Main->User_Name.isEmpty()) {
        user = F_Main->User_Name.toUpper();
        const bool viewAll = F_Main->User_Allow_ViewAll || user == QLatin1String("SYSDBA");
        access = viewAll ? QStringLiteral("Y") : QStringLiteral("N");
        userId = F_Main->User_ID;
    } else if (DM) {
        // Tools that run without a session (catalogue creation, tests) act as the connected user
        // with every right.
        user = DM->DB_Bild.userName().toUpper();
    }
    dataset.paramByName(QStringLiteral("User")).setString(user);
    dataset.paramByName(QStringLiteral("Access")).setString(access);
    dataset.paramByName(QStringLiteral("UserID")).setInteger(userId);
}

void AddStichwortIndex(const QString &stichworte, int BildID)
{
    TDM &dm = *DM;
    if (!dm.IBDS_Stichwortindex.active()) {
        say(2, QStringLiteral("[M01 0118] Stichwortindex öffnen"));
        SetSessionVisibilityParams(dm.IBDS_Stichwortindex);
        dm.IBDS_Stichwortindex.open();
    }

    QStringList pieces = KeywordIndexPieces(stichworte);
    if (!dm.IBDS_B2Swi.active())
        dm.IBDS_B2Swi.open();
    say(2,
        QStringLiteral("[M01 0119] Stichworte einfügen. Anzahl: ")
            + QString::number(pieces.size()));

    const QString sessionId = F_Main ? F_Main->SessionID : QString();
    for (QString &piece : pieces) {
        if (blankPiece(piece))
            continue;
        if (piece.size() > 50)
            piece.truncate(50);
        if (!dm.IBDS_Stichwortindex.locate(QStringLiteral("SWI_WORT"), piece)) {
            dm.IBDS_Stichwortindex.insert();
            dm.IBDS_Stichwortindex.fieldByName(QStringLiteral("SWI_WORT")).setString(piece);
            dm.IBDS_Stichwortindex.fieldByName(QStringLiteral("SWI_USER")).setString(sessionId);
            dm.IBDS_Stichwortindex.post();
        }
        say(2, QStringLiteral("[M01 0120] B2Swi Eintrag erzeugen"));
        try {
            if (!dm.IBDS_B2Swi_SelectBild.active())
                dm.IBDS_B2Swi_SelectBild.open();
            dm.IBDS_B2Swi.insert();
            dm.IBDS_B2Swi.fieldByName(QStringLiteral("B2S_BID")).setInteger(BildID);
            dm.IBDS_B2Swi.fieldByName(QStringLiteral("B2S_SWIID"))
                .setInteger(
                    dm.IBDS_Stichwortindex.fieldByName(QStringLiteral("SWI_ID")).asInteger());
            dm.IBDS_B2Swi.post();
        } catch (...) {
            // Above all the unique index refusing a link that exists already: nothing to do.
            try {
                if (dm.IBDS_B2Swi.state() == db::Dataset::Insert)
                    dm.IBDS_B2Swi.cancel();
            } catch (...) { }
        }
    }

    db::Dataset &links = dm.IBDS_B2Swi_SelectBild;
    db::DataSource *master = links.dataSource();
    if (master && master->dataset() && master->dataset()->active()) {
        say(2, QStringLiteral("[M01 0121] Entfernte Stichworteinträge löschen"));
        if (!links.active())
            links.open();
        const QString remaining = pieces.join(QLatin1Char('\n'));
        links.first();
        while (!links.eof()) {
            const QString word = links.fieldByName(QStringLiteral("SWI_WORT")).asString();
            if (!remaining.contains(word))
                links.deleteRecord(); // the next row becomes current
            else
                links.next();
        }
    }
    dm.T_Bild.commitRetaining();
}
