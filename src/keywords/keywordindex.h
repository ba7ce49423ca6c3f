#pragma once

#include "metadata/keywordtext.h" // IsXmlKeywordText, used with the index pieces

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>

namespace db {
class Dataset;
}
class TDM;

// The keyword index of one picture: the words of its keyword text go into STICHWORTINDEX and
// are linked to the picture in BILD_2_SWI; links of words the text no longer holds are removed.
// Runs on the data module's index datasets with the session's visibility parameters.
void AddStichwortIndex(const QString &stichworte, int BildID);

// Rebuilds the index entries of every picture the way AddStichwortIndex builds those of one, in
// one pass: the pictures and all links are read once, ordered by picture, and merged; a word is
// looked up among all words of the index, and a word that stands in several rows (put there by
// two workstations at once) is first merged into its lowest row. Texts that are null keep their
// links. A
// retaining commit ends every block of pictures. progress gets the number of pictures done every
// KeywordRebuildProgressStep pictures and at the end. Returns the number of pictures read. Words
// without links are left to the caller.
int RebuildKeywordIndex(const std::function<void(int done)> &progress = {});

// Pictures per retaining commit of the rebuild. With forced writes a commit writes every page
// the block changed, and the links of a block touch most pages of the index on their words:
// small blocks would write that index again and again.
inline constexpr int KeywordRebuildBlock = 32768;
// Pictures between two reports of the rebuild's progress.
inline constexpr int KeywordRebuildProgressStep = 1024;

// The pieces of a keyword text as the index sees them: of an XML document its decoded text
// (XmlKeywordTextContent: markup replaced by blanks, entities resolved), then split at every
// single blank, comma, semicolon, carriage return, line feed or full stop (empty pieces
// included).
QStringList KeywordIndexPieces(const QString &stichworte);

// The words the index stores of such pieces: pieces of nothing but blanks and control characters
// left out, longer ones cut to the column's 50 characters (in pieces too, which the stale-link
// test of a post then looks at).
QStringList KeywordIndexWords(QStringList &pieces);

// The text a link of the picture is judged against: the pieces as KeywordIndexWords left them,
// joined by line breaks.
QString KeywordIndexRemainingText(const QStringList &pieces);

// Whether the index removes a picture's link to word: only when the word is no part of the
// remaining text. A word that still stands inside a longer one ("A" in "A2") keeps its link, so
// an edit that lengthens a word does not cost the picture the shorter one. The posts, the full
// rebuild and the catalogue check all judge links by this one rule.
bool KeywordLinkIsStale(const QString &remaining, const QString &word);

// Sets the visibility parameters User, Access and UserID of a dataset from the session.
void SetSessionVisibilityParams(db::Dataset &dataset);

// Opens the data module's word list with the session's parameters (closing it first when
// reopen is set); an open list is otherwise left as it is.
void OpenKeywordWordList(bool reopen);

// The words of a word list by their stored form, for the index code's look-ups: the same answer
// as locating SWI_WORT exactly (case-sensitive, on the text as the catalogue stores it) in the
// rows, in constant time. Where a word stands in several rows, the first row counts.
class KeywordWordMap
{
public:
    // From the rows of an open word list (every row is fetched).
    void build(db::Dataset &words);
    void clear() { m_ids.clear(); }

    // SWI_ID of the word, or -1.
    int find(const QString &word) const { return m_ids.value(key(word), -1); }
    // A word that is known already keeps its first id.
    void add(const QString &word, int id);
    // Forgets the word when it stands for this id (its row is gone).
    void remove(const QString &word, int id);
    qsizetype size() const { return m_ids.size(); }

    // The text as the catalogue stores it.
    static QByteArray key(const QString &word);

private:
    QHash<QByteArray, int> m_ids;
};

// The session's word map, kept current with the data module's word list: built from its rows when
// first asked for after an open (opening the list like AddStichwortIndex when it is closed),
// extended by the words the index code inserts, forgotten when the list closes.
KeywordWordMap &SessionKeywordWords();
