/*
 * Reads and writes the [server] group of an INI file as a ServerSettings; readServerSettings
 * returns nullopt only when the path is not a file, and writeServerSettings stores the same keys
 * in the form the reader takes back.
 */
#include "data/ServerSettings.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace data {

namespace {

// QSettings reads an unquoted value with commas as a list; a password may hold commas.
QString text(const QSettings& ini, const QString& key) {
    const QVariant v = ini.value(key);
    if (v.typeId() == QMetaType::QStringList) return v.toStringList().join(QLatin1Char(','));
    return v.toString();
}

}  // namespace

std::optional<ServerSettings> readServerSettings(const QString& iniPath) {
    if (!QFileInfo(iniPath).isFile()) return std::nullopt;
    QSettings ini(iniPath, QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("server"));
    ServerSettings s;
    s.host = text(ini, QStringLiteral("host")).trimmed();
    bool ok = false;
    const int port = text(ini, QStringLiteral("port")).trimmed().toInt(&ok);
    // A port that is empty, not a number or not positive keeps the default 5432.
    if (ok && port > 0) s.port = port;
    s.database = text(ini, QStringLiteral("database")).trimmed();
    s.user = text(ini, QStringLiteral("user")).trimmed();
    // Not trimmed: blanks at either end belong to the password.
    s.password = text(ini, QStringLiteral("password"));
    return s;
}

void writeServerSettings(const QString& iniPath, const ServerSettings& settings) {
    QSettings ini(iniPath, QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("server"));
    ini.setValue(QStringLiteral("host"), settings.host);
    ini.setValue(QStringLiteral("port"), settings.port);
    ini.setValue(QStringLiteral("database"), settings.database);
    ini.setValue(QStringLiteral("user"), settings.user);
    ini.setValue(QStringLiteral("password"), settings.password);
    ini.endGroup();
    // Writes the file now rather than when ini is destroyed.
    ini.sync();
}

QString serverFilePath(const QString& programDir) {
    return QDir(programDir).filePath(QStringLiteral("trfp.server"));
}

}  // namespace data
