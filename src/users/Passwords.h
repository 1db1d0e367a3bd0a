#pragma once
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

// Passwords are kept in usertable.密码 as salted Argon2id hashes (libsodium's crypto_pwhash_str), so
// that nobody who opens trfp.mdb with another tool can read them. The login compares as it always did
// (blanks around the typed and the stored text do not count, case does), so a text is hashed trimmed.
// Null stays Null: an empty password that only a completely empty field opens. Any text, also an empty
// one, becomes the hash of its trimmed text: such a password is opened by an empty or all-blank field.
namespace users {

// Whether a stored 密码 is one of our hashes (any other text is a password from before, not hashed yet).
bool isPasswordHash(const QString& stored);

// What 密码 stores for a password typed or found in the file: Null for Null, else the hash of the text
// without its blanks around. Takes about a tenth of a second on purpose. Throws data::DbError when the
// machine has not the memory for it.
QVariant hashedPassword(const QVariant& password);

// Whether typed opens a stored hash (typed is trimmed first).
bool hashOpens(const QString& hash, const QString& typed);

// Hashes every 密码 of usertable that is not a hash yet (a file from before, or a row a tool wrote), in
// one write transaction; a password another copy changed meanwhile is left to it. Returns how many were
// hashed. Throws data::DbError.
int hashPlainPasswords(const QSqlDatabase& db);

}  // namespace users
