#pragma once

class QCoreApplication;

// Makes Qt's own texts German (file and folder choosers, the edit context menu, button boxes,
// the colour and font dialogs) by loading Qt's German translation "qtbase_de", and makes German
// the default locale, so dates and numbers read German whatever the environment's language is.
// Run once after the application object exists and before the first window is made. Returns
// false when the translation file could not be loaded (the program then runs with Qt's English
// standard texts).
bool InstallGermanTexts(QCoreApplication &App);
