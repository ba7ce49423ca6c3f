/*
 * Compares the keyword tables with the pictures' texts inside the caller's transaction. It runs
 * four queries in turn on one Query object, closing each before the next SQL is set. Findings pass
 * through say, which counts them and forwards the text to report, so the return value equals the
 * number of report calls. Links are gathered per picture first; the walk over BILDER takes each
 * picture's entry out, and whatever is left belongs to ids with no picture row.
 */
#include "catalogue_check_index.h"

#include "keywords/keywordindex.h"
#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/db/transaction.h"

#include <QHash>
#include <QStringList>

int CheckKeywordIndex(db::Connection &connection, db::Transaction &transaction,
    const std::function<void(const QString &)> &report)
{
    int found = 0;
    const auto say = [&](const QString &text) {
        ++found;
        report(text);
    };
    db::Query q(&connection, &transaction);

    // Null words are left out, so only a word stored in two or more rows is named, together with
    // its count.
    q.setSql(QStringLiteral("select SWI_WORT, count(*) from STICHWORTINDEX where SWI_WORT is not "
                            "null group by SWI_WORT having count(*) > 1"));
    for (q.execQuery(); !q.eof(); q.next())
        say(QStringLiteral("Wort %1-mal im Stichwortindex: %2")
                .arg(q.field(1).asInteger())
                .arg(q.field(0).asString()));
    q.close();

    q.setSql(QStringLiteral("select B2S_BID, B2S_SWIID from BILD_2_SWI left join STICHWORTINDEX "
                            "on SWI_ID = B2S_SWIID where SWI_ID is null order by 1, 2"));
    for (q.execQuery(); !q.eof(); q.next())
        say(QStringLiteral("Bild %1 mit Wort %2, das es nicht gibt")
                .arg(q.field(0).asInteger())
                .arg(q.field(1).asInteger()));
    q.close();

    QHash<int, QStringList> linked;
    // The inner join drops links whose word row is gone; the query above already named those, so
    // they are not checked again here.
    q.setSql(QStringLiteral("select B2S_BID, SWI_WORT from BILD_2_SWI join STICHWORTINDEX on "
                            "SWI_ID = B2S_SWIID"));
    for (q.execQuery(); !q.eof(); q.next())
        linked[q.field(0).asInteger()] << q.field(1).asString();
    q.close();

    q.setSql(QStringLiteral("select B_ID, B_KEYWORDS from BILDER order by B_ID"));
    for (q.execQuery(); !q.eof(); q.next()) {
        const int id = q.field(0).asInteger();
        // The take comes before the null check, so links of a picture with null text leave the map
        // unchecked and are not named as orphans at the end.
        const QStringList links = linked.take(id);
        if (q.field(1).isNull())
            continue;
        // The words and the stale-link rule of the program's own index: the check names only
        // what the program itself would add or remove.
        QStringList pieces = KeywordIndexPieces(q.field(1).asString());
        const QStringList text = KeywordIndexWords(pieces);
        const QString remaining = KeywordIndexRemainingText(pieces);
        for (const QString &word : text) {
            if (!links.contains(word))
                say(QStringLiteral("Bild %1: Wort \"%2\" des Textes nicht verknüpft").arg(id).arg(word));
        }
        for (const QString &word : links) {
            if (KeywordLinkIsStale(remaining, word))
                say(QStringLiteral("Bild %1: verknüpftes Wort \"%2\" steht nicht im Text")
                        .arg(id)
                        .arg(word));
        }
    }
    q.close();
    for (auto it = linked.cbegin(); it != linked.cend(); ++it)
        say(QStringLiteral("Verknüpfungen eines Bildes, das es nicht gibt: %1").arg(it.key()));
    return found;
}
