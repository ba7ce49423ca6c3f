#pragma once

#include "metadata/keywordtext.h" // IsXmlKeywordText, used with the index pieces

#include <QString>
#include <QStringList>

namespace db {
class Dataset;
}

// The keyword index of one picture: the words of its keyword text go into STICHWORTINDEX and
// are linked to the picture in BILD_2_SWI; links of words the text no longer holds are removed.
// Runs on the data module's index datasets with the session's visibility parameters.
void AddStichwortIndex(const QString &stichworte, int BildID);

// The pieces of a keyword text as the index sees them: XML markup replaced by blanks, then split
// at every single blank, comma, semicolon, line feed or full stop (empty pieces included).
QStringList KeywordIndexPieces(const QString &stichworte);

// Sets the visibility parameters User, Access and UserID of a dataset from the session.
void SetSessionVisibilityParams(db::Dataset &dataset);
