// trfp-dbcopy: moves the program's data between a trfp.mdb file and a PostgreSQL server database.
//
//   trfp-dbcopy --to-server FILE SERVERFILE   trfp.mdb FILE into the server database SERVERFILE names
//   trfp-dbcopy --to-file SERVERFILE FILE     the server database into FILE, a new trfp.mdb
//
// SERVERFILE is a trfp.server (INI, group [server]: host, port, database, user, password). The target
// must be empty: a new file, an empty server database (it gets the schema) or one with the schema and
// no rows. Every table is copied with its ids and checked (rows, sum of every numeric column) before
// the copy is committed; the checks are printed.
#include "DbCopy.h"

#include "data/ServerSettings.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>

namespace {

void say(FILE* to, const QString& text) {
    std::fputs(text.toUtf8().constData(), to);
    std::fputc('\n', to);
}

int usage() {
    say(stderr, QStringLiteral("用法：trfp-dbcopy --to-server trfp.mdb trfp.server\n"
                               "      trfp-dbcopy --to-file trfp.server 新的trfp.mdb"));
    return 2;
}

data::ServerSettings serverFrom(const QString& path) {
    const auto settings = data::readServerSettings(path);
    if (!settings)
        throw dbcopy::CopyError(QStringLiteral("找不到服务器设置文件 %1，复制没有进行。").arg(path));
    return *settings;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() != 3) return usage();
    // One line per table, counting up while it is copied.
    QString current;
    const dbcopy::Progress progress = [&current](const QString& table, qint64 rows) {
        if (!current.isEmpty() && table != current) std::fputc('\n', stderr);
        current = table;
        std::fprintf(stderr, "\r%s: %lld", table.toUtf8().constData(), static_cast<long long>(rows));
    };
    const auto endLine = [&current] {
        if (!current.isEmpty()) std::fputc('\n', stderr);
        current.clear();
    };
    try {
        QList<dbcopy::TableCheck> checks;
        if (args[0] == QLatin1String("--to-server"))
            checks = dbcopy::copyFileToServer(args[1], serverFrom(args[2]), progress);
        else if (args[0] == QLatin1String("--to-file"))
            checks = dbcopy::copyServerToFile(serverFrom(args[1]), args[2], progress);
        else
            return usage();
        endLine();
        qint64 rows = 0;
        for (const auto& check : std::as_const(checks)) {
            QStringList sums;
            for (const auto& s : check.sums)
                sums << QStringLiteral("%1 %2").arg(s.column).arg(s.sum, 0, 'f', 4);
            say(stdout, QStringLiteral("%1\t%2 行\t%3")
                            .arg(check.table)
                            .arg(check.rows)
                            .arg(sums.join(QStringLiteral("，"))));
            rows += check.rows;
        }
        say(stdout, QStringLiteral("复制完成：%1 张表，共 %2 行；每张表的行数和数值列合计两边一致。")
                        .arg(checks.size())
                        .arg(rows));
        return 0;
    } catch (const dbcopy::CopyError& e) {
        endLine();
        say(stderr, e.text());
        return 1;
    }
}
