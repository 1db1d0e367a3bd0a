/*
 * Hashes and checks 密码 in libsodium's Argon2 string format. hashedPassword and hashOpens both trim
 * the text and encode it as UTF-8 before use, so a hash made from " abc " opens with "abc".
 * requireSodium runs before every hash or check and throws DbError when the library cannot start.
 * hashPlainPasswords reads every non-Null password that is not a hash, hashes them outside any
 * transaction, then writes them in one write transaction, each update matching the old plain text.
 */
#include "users/Passwords.h"

#include "data/DbError.h"
#include "data/Sql.h"
#include "data/Transaction.h"

#include <sodium.h>

namespace users {

namespace {

// Interactive limits: about 70 ms and 64 MiB per hash on an office machine, the same to check one.
constexpr unsigned long long kOpsLimit = crypto_pwhash_OPSLIMIT_INTERACTIVE;
constexpr size_t kMemLimit = crypto_pwhash_MEMLIMIT_INTERACTIVE;

void requireSodium() {
    // A static local: sodium_init runs once per process, and a failure is remembered, so every
    // later call throws again.
    static const bool ready = sodium_init() >= 0;
    if (!ready) throw data::DbError(QStringLiteral("无法初始化密码加密功能（libsodium），密码没有保存。"));
}

}  // namespace

bool isPasswordHash(const QString& stored) {
    // A prefix test; crypto_pwhash_str_verify reads both the argon2id and the argon2i forms.
    return stored.startsWith(QLatin1String("$argon2id$")) || stored.startsWith(QLatin1String("$argon2i$"));
}

QVariant hashedPassword(const QVariant& password) {
    // Null yields a Null of string type, not an invalid QVariant.
    if (password.isNull()) return QVariant(QMetaType(QMetaType::QString));
    requireSodium();
    const QByteArray text = password.toString().trimmed().toUtf8();
    // crypto_pwhash_str writes a NUL-terminated ASCII string into this buffer, so fromLatin1 takes
    // it unchanged.
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, text.constData(), quint64(text.size()), kOpsLimit, kMemLimit) != 0)
        throw data::DbError(QStringLiteral("内存不足，无法加密密码，密码没有保存。请关闭其他程序后再试。"));
    return QString::fromLatin1(out);
}

bool hashOpens(const QString& hash, const QString& typed) {
    requireSodium();
    const QByteArray h = hash.toLatin1();
    const QByteArray text = typed.trimmed().toUtf8();
    // Zero means the text matches; any other result, including an unreadable hash, gives false.
    return crypto_pwhash_str_verify(h.constData(), text.constData(), quint64(text.size())) == 0;
}

int hashPlainPasswords(const QSqlDatabase& db) {
    struct Plain {
        QVariant id;
        QString password;
        QVariant hash;
    };
    QList<Plain> plain;
    for (const QVariantMap& r : data::rows(
             db, data::Statement{QStringLiteral("select id, 密码 from usertable where 密码 is not null")})) {
        const QString stored = r.value(QStringLiteral("密码")).toString();
        if (!isPasswordHash(stored)) plain.append({r.value(QStringLiteral("id")), stored, {}});
    }
    if (plain.isEmpty()) return 0;
    // Hashing is slow by design: done before the write lock is taken, so other copies are not held up.
    for (Plain& p : plain) p.hash = hashedPassword(p.password);
    int hashed = 0;
    data::inWriteTransaction(db, [&] {
        for (const Plain& p : plain)
            hashed += data::exec(db, data::Statement{QStringLiteral("update usertable set 密码=:hash"),
                                                     QStringLiteral("where id=:id and 密码=:plain")}
                                         .bind(QStringLiteral("hash"), p.hash)
                                         .bind(QStringLiteral("id"), p.id)
                                         .bind(QStringLiteral("plain"), p.password))
                          .numRowsAffected();
    });
    return hashed;
}

}  // namespace users
