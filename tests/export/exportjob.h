#pragma once

#include "export/exportjobs.h"

// One export job for a picture id; 0 x 0 keeps the original size.
inline TBildExportItem ExportJob(int id, int w = 0, int h = 0)
{
    TBildExportItem j;
    j.BildID = id;
    j.Breite = w;
    j.Hoehe = h;
    return j;
}
