#pragma once

#include "platform/datetime.h"

#include <QString>

// Import defaults handed to every import of one file (by value: the import works on its own
// copy). With Use_Edits the import reads them from the main window's defaults panel.
struct TBildKeyWordItem
{
    bool Use_Edits = true;
    TDateTime Datum = 0;
    QString Bildname;
    int Zaehler = 0;
    QString Stichworte;
    int Bildqualitaet = 0;
};
