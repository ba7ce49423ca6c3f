#include "keywords/keywordindex.h"

#include "database/columntext.h"
#include "database/tdm.h"
#include "platform/codepage.h"
#include "platform/db/databaseerror.h"
#include "platform/db/query.h"
#include "platform/log/log.h"
#include "session/session.h"

#include <QPointer>
#include <QSet>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

bool blankPiece(const QString &piece)
{
    for (const QChar c : piece) {
        if (!c.isSpace() && c.unicode() >= 32)
            return false;
    }
    return true;
}

// The words of a text as the index stores them: blank pieces left out, long ones cut to the
// column's 50 characters in the list too (the stale-link test looks at the cut pieces).
QStringList indexWords(QStringList &pieces)
{
    QStringList words;
    for (QString &piece : pieces) {
        if (blankPiece(piece))
            continue;
        if (piece.size() > 50)
            piece.truncate(50);
        words << piece;
    }
    return words;
}

bool refusedAsDuplicate(const db::DatabaseError &e)
{
    return e.gdscode() == db::gds::unique_key_violation || e.gdscode() == db::gds::no_dup;
}

// The index code's own statements and the session's word map, owned by the data module so that
// they go with its connection.
class IndexSession : public QObject
{
public:
    explicit IndexSession(TDM &dm)
        : QObject(&dm)
        , m_dm(dm)
        , m_insertLink(&dm.DB_Bild, &dm.T_Bild, this)
        , m_deleteLink(&dm.DB_Bild, &dm.T_Bild, this)
        , m_insertWord(&dm.DB_Bild, &dm.T_Bild, this)
        , m_wordExists(&dm.DB_Bild, &dm.T_Bild, this)
        , m_insertLinks(&dm.DB_Bild, &dm.T_Bild, this)
        , m_findWord(&dm.DB_Bild, &dm.T_Bild, this)
        , m_danglingLinks(&dm.DB_Bild, &dm.T_Bild, this)
        , m_mergeLinks(&dm.DB_Bild, &dm.T_Bild, this)
        , m_dropLinks(&dm.DB_Bild, &dm.T_Bild, this)
        , m_dropWord(&dm.DB_Bild, &dm.T_Bild, this)
    {
        setObjectName(QStringLiteral("KeywordIndexSession"));
        m_insertLink.setSql(QStringLiteral(
            "insert into Bild_2_SWI (B2S_BID, B2S_SWIID) values (:B2S_BID, :B2S_SWIID)"));
        m_deleteLink.setSql(QStringLiteral(
            "delete from BILD_2_SWI where B2S_BID = :B2S_BID and B2S_SWIID = :B2S_SWIID"));
        m_insertWord.setSql(QStringLiteral(
            "insert into STICHWORTINDEX (SWI_ID, SWI_USER, SWI_WORT, SWI_COUNT) values "
            "(gen_id(SWI_ID_GEN, 1), :SWI_USER, :SWI_WORT, null) returning SWI_ID"));
        m_wordExists.setSql(
            QStringLiteral("select count(*) from STICHWORTINDEX where SWI_ID = :SWI_ID"));
        m_insertLinks.setSql(insertLinksSql());
        m_findWord.setSql(QStringLiteral(
            "select min(SWI_ID) from STICHWORTINDEX where SWI_WORT = :SWI_WORT"));
        m_danglingLinks.setSql(QStringLiteral(
            "select B2S_SWIID from BILD_2_SWI left join STICHWORTINDEX on SWI_ID = B2S_SWIID "
            "where B2S_BID = :B2S_BID and SWI_ID is null"));
        m_mergeLinks.setSql(QStringLiteral(
            "insert into BILD_2_SWI (B2S_BID, B2S_SWIID) select L.B2S_BID, cast(:First as "
            "integer) from BILD_2_SWI L where L.B2S_SWIID = :Row and not exists (select 1 from "
            "BILD_2_SWI K where K.B2S_BID = L.B2S_BID and K.B2S_SWIID = :First)"));
        m_dropLinks.setSql(QStringLiteral("delete from BILD_2_SWI where B2S_SWIID = :Row"));
        m_dropWord.setSql(QStringLiteral("delete from STICHWORTINDEX where SWI_ID = :Row"));
        // The map describes the rows of one opening of the list.
        const auto forget = [this] { m_wordsValid = false; };
        connect(&dm.IBDS_Stichwortindex, &db::Dataset::afterOpen, this, forget);
        connect(&dm.IBDS_Stichwortindex, &db::Dataset::afterClose, this, forget);
    }

    static IndexSession &of(TDM &dm)
    {
        auto *s = dm.findChild<IndexSession *>(
            QStringLiteral("KeywordIndexSession"), Qt::FindDirectChildrenOnly);
        return s ? *s : *new IndexSession(dm);
    }

    KeywordWordMap &words()
    {
        db::Dataset &list = m_dm.IBDS_Stichwortindex;
        if (!list.active()) {
            say(2, QStringLiteral("[M01 0118] Stichwortindex öffnen"));
            OpenKeywordWordList(false);
        }
        if (!m_wordsValid) {
            m_words.build(list);
            m_wordsValid = true;
        }
        return m_words;
    }

    // Inserts a link; a link the unique index refuses exists already, which is all it asked for.
    void insertLink(int picture, int word)
    {
        m_insertLink.paramByName(QStringLiteral("B2S_BID")).setInteger(picture);
        m_insertLink.paramByName(QStringLiteral("B2S_SWIID")).setInteger(word);
        try {
            m_insertLink.execQuery();
        } catch (const db::DatabaseError &e) {
            if (!refusedAsDuplicate(e))
                throw;
        }
    }

    // Inserts LinkBatch links (picture, word) in one statement. Returns false, having inserted
    // none of them, when the unique index refused one: the caller then inserts them one by one.
    bool insertLinkBatch(const std::pair<int, int> *links)
    {
        db::Params &params = m_insertLinks.params();
        for (int i = 0; i < LinkBatch; ++i) {
            params[2 * i].setInteger(links[i].first);
            params[2 * i + 1].setInteger(links[i].second);
        }
        try {
            m_insertLinks.execQuery();
        } catch (const db::DatabaseError &e) {
            if (!refusedAsDuplicate(e))
                throw;
            return false; // the failed statement left nothing behind
        }
        return true;
    }

    static constexpr int LinkBatch = 256;

    void deleteLink(int picture, int word)
    {
        m_deleteLink.paramByName(QStringLiteral("B2S_BID")).setInteger(picture);
        m_deleteLink.paramByName(QStringLiteral("B2S_SWIID")).setInteger(word);
        m_deleteLink.execQuery();
    }

    // Moves the links of a word's second row to its first and removes the second row (the
    // delete trigger takes it with its last link; a row without links goes by the delete).
    void mergeWordRow(int row, int first)
    {
        m_mergeLinks.paramByName(QStringLiteral("Row")).setInteger(row);
        m_mergeLinks.paramByName(QStringLiteral("First")).setInteger(first);
        m_mergeLinks.execQuery();
        m_dropLinks.paramByName(QStringLiteral("Row")).setInteger(row);
        m_dropLinks.execQuery();
        m_dropWord.paramByName(QStringLiteral("Row")).setInteger(row);
        m_dropWord.execQuery();
        if (m_wordsValid)
            m_wordsValid = false; // the list's map may name the row that is gone
    }

    bool wordExists(int word)
    {
        m_wordExists.paramByName(QStringLiteral("SWI_ID")).setInteger(word);
        m_wordExists.execQuery();
        const bool exists = !m_wordExists.eof() && m_wordExists.field(0).asInteger() > 0;
        m_wordExists.close();
        return exists;
    }

    // The delete trigger removes a word with its last link. A word the map still knew would
    // otherwise be linked again under the id of a row that no longer exists, and vanish from
    // the word list for good.
    void wordMayBeGone(int word, const QString &text)
    {
        if (m_wordsValid && m_words.find(text) == word && !wordExists(word))
            m_words.remove(text, word);
    }

    // A word row of the rebuild, inserted without the word list (it is read again afterwards).
    int insertWordRow(const QString &word, const QString &sessionId)
    {
        m_insertWord.paramByName(QStringLiteral("SWI_USER")).setString(sessionId);
        m_insertWord.paramByName(QStringLiteral("SWI_WORT")).setBytes(KeywordWordMap::key(word));
        m_insertWord.execQuery();
        const int id = m_insertWord.field(0).asInteger();
        m_insertWord.close();
        return id;
    }

    // The word's row as the catalogue holds it now (the lowest id where another workstation
    // has put it twice), or -1.
    int findWordRow(const QString &word)
    {
        m_findWord.paramByName(QStringLiteral("SWI_WORT")).setBytes(KeywordWordMap::key(word));
        m_findWord.execQuery();
        const db::Field id = m_findWord.field(0);
        const int found = id.isNull() ? -1 : id.asInteger();
        m_findWord.close();
        return found;
    }

    // A word the session's list does not know: another workstation (or a picture this user
    // cannot see) may have put it into the index since the list was read, so the catalogue is
    // asked before a row is added. Runs in the transaction that links it, right before.
    int findOrInsertWord(const QString &word, const QString &sessionId)
    {
        const int id = findWordRow(word);
        if (id < 0)
            return insertWordThroughList(word, sessionId);
        m_words.add(word, id);
        return id;
    }

    // Links of the picture whose word row is gone: another workstation removed the word's last
    // link (and the trigger the word) after this session's list was read.
    QList<int> danglingLinks(int picture)
    {
        QList<int> ids;
        m_danglingLinks.paramByName(QStringLiteral("B2S_BID")).setInteger(picture);
        for (m_danglingLinks.execQuery(); !m_danglingLinks.eof(); m_danglingLinks.next())
            ids << m_danglingLinks.field(0).asInteger();
        m_danglingLinks.close();
        return ids;
    }

    // A word the list holds no row of: inserted through the list, so an open window shows it.
    int insertWordThroughList(const QString &word, const QString &sessionId)
    {
        db::Dataset &list = m_dm.IBDS_Stichwortindex;
        list.insert();
        list.fieldByName(QStringLiteral("SWI_WORT")).setString(word);
        list.fieldByName(QStringLiteral("SWI_USER")).setString(sessionId);
        list.post();
        const int id = list.fieldByName(QStringLiteral("SWI_ID")).asInteger();
        m_words.add(word, id);
        return id;
    }

private:
    // One statement inserting LinkBatch links: a call into the engine per link costs as much as
    // the insert itself.
    static QString insertLinksSql()
    {
        QString head;
        QString body;
        for (int i = 0; i < LinkBatch; ++i) {
            const QString n = QString::number(i);
            head += QStringLiteral("%1b%2 integer = :b%2, s%2 integer = :s%2")
                        .arg(i == 0 ? QString() : QStringLiteral(", "), n);
            body += QStringLiteral(
                "insert into BILD_2_SWI (B2S_BID, B2S_SWIID) values (:b%1, :s%1); ")
                        .arg(n);
        }
        return QStringLiteral("execute block (") + head + QStringLiteral(") as begin ") + body
            + QStringLiteral("end");
    }

    TDM &m_dm;
    db::Query m_insertLink;
    db::Query m_deleteLink;
    db::Query m_insertWord;
    db::Query m_wordExists;
    db::Query m_insertLinks;
    db::Query m_findWord;
    db::Query m_danglingLinks;
    db::Query m_mergeLinks;
    db::Query m_dropLinks;
    db::Query m_dropWord;
    KeywordWordMap m_words;
    bool m_wordsValid = false;
};

// The session id as the word rows carry it: the workstation's name and the login, cut to what
// SWI_USER holds (a long host name would otherwise keep every keyword from being indexed).
QString sessionId()
{
    if (!CurrentSession)
        return QString();
    return FitColumnText(CurrentSession->SessionID,
        { QStringLiteral("STICHWORTINDEX"), QStringLiteral("SWI_USER") });
}

// The picture that the stale-link pass of a post may look at: the links dataset walks the
// current row of its master, which every caller places on the posted picture. A master resting
// on another picture would have that picture's links deleted, so it counts as no master.
bool masterOnPicture(db::Dataset &links, int BildID)
{
    db::DataSource *master = links.dataSource();
    db::Dataset *pictures = master ? master->dataset() : nullptr;
    if (!pictures || !pictures->active())
        return false;
    const db::Field id = pictures->findField(QStringLiteral("B_ID"));
    return !id.isValid() || pictures->isEmpty() || id.asInteger() == BildID;
}

} // namespace

QByteArray KeywordWordMap::key(const QString &word)
{
    return codepage::toAnsi(word);
}

void KeywordWordMap::build(db::Dataset &words)
{
    m_ids.clear();
    words.fetchAll();
    const int wordField = words.fieldIndex(QStringLiteral("SWI_WORT"));
    const int idField = words.fieldIndex(QStringLiteral("SWI_ID"));
    const int rows = words.recordCount();
    m_ids.reserve(rows);
    for (int row = 0; row < rows; ++row) {
        const QVariant word = words.valueAt(row, wordField);
        if (word.isNull())
            continue; // an empty word is stored as null and never looked up
        const QByteArray k = key(word.toString());
        if (!m_ids.contains(k))
            m_ids.insert(k, words.valueAt(row, idField).toInt());
    }
}

void KeywordWordMap::add(const QString &word, int id)
{
    const QByteArray k = key(word);
    if (!m_ids.contains(k))
        m_ids.insert(k, id);
}

void KeywordWordMap::remove(const QString &word, int id)
{
    const auto it = m_ids.constFind(key(word));
    if (it != m_ids.cend() && it.value() == id)
        m_ids.erase(it);
}

KeywordWordMap &SessionKeywordWords()
{
    return IndexSession::of(*DM).words();
}

namespace {

// Splits at every single separator character (so adjacent ones give empty pieces, and the text
// before the first and after the last separator are pieces too). A line end is a separator in
// either form: keyword text written on Windows (or read from a file written there) ends its
// lines with CR LF, and "Meer" and "Meer\r" are one word. A loop over the characters: a full
// rebuild splits every text of the catalogue.
QStringList splitPieces(const QString &text)
{
    QStringList pieces;
    const QChar *const begin = text.constData();
    const qsizetype n = text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        switch (begin[i].unicode()) {
        case u' ':
        case u',':
        case u';':
        case u'\r':
        case u'\n':
        case u'.':
            pieces.append(QString(begin + start, i - start));
            start = i + 1;
            break;
        default:
            break;
        }
    }
    pieces.append(QString(begin + start, n - start));
    return pieces;
}

} // namespace

QStringList KeywordIndexPieces(const QString &stichworte)
{
    // Of a document the words are in what it says, not in how it is written: a line end kept
    // as "&#xd;" or an "&amp;" in the code would otherwise give words like "Stadt&#xd".
    if (std::optional<QString> content = XmlKeywordTextContent(stichworte))
        return splitPieces(*content);
    return splitPieces(stichworte);
}

QStringList KeywordIndexWords(QStringList &pieces)
{
    return indexWords(pieces);
}

QString KeywordIndexRemainingText(const QStringList &pieces)
{
    return pieces.join(QLatin1Char('\n'));
}

// A link stays while its word is part of the remaining text; a word that is the beginning of a
// longer remaining word counts as part of it too.
bool KeywordLinkIsStale(const QString &remaining, const QString &word)
{
    return !remaining.contains(word);
}

void SetSessionVisibilityParams(db::Dataset &dataset)
{
    QString user;
    QString access = QStringLiteral("Y");
    int userId = -1;
    if (CurrentSession && !CurrentSession->User_Name.isEmpty()) {
        user = CurrentSession->User_Name.toUpper();
        const bool viewAll = CurrentSession->User_Allow_ViewAll || user == QLatin1String("SYSDBA");
        access = viewAll ? QStringLiteral("Y") : QStringLiteral("N");
        userId = CurrentSession->User_ID;
    } else if (DM) {
        // Tools that run without a session (catalogue creation, tests) act as the connected user
        // with every right.
        user = DM->DB_Bild.userName().toUpper();
    }
    dataset.paramByName(QStringLiteral("User")).setString(user);
    dataset.paramByName(QStringLiteral("Access")).setString(access);
    dataset.paramByName(QStringLiteral("UserID")).setInteger(userId);
}

void OpenKeywordWordList(bool reopen)
{
    db::Dataset &list = DM->IBDS_Stichwortindex;
    if (reopen)
        list.close();
    if (list.active())
        return;
    SetSessionVisibilityParams(list);
    list.open();
}

void AddStichwortIndex(const QString &stichworte, int BildID)
{
    TDM &dm = *DM;
    IndexSession &session = IndexSession::of(dm);
    KeywordWordMap &known = session.words();

    QStringList pieces = KeywordIndexPieces(stichworte);
    say(2,
        QStringLiteral("[M01 0119] Stichworte einfügen. Anzahl: ")
            + QString::number(pieces.size()));
    const QStringList words = indexWords(pieces);

    // The links the picture has already; they need no insert (each one would be refused).
    db::Dataset &links = dm.IBDS_B2Swi_SelectBild;
    const bool ownLinks = masterOnPicture(links, BildID);
    QSet<int> linked;
    if (ownLinks) {
        // The links as the catalogue holds them now: the detail keeps what it read while its
        // master rests on the picture, and an earlier post (here or at another workstation)
        // has changed them since. Read again here only, not on every move of the master.
        {
            const db::Dataset::EventBlocker quiet(&links,
                { db::Dataset::BeforeClose, db::Dataset::AfterClose, db::Dataset::BeforeOpen,
                    db::Dataset::AfterOpen });
            if (links.active())
                links.reopen();
            else
                links.open();
        }
        links.fetchAll();
        const int idField = links.fieldIndex(QStringLiteral("B2S_SWIID"));
        for (int row = 0; row < links.recordCount(); ++row)
            linked.insert(links.valueAt(row, idField).toInt());
    }

    QHash<int, QString> wordOf;
    for (const QString &word : words) {
        int id = known.find(word);
        if (id < 0)
            id = session.findOrInsertWord(word, sessionId());
        wordOf.insert(id, word);
        say(2, QStringLiteral("[M01 0120] B2Swi Eintrag erzeugen"));
        if (linked.contains(id))
            continue;
        session.insertLink(BildID, id);
        linked.insert(id);
    }
    // A word the session knew may have lost its row at another workstation meanwhile: its link
    // goes to the row the catalogue holds for the word now.
    for (const int gone : session.danglingLinks(BildID)) {
        session.deleteLink(BildID, gone);
        const auto word = wordOf.constFind(gone);
        if (word == wordOf.cend())
            continue; // a stale link of a word the text no longer has
        known.remove(*word, gone);
        const int id = session.findOrInsertWord(*word, sessionId());
        session.insertLink(BildID, id);
        linked.remove(gone);
        linked.insert(id);
    }

    if (ownLinks) {
        say(2, QStringLiteral("[M01 0121] Entfernte Stichworteinträge löschen"));
        const QString remaining = KeywordIndexRemainingText(pieces);
        links.first();
        while (!links.eof()) {
            const QString word = links.fieldByName(QStringLiteral("SWI_WORT")).asString();
            if (KeywordLinkIsStale(remaining, word)) {
                const int id = links.fieldByName(QStringLiteral("B2S_SWIID")).asInteger();
                links.deleteRecord(); // the next row becomes current
                session.wordMayBeGone(id, word);
            } else {
                links.next();
            }
        }
    }
    dm.T_Bild.commitRetaining();
}

namespace {

// The links a rebuild inserts, gathered in picture order and inserted in batches. Picture order
// keeps the unique index and the one on the picture column growing at their ends; the index on
// the word column takes them at random places, which the page cache holds well enough as long as
// commits are rare (each one writes every page it changed).
class PendingLinks
{
public:
    explicit PendingLinks(IndexSession &session)
        : m_session(session)
    {
        m_links.reserve(IndexSession::LinkBatch);
    }

    void add(int picture, int word)
    {
        m_links.push_back({ picture, word });
        if (m_links.size() == IndexSession::LinkBatch)
            insert();
    }
    size_t size() const { return m_links.size(); }

    void insert()
    {
        if (m_links.size() == IndexSession::LinkBatch
            && m_session.insertLinkBatch(m_links.data())) {
            m_links.clear();
            return;
        }
        for (const auto &[picture, word] : m_links)
            m_session.insertLink(picture, word);
        m_links.clear();
    }

private:
    IndexSession &m_session;
    std::vector<std::pair<int, int>> m_links; // picture, word
};

} // namespace

int RebuildKeywordIndex(const std::function<void(int done)> &progress)
{
    TDM &dm = *DM;
    IndexSession &session = IndexSession::of(dm);
    const QString user = sessionId();

    // Every word with its text (for the stale test of the links read below), and the words the
    // session sees, as a fresh opening of the word list would hold them; among rows of the same
    // word the first counts.
    db::Query wordRows(&dm.DB_Bild, &dm.T_Bild);
    wordRows.setSql(QStringList { QStringLiteral("select SWI_ID, SWI_WORT,"),
        QStringLiteral("case when (:Access = 'Y') or exists (select 1 from BILD_2_SWI join "
                       "BILDER on B2S_BID = B_ID where B2S_SWIID = SWI_ID and"),
        QStringLiteral("((B_CREATEUSER = :User) or (B_USERGROUP_ID in (select U2G_GROUP_ID "
                       "from USER_2_GROUPS where U2G_USER_ID=:UserID))))"),
        QStringLiteral("then 1 else 0 end"), QStringLiteral("from STICHWORTINDEX order by SWI_ID") });
    {
        // The visibility parameters exactly as the word list gets them.
        db::Dataset &list = dm.IBDS_Stichwortindex;
        SetSessionVisibilityParams(list);
        for (const QString &name :
            { QStringLiteral("User"), QStringLiteral("Access"), QStringLiteral("UserID") })
            wordRows.paramByName(name).setValue(list.paramByName(name).value());
    }
    // Every word of the index, whoever can see it: a word new to the session may stand there
    // already (linked to pictures of others, or put twice by two workstations at once). A word
    // standing in several rows is merged into its first row.
    KeywordWordMap known;
    KeywordWordMap every;
    QHash<int, QString> textOf;
    QSet<int> emptyWords; // rows without a text: they exist, and every text contains them
    std::vector<std::pair<int, int>> duplicates; // row, first row of its word
    for (wordRows.open(); !wordRows.eof(); wordRows.next()) {
        int id = wordRows.field(0).asInteger();
        const db::Field word = wordRows.field(1);
        if (word.isNull()) {
            emptyWords.insert(id);
            continue;
        }
        const QString text = word.asString();
        if (const int first = every.find(text); first >= 0) {
            duplicates.emplace_back(id, first);
            id = first;
        } else {
            every.add(text, id);
            textOf.insert(id, text);
        }
        if (wordRows.field(2).asInteger() == 1)
            known.add(text, id);
    }
    wordRows.close();
    for (const auto &[row, first] : duplicates)
        session.mergeWordRow(row, first);

    // Pictures and links in the same order, each read once. The links are read along the
    // unique index: they lie in picture order on their pages (a rebuild and the posts insert
    // them so), which makes that walk a sweep over the table without a sort.
    db::Query pictures(&dm.DB_Bild, &dm.T_Bild);
    pictures.setSql(QStringLiteral("select B_ID, B_KEYWORDS from Bilder order by B_ID"));
    db::Query links(&dm.DB_Bild, &dm.T_Bild);
    links.setSql(QStringLiteral(
        "select B2S_BID, B2S_SWIID from BILD_2_SWI order by B2S_BID, B2S_SWIID"));
    pictures.open();
    links.open();

    PendingLinks pending(session);
    std::vector<int> own;
    QSet<int> linked;
    int done = 0;
    while (!pictures.eof()) {
        const int picture = pictures.field(0).asInteger();
        own.clear();
        while (!links.eof() && links.field(0).asInteger() <= picture) {
            if (links.field(0).asInteger() == picture)
                own.push_back(links.field(1).asInteger());
            links.next();
        }

        const db::Field text = pictures.field(1);
        if (!text.isNull()) {
            QStringList pieces = KeywordIndexPieces(text.asString());
            const QStringList words = indexWords(pieces);
            linked = QSet<int>(own.begin(), own.end());
            for (const QString &word : words) {
                int id = known.find(word);
                if (id < 0) {
                    id = every.find(word);
                    if (id < 0) {
                        id = session.insertWordRow(word, user);
                        every.add(word, id);
                        textOf.insert(id, word);
                    }
                    known.add(word, id);
                }
                if (linked.contains(id))
                    continue;
                pending.add(picture, id);
                linked.insert(id);
            }
            const QString remaining = KeywordIndexRemainingText(pieces);
            for (const int word : own) {
                // A link whose word row is gone goes, as a post removes it.
                const bool gone = !textOf.contains(word) && !emptyWords.contains(word);
                const QString wordText = gone ? QString() : textOf.value(word);
                if (!gone && !KeywordLinkIsStale(remaining, wordText))
                    continue;
                // The delete trigger counts the word's links: the earlier pictures' links
                // must be there, as they are when every picture is posted in turn.
                if (pending.size() > 0)
                    pending.insert();
                session.deleteLink(picture, word);
                if (every.find(wordText) == word && !session.wordExists(word)) {
                    known.remove(wordText, word);
                    every.remove(wordText, word);
                }
            }
        }

        ++done;
        if (done % KeywordRebuildBlock == 0) {
            pending.insert();
            dm.T_Bild.commitRetaining();
        }
        if (progress && done % KeywordRebuildProgressStep == 0)
            progress(done);
        pictures.next();
    }
    pictures.close();
    links.close();
    pending.insert();
    dm.T_Bild.commitRetaining();
    if (progress)
        progress(done);
    return done;
}
