#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <map>
#include <optional>

// A private home for one test: HOME, the XDG folders, both settings hives, the application data
// folder and the temporary folder all live inside one temporary folder that is removed afterwards.
// The previous environment is restored on destruction.
class TempHome
{
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome &) = delete;
    TempHome &operator=(const TempHome &) = delete;

    QString root() const { return m_dir.path(); }
    QString home() const;
    QString configHome() const;   // XDG_CONFIG_HOME (the user hive lives below it)
    QString dataHome() const;     // XDG_DATA_HOME
    QString machineDir() const;   // folder of the machine hive
    QString appDataDir() const;   // the program's application data folder
    QString desktopDir() const;
    QString tempDir() const;
    // Makes the machine hive folder read-only for this process (a user without admin rights).
    void makeMachineHiveReadOnly();
    // Writes a file (creating folders) below the root and returns its path.
    QString writeFile(const QString &relativePath, const QByteArray &content) const;

private:
    void save(const char *name);
    void setEnv(const char *name, const QString &value);
    void unsetEnv(const char *name);

    QTemporaryDir m_dir;
    std::map<QByteArray, std::optional<QByteArray>> m_saved;
};
