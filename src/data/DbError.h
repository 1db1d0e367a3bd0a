#pragma once
#include <QString>
#include <stdexcept>

namespace data {

// A refusal from the database (or from the data layer on its behalf). `text()` is what the user reads,
// shown as it stands; for a refusal of SQLite it says what happened in Chinese and ends with SQLite's
// own words.
class DbError : public std::runtime_error {
public:
    explicit DbError(const QString& text) : std::runtime_error(text.toStdString()), text_(text) {}
    // A refusal of SQLite itself: text is what the user reads (see data::describeDatabaseError),
    // code SQLite's result code, databaseText SQLite's own words.
    DbError(const QString& text, int code, const QString& databaseText)
        : std::runtime_error(text.toStdString()), text_(text), code_(code), databaseText_(databaseText) {}
    const QString& text() const { return text_; }
    // SQLite's primary result code (SQLITE_BUSY ...); 0 when the program itself refused.
    int code() const { return code_ & 0xff; }
    const QString& databaseText() const { return databaseText_; }

private:
    QString text_;
    int code_ = 0;
    QString databaseText_;
};

// A rule of the program says no (an empty or taken code, a posted receipt): the user is told with a
// warning rather than as a database error, and the action stops the same way.
class Refusal : public DbError {
public:
    using DbError::DbError;
};

}  // namespace data
