#pragma once
#include <QString>
#include <stdexcept>

namespace data {

// A refusal from the database (or from the data layer on its behalf). `text()` is the database's own
// words, shown to the user as they stand.
class DbError : public std::runtime_error {
public:
    explicit DbError(const QString& text) : std::runtime_error(text.toStdString()), text_(text) {}
    const QString& text() const { return text_; }

private:
    QString text_;
};

// A rule of the program says no (an empty or taken code, a posted receipt): the user is told with a
// warning rather than as a database error, and the action stops the same way.
class Refusal : public DbError {
public:
    using DbError::DbError;
};

}  // namespace data
