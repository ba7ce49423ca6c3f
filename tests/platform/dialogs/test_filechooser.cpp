// The real file chooser, run as the program runs it and typed into as a user types.
#include "platform/dialogs/dialogs.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QListView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Types text into the name field of the chooser once it lists count files, and presses Return.
void typeIntoChooser(const QString &text, int count)
{
    QTimer::singleShot(0, qApp, [text, count] {
        auto *chooser = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(chooser, nullptr);
        auto *list = chooser->findChild<QListView *>(QStringLiteral("listView"));
        auto *edit = chooser->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        ASSERT_TRUE(list && edit);
        EXPECT_TRUE(QTest::qWaitFor(
            [list, count] { return list->model()->rowCount(list->rootIndex()) == count; }, 20000));
        edit->setFocus();
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
        if (chooser->isVisible())
            chooser->reject();
    });
}

// Several names typed into the name field, each in double quotes: the choice is every file
// named, in any number; a name the dialog does not list (of no file, or of a file its filter
// hides) comes along, so that the caller can take it or refuse it by name, and the others are
// chosen all the same.
TEST(FileChooser, TypedNamesAreTheChoice)
{
    QTemporaryDir dir;
    const int files = 32;
    for (int i = 1; i <= files; ++i) {
        QFile f(dir.filePath(QStringLiteral("bild%1.jpg").arg(i)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    {
        QFile f(dir.filePath(QStringLiteral("notiz.txt")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    struct Case
    {
        int named;
        const char *unlisted;
    };
    for (const Case c : { Case { 5, nullptr }, Case { 32, nullptr }, Case { 5, "fehlt.jpg" },
             Case { 3, "notiz.txt" } }) {
        SCOPED_TRACE(c.named);
        QStringList names;
        for (int i = 1; i <= c.named; ++i)
            names << QStringLiteral("bild%1.jpg").arg(i);
        if (c.unlisted)
            names.insert(2, QString::fromLatin1(c.unlisted));
        QString typed;
        for (const QString &name : std::as_const(names))
            typed += QLatin1Char('"') + name + QStringLiteral("\" ");
        typeIntoChooser(typed.trimmed(), files);
        dialogs::QtDialogService service;
        QStringList chosen = service.openFiles(QStringLiteral("Datei importieren"), dir.path(),
            QStringLiteral("Bilder (*.jpg)"), nullptr);
        QStringList expected;
        for (const QString &name : std::as_const(names))
            expected << QDir::cleanPath(dir.filePath(name));
        chosen.sort();
        expected.sort();
        EXPECT_EQ(chosen.join(QLatin1Char('\n')).toStdString(),
            expected.join(QLatin1Char('\n')).toStdString());
    }
}

} // namespace
