// Every edit the program binds to a text column of the catalogue takes no more than the column
// holds. The walk goes over every window the program creates, through the creation the program
// itself uses, so an edit added later is checked without being named here.
#include "../database/dbhelpers.h"
#include "app/commandline.h"
#include "app/formcreation.h"
#include "database/tdm.h"
#include "mainwindow/tf_main.h"
#include "platform/db/fieldlink.h"
#include "support/cataloguefixture.h"
#include "support/temphome.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextEdit>

#include <gtest/gtest.h>

namespace {

// The column's length as the catalogue declares it, in characters.
int declaredLength(const QString &table, const QString &column)
{
    db::Query q(&DM->DB_Bild, &DM->T_Bild);
    q.setSql(
        QStringList { QStringLiteral("select coalesce(f.RDB$CHARACTER_LENGTH, f.RDB$FIELD_LENGTH)"),
            QStringLiteral("from RDB$RELATION_FIELDS rf"),
            QStringLiteral("join RDB$FIELDS f on f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE"),
            QStringLiteral("where rf.RDB$RELATION_NAME = :T and rf.RDB$FIELD_NAME = :C") });
    q.paramByName(QStringLiteral("T")).setString(table);
    q.paramByName(QStringLiteral("C")).setString(column);
    q.execQuery();
    const int length = q.eof() ? -1 : q.field(0).asInteger();
    q.close();
    return length;
}

// What a user can type or paste into the control beyond the column: the text it keeps.
int keptOfTooLongInput(QWidget *control, int length)
{
    const QString typed(length + 7, QLatin1Char('x'));
    if (auto *edit = qobject_cast<QLineEdit *>(control)) {
        // The line edit's own limit decides what typing and pasting keep.
        return edit->maxLength();
    }
    if (auto *plain = qobject_cast<QPlainTextEdit *>(control)) {
        plain->clear();
        plain->textCursor().insertText(typed);
        return int(plain->toPlainText().size());
    }
    if (auto *rich = qobject_cast<QTextEdit *>(control)) {
        rich->clear();
        rich->textCursor().insertText(typed);
        return int(rich->toPlainText().size());
    }
    return -1;
}

} // namespace

TEST(ColumnLimits, EveryEditBoundToATextColumnTakesWhatTheColumnHolds)
{
    const QString templateCatalogue = TemplateCataloguePath();
    TempHome home;
    SetProcessCommandLine(QStringLiteral("pixelhorst"));
    ApplicationForms forms;
    QTemporaryDir dir;
    const QString catalogue = dir.filePath(QStringLiteral("catalogue.fdb"));
    ASSERT_TRUE(QFile::copy(templateCatalogue, catalogue));
    QFile::setPermissions(catalogue, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    DM->DB_Bild.setDatabaseName(catalogue);
    DM->DB_Bild.setParams({ QStringLiteral("user_name=SYSDBA"), QStringLiteral("password=") });
    DM->DB_Bild.open();
    // The main window binds its picture controls when it is first shown, as at every start;
    // they show the current browsing mode's dataset.
    F_Main->show();
    DM->DS_AlleBilder.setDataset(&showAllPictures());

    QStringList checked;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        for (db::FieldLink *link : window->findChildren<db::FieldLink *>()) {
            auto *control = qobject_cast<QWidget *>(link->parent());
            const QString where = window->objectName() + u'.'
                + (control ? control->objectName() : QString()) + u' ' + link->fieldName();
            db::Dataset *dataset = link->dataSource() ? link->dataSource()->dataset() : nullptr;
            ASSERT_NE(dataset, nullptr) << qPrintable(where);
            if (!dataset->active())
                dataset->open();
            const db::Field field = dataset->findField(link->fieldName());
            ASSERT_TRUE(field.isValid()) << qPrintable(where);
            const db::FieldDef def = field.def();
            if (def.type != db::FieldType::String || def.relation.isEmpty())
                continue;
            // A check box writes its two fixed flag values, nothing typed.
            if (qobject_cast<QCheckBox *>(control))
                continue;
            const int length = declaredLength(def.relation, def.column);
            ASSERT_GT(length, 0) << qPrintable(where);
            EXPECT_EQ(keptOfTooLongInput(control, length), length)
                << qPrintable(where + QStringLiteral(" (%1.%2)").arg(def.relation, def.column));
            if (dataset->state() == db::Dataset::Edit || dataset->state() == db::Dataset::Insert)
                dataset->cancel();
            checked << def.relation + u'.' + def.column;
        }
    }
    // The walk met the edits users type catalogue texts into, among them a multi-line one and
    // the main window's picture name.
    EXPECT_EQ(checked.count(QStringLiteral("BILDER.B_PICTURENAME")), 2);
    for (const char *column :
        { "ADDITIONALWORDS.AW_WORD", "BILDER.B_PICTURENAME", "BILDER.B_BILDSERIE",
            "BILDER.B_ALTERNATIVEFILEPATH", "KEYWORDTREES.KWT_NAME", "USERGROUPS.UG_GROUPNAME",
            "USERTABLE.UT_USERNAME", "XML_SCHEMA.XS_BEZEICHNUNG", "XML_SCHEMA.XS_STICHWORTTAG" })
        EXPECT_TRUE(checked.contains(QLatin1String(column))) << column;
    DM->DB_Bild.close();
}
