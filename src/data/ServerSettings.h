#pragma once
#include <QString>
#include <optional>

namespace data {

// Where a workstation keeps its data when several share a PostgreSQL server instead of trfp.mdb:
// the file trfp.server beside the executable, INI, group [server].
struct ServerSettings {
    QString host;
    int port = 5432;
    QString database;
    QString user;
    QString password;
};

// The settings in iniPath; nullopt when there is no such file (the program then uses trfp.mdb).
// Missing keys keep their defaults (port 5432, the rest empty).
std::optional<ServerSettings> readServerSettings(const QString& iniPath);

// Writes the settings as readServerSettings reads them (tests and the copy tool).
void writeServerSettings(const QString& iniPath, const ServerSettings& settings);

QString serverFilePath(const QString& programDir);  // <dir>/trfp.server

}  // namespace data
