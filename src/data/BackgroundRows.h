#pragma once
// Large read-only results read off the interface thread: a statement runs on a worker thread with a
// connection of its own, its rows arrive in pages and are kept compactly (each text once per column),
// and the sums a footer shows are taken by an aggregate statement of their own beside it.
#include "data/Money.h"
#include "data/Sql.h"

#include <QHash>
#include <QObject>
#include <QSqlDatabase>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

class QThread;

namespace data {

class RowsWorker;

// A page of rows as the worker packs them: per cell a type and eight bytes (a number's bits, or the
// index of a text in the result's texts). Texts seen for the first time in this page come with it, in
// the order their indexes were given, as their bytes in one block: they become QStrings on the interface
// thread, so that a large result is a few blocks of the worker's memory and not a small allocation per
// text (freeing a million of those on the interface thread left the worker's heap to sort them out at
// its next run: 15 to 20 ms before the first row of the next report).
struct RowPage {
    enum Type : quint8 { Null, Integer, Real, Text, Blob };
    int columns = 0;
    int rows = 0;
    std::vector<quint8> types;  // rows × columns
    std::vector<quint64> cells;
    std::string newBytes;          // the new texts (UTF-8) and blobs, one after another
    std::vector<quint32> newEnds;  // where each ends in newBytes
    std::vector<quint8> newKinds;  // Text or Blob
};

// The rows of a result kept as pages; owned by the interface thread.
class PagedRows {
  public:
    int count() const { return count_; }
    int columns() const { return columns_; }
    void setColumns(int columns) { columns_ = columns; }
    QVariant value(int row, int column) const;
    void append(RowPage&& page);
    void clear();

  private:
    int columns_ = 0;
    int count_ = 0;
    std::vector<std::unique_ptr<const RowPage>> pages_;
    std::vector<int> firstRow_;  // of each page
    QVector<QVariant> texts_;
};

// Runs one statement at a time off the interface thread and tells, on the interface thread, its
// columns, its pages of rows, the totals of the fields asked for, and its end. Starting another
// statement or destroying the loader stops the one running; nothing of it is told afterwards.
class BackgroundRows : public QObject {
    Q_OBJECT
  public:
    explicit BackgroundRows(QObject* parent = nullptr);
    ~BackgroundRows() override;

    // db is the interface thread's connection: the workers open their own to the same database.
    // The totals statement is the statement without its last line when that line is an ORDER BY.
    void start(const QSqlDatabase& db, const Statement& st, const QStringList& sumFields);
    void stop();
    bool isRunning() const { return running_; }

  signals:
    void columnsKnown(const QStringList& names);
    void pageArrived(std::shared_ptr<data::RowPage> page);
    void totalsKnown(const QHash<QString, data::Money>& totals);
    void finished();                      // every row has arrived
    void failed(const QString& message);  // the database refused (in the user's words)

  private:
    void launch(std::function<void()> job);                 // on a thread of its own
    void launchRows(std::function<void(RowsWorker*)> job);  // on the rows' thread
    bool current(quint64 ticket) const { return ticket == ticket_->load(); }
    void cancelOlderRuns();  // on a server: the statement of an earlier run stops at once

    std::shared_ptr<std::atomic<quint64>> ticket_;  // the run whose results count
    QList<QThread*> threads_;
    // The rows are read on one thread that keeps its connection between runs: no thread to start, no
    // schema to read, and the pages the last run read still in the connection's cache.
    QThread* rowsThread_ = nullptr;
    RowsWorker* rowsWorker_ = nullptr;
    bool running_ = false;
};

}  // namespace data
