/*
 * Builds the program's named datasets over one shared connection, ties each detail dataset to its
 * master, opens that connection from a file or a server and hands it to every dataset. Each
 * dataset is made a child of the hub, so findChildren reaches all of them. openDatabaseFile has to
 * run before openMissing, which opens the datasets in activationOrder. When opening fails, the
 * datasets still get the closed connection kept under the shared name, and the error text is
 * returned to the caller rather than thrown.
 */
#include "data/DataHub.h"

#include "data/Database.h"
#include "data/DbError.h"
#include "data/ServerSettings.h"

#include <QFileInfo>

namespace data {

DataHub::DataHub(QObject* parent) : QObject(parent) {
    // A dataset given a table can be written back to it. Only sele_qry names a key (psid); the
    // others leave the key at make's default.
    userqry = make("userqry", QStringLiteral("select * from usertable"), QStringLiteral("usertable"));
    sele_qry = make("sele_qry", QStringLiteral("select * from cust order by 客户名称"), QStringLiteral("cust"),
                    QStringLiteral("psid"));
    seledt_qry = make("seledt_qry", QStringLiteral("select * from cust_sp where 客户名称=:客户名称 order by 商品编号"),
                      QStringLiteral("cust_sp"));
    // The detail's :客户名称 parameter takes its value from the master's 客户名称 column. shdDqry is tied
    // to shdTqry the same way, by 送货单号.
    seledt_qry->setMaster(sele_qry, QStringLiteral("客户名称"), QStringLiteral("客户名称"));
    shdTqry = make("shdTqry", QStringLiteral("select * from shd order by 日期 desc,送货单号 desc"), QStringLiteral("shd"));
    shdDqry = make("shdDqry", QStringLiteral("select * from shdsp where 送货单号=:送货单号 order by 商品编号 "),
                   QStringLiteral("shdsp"));
    shdDqry->setMaster(shdTqry, QStringLiteral("送货单号"), QStringLiteral("送货单号"));
    spqry = make("spqry", QStringLiteral("select * from sp order by 编号"), QStringLiteral("sp"));
    xhqry = make("xhqry", QStringLiteral("select  * from 销货单位 order by 中文简称"), QStringLiteral("销货单位"));
    ghqry = make("ghqry", QStringLiteral("select  * from 购货单位 order by 单位名称"), QStringLiteral("购货单位"));
    fpdz = make("fpdz", QStringLiteral("select * from fpdz"), QStringLiteral("fpdz"));
    // No table is passed, so make calls no setUpdateTable for these distinct-value lists.
    skhqry = make("skhqry", QStringLiteral("select distinct 客户名称 from shd order by 客户名称 "));
    scpqry = make("scpqry", QStringLiteral("select distinct 送货车牌 from shd order by 送货车牌 "));
    sztqry = make("sztqry", QStringLiteral("select distinct 状态 from shd order by 状态 "));
    sqhqry = make("sqhqry", QStringLiteral("select distinct 签回人员 from shd order by 签回人员 "));
    skdqry = make("skdqry", QStringLiteral("select distinct 开单人员 from shd order by 开单人员 "));
    sywqry = make("sywqry", QStringLiteral("select distinct 业务员 from shd order by 业务员"));
    cpqry = make("cpqry", QStringLiteral("select distinct 送货车牌 from shd order by 送货车牌"));
    sfhqry = make("sfhqry", QStringLiteral("select distinct 发货方式 from shd order by 发货方式 "));
}

DataHub::~DataHub() {
    for (Dataset* d : findChildren<Dataset*>()) {
        d->close();
        d->setDatabase(QSqlDatabase());  // the copies of the connection must go before it is removed
    }
    const QString name = cnn.connectionName();
    // The hub's own copy is dropped as well, because removeDatabase needs every copy of the named
    // connection released. An empty name, from a connection that was never made, is skipped.
    cnn = QSqlDatabase();
    if (!name.isEmpty()) QSqlDatabase::removeDatabase(name);
}

Dataset* DataHub::make(const char* name, const QString& statement, const QString& table, const QString& key) {
    auto* d = new Dataset(QString::fromLatin1(name), this);
    d->setStatement({statement});
    if (!table.isEmpty()) d->setUpdateTable(table, key);
    return d;
}

QString DataHub::openDatabaseFile(const QString& path) {
    try {
        // trfp.server beside the file switches to a PostgreSQL server; without it the file is used.
        const auto server = readServerSettings(serverFilePath(QFileInfo(path).absolutePath()));
        cnn = server ? openServerDatabase(*server, QString::fromLatin1(kConnectionName))
                     : openDatabase(path, QString::fromLatin1(kConnectionName));
    } catch (const DbError& e) {
        // On failure, openDatabase and openServerDatabase leave a closed connection under this
        // name. It is fetched without opening, so every dataset's later statement can report why
        // opening failed.
        cnn = QSqlDatabase::database(QString::fromLatin1(kConnectionName), false);
        for (Dataset* d : findChildren<Dataset*>()) d->setDatabase(cnn);
        return e.text();
    }
    for (Dataset* d : findChildren<Dataset*>()) d->setDatabase(cnn);
    return {};
}

// Each master comes before its detail (sele_qry before seledt_qry, shdTqry before shdDqry), since
// a detail's parameter comes from its master.
QList<Dataset*> DataHub::activationOrder() const {
    return {ghqry,  xhqry,  fpdz,   spqry,  sele_qry, seledt_qry, shdTqry, shdDqry,
            skhqry, scpqry, sztqry, sqhqry, skdqry,   sywqry,     cpqry,   sfhqry};
}

void DataHub::openMissing() {
    for (Dataset* d : activationOrder())
        if (!d->isOpen()) d->open();
}

}  // namespace data
