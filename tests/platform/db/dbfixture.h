#pragma once

#include "platform/db/connection.h"
#include "platform/db/transaction.h"

#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

// A fresh database on the embedded engine in a temporary folder, with a connection and the
// catalogue's kind of transaction (read committed, record version, no wait).
class DbTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    QString path(const QString &name) const { return m_dir.filePath(name); }
    // Creates a database file through a script of the data layer.
    static void createDatabase(const QString &file);
    // Runs statements (one per entry) and commits them.
    void exec(const QStringList &statements);
    // The single value of a one-row select.
    QVariant scalar(const QString &select);

    QTemporaryDir m_dir;
    QString m_file;
    std::unique_ptr<db::Connection> m_conn;
    std::unique_ptr<db::Transaction> m_tra;
};
