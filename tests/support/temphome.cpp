#include "temphome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cstdlib>

TempHome::TempHome()
{
    m_dir.setAutoRemove(true);
    QDir root(m_dir.path());
    for (const char *sub : {"home", "home/.config", "home/.local/share", "home/.cache",
                            "home/Desktop", "machine", "tmp", "runtime"})
        root.mkpath(QString::fromLatin1(sub));
    QFile::setPermissions(root.filePath(QStringLiteral("runtime")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner
                              | QFileDevice::ExeOwner);
    setEnv("HOME", home());
    setEnv("XDG_CONFIG_HOME", configHome());
    setEnv("XDG_DATA_HOME", dataHome());
    setEnv("XDG_CACHE_HOME", root.filePath(QStringLiteral("home/.cache")));
    setEnv("XDG_RUNTIME_DIR", root.filePath(QStringLiteral("runtime")));
    setEnv("XDG_DESKTOP_DIR", desktopDir());
    setEnv("PIXELHORST_MACHINE_DIR", machineDir());
    // Overrides from the calling shell would send the user hive elsewhere or refuse the machine
    // hive; a test starts from a writable machine hive and the user hive below its own home.
    setEnv("PIXELHORST_USER_DIR", configHome() + QStringLiteral("/Pixelhorst"));
    unsetEnv("PIXELHORST_MACHINE_READONLY");
    setEnv("TMPDIR", tempDir());
    QDir().mkpath(appDataDir());
    // The scanner layer sees no device unless a test names a SANE configuration of its own:
    // probing the machine's scanners takes seconds and is no test's business.
    if (!qEnvironmentVariableIsSet("SANE_CONFIG_DIR")) {
        root.mkpath(QStringLiteral("sane"));
        QFile dll(root.filePath(QStringLiteral("sane/dll.conf")));
        if (dll.open(QIODevice::WriteOnly))
            dll.close();
        setEnv("SANE_CONFIG_DIR", root.filePath(QStringLiteral("sane")));
    }
}

TempHome::~TempHome()
{
    // Give write access back so that the folder can be removed.
    QFile::setPermissions(machineDir(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                            | QFileDevice::ExeOwner);
    for (auto &[name, value] : m_saved) {
        if (value)
            qputenv(name.constData(), *value);
        else
            qunsetenv(name.constData());
    }
}

QString TempHome::home() const { return m_dir.filePath(QStringLiteral("home")); }
QString TempHome::configHome() const { return m_dir.filePath(QStringLiteral("home/.config")); }
QString TempHome::dataHome() const { return m_dir.filePath(QStringLiteral("home/.local/share")); }
QString TempHome::machineDir() const { return m_dir.filePath(QStringLiteral("machine")); }
QString TempHome::appDataDir() const { return dataHome() + QStringLiteral("/Pixelhorst"); }
QString TempHome::desktopDir() const { return m_dir.filePath(QStringLiteral("home/Desktop")); }
QString TempHome::tempDir() const { return m_dir.filePath(QStringLiteral("tmp")); }

void TempHome::makeMachineHiveReadOnly()
{
    // Root may write anywhere; the hive code honours this marker the same way it honours
    // missing file permissions, so the test behaves alike for root and normal users.
    QFile::setPermissions(machineDir(), QFileDevice::ReadOwner | QFileDevice::ExeOwner
                                            | QFileDevice::ReadGroup | QFileDevice::ExeGroup
                                            | QFileDevice::ReadOther | QFileDevice::ExeOther);
    setEnv("PIXELHORST_MACHINE_READONLY", QStringLiteral("1"));
}

QString TempHome::writeFile(const QString &relativePath, const QByteArray &content) const
{
    const QString path = m_dir.filePath(relativePath);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(content);
    return path;
}

void TempHome::save(const char *name)
{
    const QByteArray key(name);
    if (m_saved.find(key) == m_saved.end()) {
        if (qEnvironmentVariableIsSet(name))
            m_saved[key] = qgetenv(name);
        else
            m_saved[key] = std::nullopt;
    }
}

void TempHome::setEnv(const char *name, const QString &value)
{
    save(name);
    qputenv(name, value.toLocal8Bit());
}

void TempHome::unsetEnv(const char *name)
{
    save(name);
    qunsetenv(name);
}
